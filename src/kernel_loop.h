// The loop that every kernel shares: the blocks, the widening of their lane sums into the 64-bit
// sums and the integers after the last whole step. A kernel's file gives its step and its
// description and includes this with SUM_KERNEL naming the namespace of its copy, so that code
// built for one instruction set never stands in for another's at link time.
//
// Each lane holds one integer n: its addend, which it adds, and its running products by modular
// inverses, from which its step tests n; each test that n passes adds the addend by its own masked
// addition. doc/development.md (Kernels) derives the tests, the addends and the blocks.
#ifndef SUM_KERNEL
#error "SUM_KERNEL names the namespace of the kernel that includes this"
#endif
#ifndef SUM_KERNEL_NEEDS
#error "SUM_KERNEL_NEEDS, the features that the kernel needs, comes from CMakeLists.txt"
#endif

#include "kernels.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace SUM_KERNEL
{

constexpr std::uint32_t inverse_of_5 = 0xCCCCCCCD, inverse_of_3 = 0xAAAAAAAB;
constexpr std::uint32_t most_of_5 = 0x33333333, most_of_3 = 0x55555555;
constexpr std::uint32_t inverse_of_15 = 0xEEEEEEEF, fifteenth = 0x11111111;
constexpr std::uint32_t by_15_offset = 0x7FFFFFFF;
// Added to the folded product by 15, slot_lift lifts the slot of 5 and 10, [2m, 3m - 1], to the
// top of the signed numbers, where it lies above below_lifted_slot.
constexpr std::uint32_t slot_lift = 0x80000000 - 3 * fifteenth;
constexpr std::int32_t below_lifted_slot = INT32_MAX - static_cast<std::int32_t>(fifteenth);

// The vectors of the steps, in GCC's and clang's vector extension: 4, 8 or 16 lanes of 32 bits.
typedef std::uint32_t u32x4 __attribute__((vector_size(16)));
typedef std::uint32_t u32x8 __attribute__((vector_size(32)));
typedef std::uint32_t u32x16 __attribute__((vector_size(64)));

// Integers a step visits: one in each 32-bit lane.
template <class u32s> constexpr std::uint32_t width_of = sizeof(u32s) / sizeof(std::uint32_t);

// The lanes' addends and their integers' running products by the inverses of 5 and of 3, flipped
// by flip (which leaves the lowest bit, the parity, as it is).
template <class u32s, std::uint32_t flip> struct by_5_and_3 {
	static constexpr std::uint32_t width = width_of<u32s>;
	u32s addend, by_5, by_3;

	by_5_and_3() = default;

	by_5_and_3(u32s first, u32s bias)
	    : addend(first - bias), by_5(first * inverse_of_5 + flip),
	      by_3(first * inverse_of_3 + flip)
	{
	}

	void advance(std::uint32_t steps = 1)
	{
		addend += steps * width;
		by_5 += steps * width * inverse_of_5;
		by_3 += steps * width * inverse_of_3;
	}
};

// The lanes' addends and their integers' running product by the inverse of 15, plus
// by_15_offset.
template <class u32s> struct by_15 {
	static constexpr std::uint32_t width = width_of<u32s>;
	u32s addend, product;

	by_15() = default;

	by_15(u32s first, u32s bias)
	    : addend(first - bias), product(first * inverse_of_15 + by_15_offset)
	{
	}

	void advance(std::uint32_t steps = 1)
	{
		addend += steps * width;
		product += steps * width * inverse_of_15;
	}
};

// A block's sums, lane by lane.
template <class u32s> struct lane_sums {
	u32s odd, even, five_not_three;
};

// Lanes holding first, first + 1, first + 2 and on.
template <class u32s, std::uint32_t width> u32s ascending(std::uint32_t first)
{
	u32s v{};
	v += first;
	if constexpr (width > 1)
		for (std::uint32_t lane = 0; lane < width; ++lane)
			v[lane] += lane;
	return v;
}

// The vector of 64-bit lanes of a size in bytes.
template <std::size_t bytes> struct u64_lanes {
	typedef std::uint64_t type __attribute__((vector_size(bytes)));
};
using u64x2 = u64_lanes<16>::type;
using u64x4 = u64_lanes<32>::type;
using u64x8 = u64_lanes<64>::type;

// The sum of 64-bit lanes: the vector's halves added, in vector instructions, down to one lane.
inline std::uint64_t add_wide_lanes(u64x2 w)
{
	return (w + __builtin_shufflevector(w, w, 1, 0))[0];
}

inline std::uint64_t add_wide_lanes(u64x4 w)
{
	return add_wide_lanes(__builtin_shufflevector(w, w, 0, 1) +
	                      __builtin_shufflevector(w, w, 2, 3));
}

inline std::uint64_t add_wide_lanes(u64x8 w)
{
	return add_wide_lanes(__builtin_shufflevector(w, w, 0, 1, 2, 3) +
	                      __builtin_shufflevector(w, w, 4, 5, 6, 7));
}

// The sum of a block's lanes, widened in vector instructions: each pair of 32-bit lanes becomes
// one 64-bit lane, and those are added by halves (doc/development.md, Kernels, says why).
template <class u32s, std::uint32_t width> std::uint64_t add_lanes(u32s v)
{
	if constexpr (width == 1) {
		return v;
	} else {
		using u64s = typename u64_lanes<sizeof(u32s)>::type;
		const auto pairs = reinterpret_cast<u64s>(v);
		return add_wide_lanes((pairs & 0xFFFFFFFF) + (pairs >> 32));
	}
}

// One integer by itself, as the few after the last whole step are done.
inline void add_integer(sums &s, std::uint32_t n)
{
	if (n % 2 != 0)
		s.odd_sum += n;
	if (n % 2 == 0)
		s.even_sum += n;
	if (n % 5 == 0 && n % 3 != 0)
		s.five_not_three_sum += n;
}

// Adds a block's lanes, of addends n - first + 2^shift, into a 64-bit sum.
inline void widen(std::int64_t &sum, std::uint64_t lanes_total, unsigned shift, std::uint32_t first)
{
	const auto count = static_cast<std::uint32_t>(lanes_total >> shift);
	const std::uint64_t offsets = lanes_total & ((std::uint64_t{1} << shift) - 1);
	sum += static_cast<std::int64_t>(offsets + std::uint64_t{count} * first);
}

// Steps a turn of the inner loop, each with lanes of its own and a set of lane sums of its own:
// a step's member sets, or 1. The sets of a block together count no more than one.
template <class step, class = void> constexpr std::uint32_t sets_of = 1;
template <class step>
constexpr std::uint32_t sets_of<step, std::void_t<decltype(step::sets)>> = step::sets;

// A step gives its vector type u32s, the running values that its tests read (running, made from
// the lanes' first integers and the bias, n - addend, and advanced by the vector's width), and
// add(running, sums), which adds each lane's addend into the sums that its n belongs to.
template <class step> sums sum_by_steps(std::uint32_t first, std::uint32_t limit)
{
	using u32s = typename step::u32s;
	constexpr std::uint32_t width = width_of<u32s>;
	constexpr std::uint32_t length = block_length(width);
	constexpr unsigned shift = count_shift(length);
	static constexpr std::uint32_t sets = sets_of<step>;

	sums s{0, 0, 0};
	// The lanes' integers run on from block to block; their addends start again at each block,
	// at 2^shift plus the lane's place in the step.
	typename step::running lanes(ascending<u32s, width>(first),
	                             u32s{} + (first - (std::uint32_t{1} << shift)));
	const u32s restart = lanes.addend;
	const auto add_block = [&s, &lanes, restart](std::uint32_t first, std::uint32_t steps) {
		lanes.addend = restart;
		lane_sums<u32s> set[sets]{};
		std::uint32_t i = 0;
		if constexpr (sets > 1) {
			// Each step of a turn has lanes of its own, sets steps apart, so that no
			// chain of additions runs from one step of a turn to the next.
			typename step::running turn[sets];
			turn[0] = lanes;
			for (std::uint32_t k = 1; k < sets; ++k) {
				turn[k] = turn[k - 1];
				turn[k].advance();
			}
			for (; i + sets <= steps; i += sets) {
#pragma GCC unroll 4
				for (std::uint32_t k = 0; k < sets; ++k) {
					step::add(turn[k], set[k]);
					turn[k].advance(sets);
				}
			}
			lanes = turn[0];
		}
		for (; i < steps; ++i) {
			step::add(lanes, set[0]);
			lanes.advance();
		}
		lane_sums<u32s> &block = set[0];
		for (std::uint32_t k = 1; k < sets; ++k) {
			block.odd += set[k].odd;
			block.even += set[k].even;
			block.five_not_three += set[k].five_not_three;
		}
		widen(s.odd_sum, add_lanes<u32s, width>(block.odd), shift, first);
		widen(s.even_sum, add_lanes<u32s, width>(block.even), shift, first);
		widen(s.five_not_three_sum, add_lanes<u32s, width>(block.five_not_three), shift,
		      first);
	};
	// Whole blocks have a loop of their own, of a constant count of steps, which GCC's -O2
	// needs to make vectors of the scalar step.
	for (; first < limit && limit - first >= length; first += length)
		add_block(first, length / width);
	if (first < limit && limit - first >= width) {
		const std::uint32_t steps = (limit - first) / width;
		add_block(first, steps);
		first += steps * width;
	}
	for (; first < limit; ++first)
		add_integer(s, first);
	return s;
}

// The vector of signed lanes, for the shift that spreads a lane's lowest bit.
typedef std::int32_t i32x4 __attribute__((vector_size(16)));

// Each lane's addend into the odd sum or the even one, by its product by 5's lowest bit, n's
// parity, spread over the lane by two shifts, which need no constant. MSA and V have no and-not
// of vectors: the even sum takes what the odd one leaves of the addend.
struct spread_parity {
	static void add(const by_5_and_3<u32x4, 0> &l, lane_sums<u32x4> &s)
	{
		const auto odd =
		    reinterpret_cast<u32x4>(reinterpret_cast<i32x4>(l.by_5 << 31) >> 31);
		const u32x4 odd_addend = l.addend & odd;
		s.odd += odd_addend;
		s.even += l.addend - odd_addend;
	}
};

// The step of the kernels of 4 integers a step, in the vector extension alone: each test a
// compare, each addition masked by it. parity adds into the odd and the even sums.
template <class parity = spread_parity> struct four_lanes {
	using u32s = u32x4;
	using running = by_5_and_3<u32s, 0>;

	static void add(const running &l, lane_sums<u32s> &s)
	{
		parity::add(l, s);
		const auto five = reinterpret_cast<u32s>(l.by_5 <= most_of_5);
		const auto three = reinterpret_cast<u32s>(l.by_3 <= most_of_3);
		s.five_not_three += l.addend & (five & ~three);
	}
};

// A kernel's description, for the build's list of kernels, which also says what it needs
// (SUM_KERNEL_NEEDS, set by CMakeLists.txt). constexpr, so that it is in place before any code
// runs, the choice at start-up included.
template <class step> constexpr kernel describe(const char *name)
{
	return {name, sum_by_steps<step>, SUM_KERNEL_NEEDS, width_of<typename step::u32s>,
	        sets_of<step>};
}

} // namespace SUM_KERNEL
