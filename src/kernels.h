// The kernels that sum_below() chooses from, here so that the tests and the benchmark can run each
// by name. Each sums over first .. limit-1, for 1 <= first <= limit <= 2^31 - 1.
#ifndef KERNELS_H
#define KERNELS_H

#include "cpu_features.h"
#include "sums.h"

#include <cstddef>
#include <cstdint>

struct kernel {
	const char *name;
	sums (*sum)(std::uint32_t first, std::uint32_t limit);
	unsigned needs;      // the processor features it runs on, as bits of cpu_features.h
	std::uint32_t width; // integers visited at each step
	std::uint32_t steps; // steps a turn of its inner loop
};

// A lane's sum over a block adds values n - first + 2^shift, for first the block's first
// integer: its count rides above its offsets. The offsets of a whole block of length integers
// add up to at most length * (length - 1) / 2, which stays below 2^shift, so that the lanes'
// sum in 64 bits still keeps the count and the offsets apart.
constexpr unsigned count_shift(std::uint64_t length)
{
	unsigned shift = 0;
	while ((std::uint64_t{1} << shift) <= length * (length - 1) / 2)
		++shift;
	return shift;
}

// A lane takes at most length / width values, and with them its 32 bits must not wrap.
constexpr bool lanes_fit(std::uint64_t length, std::uint64_t width)
{
	return (length / width + 1) << count_shift(length) <= std::uint64_t{1} << 32;
}

// The longest block, a power of two, that the lanes of width integers a step can sum exactly.
constexpr std::uint32_t block_length(std::uint32_t width)
{
	std::uint32_t length = width;
	while (lanes_fit(std::uint64_t{length} * 2, width))
		length *= 2;
	return length;
}

// Every kernel built in, fastest first, the scalar one last; sum_below() takes the first that
// runs here.
extern const kernel *const kernels[];
extern const std::size_t kernel_count;

// Whether this processor, and the operating system's saving of its vector state, let k run.
bool runs_here(const kernel &k);

// The kernel of that name in this build, or null.
const kernel *find_kernel(const char *name);

// The kernel that sum_below() takes.
const kernel &chosen_kernel();

#endif
