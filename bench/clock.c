/*
 * The benchmark's clock, not part of sum_report: times a chain of dependent additions of one
 * register to another, one a cycle on every x86 processor, and prints the cycles in a second, so
 * that times can be given in cycles where the machine has no performance counters (virtual
 * machines often have none). An addition of a constant would not do: newer Intel cores fold a
 * chain of them at renaming, and then seemed to run at 8.9 GHz. Prints 0 on other processors.
 */
#include <stdio.h>
#include <time.h>

int main(void)
{
#if defined(__x86_64__) || defined(__i386__)
	const long rounds = 100000000;
	double best = 0;
	for (int trial = 0; trial < 5; trial++) {
		struct timespec start, stop;
		unsigned long x = 0;
		const unsigned long one = 1;
		clock_gettime(CLOCK_MONOTONIC, &start);
		for (long i = 0; i < rounds; i++)
			__asm__ volatile("add %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\t"
			                 "add %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\tadd %1, %0"
			                 : "+r"(x)
			                 : "r"(one));
		clock_gettime(CLOCK_MONOTONIC, &stop);
		const double seconds = (double)(stop.tv_sec - start.tv_sec) +
		                       (double)(stop.tv_nsec - start.tv_nsec) * 1e-9;
		const double hz = (double)x / seconds;
		if (hz > best)
			best = hz;
	}
	printf("%.0f\n", best);
#else
	printf("0\n");
#endif
	return 0;
}
