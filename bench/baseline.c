/*
 * The yardstick for the benchmark, not part of sum_report: the plain C loop with 32-bit sums and
 * branches, in the four ways a C programmer writes it. Built with -DINT_SUMS its sums are int,
 * as the program's definition has them, and they overflow from the limit 92682 on: built with
 * -fwrapv, so that the wrap is defined and the compiler may not assume it away; by default they
 * are unsigned. Built with -DPARITY_BY_REMAINDER it tests the parity with % 2, else with & 1.
 * Compilers make slower code of some of these than of others (i686 gcc 12 of unsigned sums), so
 * the benchmark builds all four and measures against the fastest.
 */
#include <stdio.h>

#ifdef INT_SUMS
typedef int sum;
#else
typedef unsigned sum;
#endif

#ifdef PARITY_BY_REMAINDER
#define is_odd(n) ((n) % 2 != 0)
#else
#define is_odd(n) (((n)&1) != 0)
#endif

int main(void)
{
	int limit = 0;
	sum odd_sum = 0, even_sum = 0, five_not_three_sum = 0;

	if (scanf("%d", &limit) != 1)
		limit = 0;
	for (int counter = 1; counter < limit; counter++) {
		if (is_odd(counter))
			odd_sum += (sum)counter;
		if (!is_odd(counter))
			even_sum += (sum)counter;
		if (counter % 5 == 0 && counter % 3 != 0)
			five_not_three_sum += (sum)counter;
	}
	printf("%u %u %u\n", (unsigned)odd_sum, (unsigned)even_sum, (unsigned)five_not_three_sum);
	if (odd_sum > even_sum && odd_sum > five_not_three_sum)
		printf("%u", (unsigned)odd_sum);
	if (even_sum > odd_sum && even_sum > five_not_three_sum)
		printf("%u", (unsigned)even_sum);
	if (five_not_three_sum > odd_sum && five_not_three_sum > even_sum)
		printf("%u", (unsigned)five_not_three_sum);
	return 0;
}
