/*
 * The plain C loops that the benchmark measures the program against, not part of sum_report:
 * the loop with branches, in the ways a C programmer writes it. Built with -DEXACT_SUMS its sums
 * are long long, exact over the whole range: the loop a user would write. Built with -DINT_SUMS
 * they are int, as a first version has them, and overflow from the limit 92682 on: built with
 * -fwrapv, so that the wrap is defined and the compiler may not assume it away. By default they
 * are unsigned. Built with -DPARITY_BY_REMAINDER it tests the parity with % 2, else with & 1.
 */
#include <stdio.h>

#if defined(EXACT_SUMS)
typedef long long sum;
#elif defined(INT_SUMS)
typedef int sum;
#else
typedef unsigned sum;
#endif

#ifdef PARITY_BY_REMAINDER
#define is_odd(n) ((n) % 2 != 0)
#else
#define is_odd(n) (((n)&1) != 0)
#endif

/* Exact sums print as they are, 32-bit ones as their value modulo 2^32. */
#ifdef EXACT_SUMS
#define shown(s) ((unsigned long long)(s))
#else
#define shown(s) ((unsigned long long)(unsigned)(s))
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
	printf("%llu %llu %llu\n", shown(odd_sum), shown(even_sum), shown(five_not_three_sum));
	if (odd_sum > even_sum && odd_sum > five_not_three_sum)
		printf("%llu", shown(odd_sum));
	if (even_sum > odd_sum && even_sum > five_not_three_sum)
		printf("%llu", shown(even_sum));
	if (five_not_three_sum > odd_sum && five_not_three_sum > even_sum)
		printf("%llu", shown(five_not_three_sum));
	return 0;
}
