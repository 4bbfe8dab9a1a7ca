// The three sums of the report, and the one call that forms them.
#ifndef SUMS_H
#define SUMS_H

#include <cstdint>

// 64-bit, because odd_sum alone outgrows 32 bits from a limit of 92682 on; for the largest limit
// every sum stays below 2^60.
struct sums {
	std::int64_t odd_sum;
	std::int64_t even_sum;
	std::int64_t five_not_three_sum;
};

// Sums over 1 .. limit-1, all zero when limit <= 1, by the fastest kernel that this processor and
// its operating system can run.
sums sum_below(std::int32_t limit);

#endif
