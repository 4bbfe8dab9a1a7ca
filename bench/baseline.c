/*
 * The yardstick for the benchmark, not part of sum_report: the plain C program with 32-bit sums
 * and branches. The sums are unsigned so that their wrap-around is defined; gcc makes the same
 * loop of them as of int sums. Built with -DPARITY_BY_REMAINDER it tests the parity with % 2,
 * as the program's definition words it; by default with & 1. Some compilers make slower code of
 * one than of the other (i686 gcc 12 of % 2), so the benchmark builds both and measures against
 * the faster.
 */
#include <stdio.h>

#ifdef PARITY_BY_REMAINDER
#define is_odd(n) ((n) % 2 != 0)
#else
#define is_odd(n) (((n)&1) != 0)
#endif

int main(void)
{
	int limit = 0;
	unsigned odd_sum = 0, even_sum = 0, five_not_three_sum = 0;

	if (scanf("%d", &limit) != 1)
		limit = 0;
	for (int counter = 1; counter < limit; counter++) {
		if (is_odd(counter))
			odd_sum += (unsigned)counter;
		if (!is_odd(counter))
			even_sum += (unsigned)counter;
		if (counter % 5 == 0 && counter % 3 != 0)
			five_not_three_sum += (unsigned)counter;
	}
	printf("%u %u %u\n", odd_sum, even_sum, five_not_three_sum);
	if (odd_sum > even_sum && odd_sum > five_not_three_sum)
		printf("%u", odd_sum);
	if (even_sum > odd_sum && even_sum > five_not_three_sum)
		printf("%u", even_sum);
	if (five_not_three_sum > odd_sum && five_not_three_sum > even_sum)
		printf("%u", five_not_three_sum);
	return 0;
}
