// The design that every kernel keeps, and the code that they share: the blocks, the widening into
// the 64-bit sums and the integers at the end that fill no vector. A kernel's own file gives only
// its step, and includes this with SUM_KERNEL naming the namespace of its copy, so that code built
// for one instruction set never stands in for another's at link time.
//
// Every integer is visited, and by its own value:
// - each lane of a vector holds one integer n of the range, as n itself in 32 bits;
// - n's parity is its lowest bit; n is a multiple of 5 (of 3) exactly when n times the inverse
//   of 5 (of 3) modulo 2^32 is at most 0x33333333 (0x55555555). That product is kept running,
//   gaining width times the inverse at each step, which makes it n times the inverse again for
//   the lane's next n; a kernel whose compares are signed keeps it flipped by 2^31, and the
//   scalar step takes n's remainders by 5 and 3 instead, as a plain loop does, faster there;
// - each n that passes a test is added into that sum by its own masked addition of
//   n - first + 2^shift, for first the first integer of its block: the offset of n, with the count
//   of additions riding above it. Once a block is done, the lanes are added up into the 64-bit
//   sums, with first once for each integer counted.
// Blocks follow one another from 1, as long as the lanes can count exactly (block_length()), and
// nothing in them depends on where the remainders of their integers fall.
#ifndef SUM_KERNEL
#error "SUM_KERNEL names the namespace of the kernel that includes this"
#endif

#include "kernels.h"

#include <cstdint>

namespace SUM_KERNEL
{

constexpr std::uint32_t inverse_of_5 = 0xCCCCCCCD, inverse_of_3 = 0xAAAAAAAB;
constexpr std::uint32_t most_of_5 = 0x33333333, most_of_3 = 0x55555555;

// The running values of a step's lanes: the integers and their products by the inverses.
template <class u32s> struct lanes {
	u32s n, by_5, by_3;
};

// A block's sums, lane by lane.
template <class u32s> struct lane_sums {
	u32s odd, even, five_not_three;
};

// Lanes all holding one value.
template <class u32s> u32s splat(std::uint32_t value)
{
	return u32s{} + value;
}

// Lanes holding 0, 1, 2 and on.
template <class u32s, std::uint32_t width> u32s ascending()
{
	u32s v{};
	if constexpr (width > 1)
		for (std::uint32_t lane = 0; lane < width; ++lane)
			v[lane] = lane;
	return v;
}

template <class u32s, std::uint32_t width> std::uint64_t add_lanes(u32s v)
{
	if constexpr (width == 1) {
		return v;
	} else {
		std::uint64_t total = 0;
		for (std::uint32_t lane = 0; lane < width; ++lane)
			total += v[lane];
		return total;
	}
}

// One integer by itself, as the few after the last whole step are done.
inline void visit(sums &s, std::uint32_t n)
{
	if (n % 2 != 0)
		s.odd_sum += n;
	if (n % 2 == 0)
		s.even_sum += n;
	if (n % 5 == 0 && n % 3 != 0)
		s.five_not_three_sum += n;
}

// Adds a block's lanes, of values n - first + 2^shift, into a 64-bit sum.
inline void widen(std::int64_t &sum, std::uint64_t lanes_total, unsigned shift, std::uint32_t first)
{
	const std::uint64_t count = lanes_total >> shift;
	const std::uint64_t offsets = lanes_total & ((std::uint64_t{1} << shift) - 1);
	sum += static_cast<std::int64_t>(offsets + count * first);
}

// A step gives its vector type u32s of width lanes, the flip of its running products (2^31 where it
// compares signed, else 0), and visit(lanes, bias, sums), which adds each lane's n - bias into the
// sums that n belongs to.
template <class step> sums sum_by_steps(std::uint32_t limit)
{
	using u32s = typename step::u32s;
	constexpr std::uint32_t width = step::width;
	static_assert(sizeof(u32s) == width * sizeof(std::uint32_t), "a lane is 32 bits");
	constexpr std::uint32_t length = block_length(width);
	constexpr unsigned shift = count_shift(length);
	constexpr std::uint32_t step_by_5 = width * inverse_of_5, step_by_3 = width * inverse_of_3;

	sums s{0, 0, 0};
	std::uint32_t first = 1;
	while (first < limit && limit - first >= width) {
		const std::uint32_t most = (limit - first) / width;
		const std::uint32_t steps = most < length / width ? most : length / width;
		lanes<u32s> l{};
		l.n = ascending<u32s, width>() + first;
		l.by_5 = l.n * inverse_of_5 + step::flip;
		l.by_3 = l.n * inverse_of_3 + step::flip;
		const u32s bias = splat<u32s>(first - (std::uint32_t{1} << shift));
		lane_sums<u32s> block{};
		for (std::uint32_t i = 0; i < steps; ++i) {
			step::visit(l, bias, block);
			l.n += width;
			l.by_5 += step_by_5;
			l.by_3 += step_by_3;
		}
		widen(s.odd_sum, add_lanes<u32s, width>(block.odd), shift, first);
		widen(s.even_sum, add_lanes<u32s, width>(block.even), shift, first);
		widen(s.five_not_three_sum, add_lanes<u32s, width>(block.five_not_three), shift,
		      first);
		first += steps * width;
	}
	for (; first < limit; ++first)
		visit(s, first);
	return s;
}

} // namespace SUM_KERNEL
