/*
 * The yardstick for the benchmark, not part of sum_report: the plain C program with 32-bit sums
 * and branches. The sums are unsigned so that their wrap-around is defined; the code gcc makes
 * for them is that of int.
 */
#include <stdio.h>

int main(void)
{
	int limit = 0;
	unsigned odd_sum = 0, even_sum = 0, five_not_three_sum = 0;

	if (scanf("%d", &limit) != 1)
		limit = 0;
	for (int counter = 1; counter < limit; counter++) {
		if (counter % 2 != 0)
			odd_sum += (unsigned)counter;
		if (counter % 2 == 0)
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
