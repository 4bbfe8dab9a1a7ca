// The three sums over a range of integers, and the one call that forms them.
#ifndef RANGE_SUMS_H
#define RANGE_SUMS_H

#include <cstdint>

struct range_sums {
	std::int64_t odd_sum;
	std::int64_t even_sum;
	std::int64_t five_not_three_sum;
};

// Sums over first .. end-1, with the widest kernel that this processor and its operating system
// can run; all zero when end <= first. first must not be negative.
range_sums sum_range(std::int32_t first, std::int32_t end);

#endif
