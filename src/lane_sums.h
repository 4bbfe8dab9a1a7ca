// The loop that every kernel shares: each integer of a range is visited in a 16-bit lane of a
// vector, where it gets its own parity test, its own tests by 5 and by 3 and its own additions.
// Each kernel's file includes this and is built for its own instruction set; everything here is
// static, so that no copy built for one instruction set can be linked in place of another's.
#ifndef LANE_SUMS_H
#define LANE_SUMS_H

#include "range_sums.h"

#include <cstdint>

// Integers are taken in chunks that start at multiples of 30, each integer held as its 16-bit
// offset from its chunk's start: the offset has the integer's remainders by 2, 3 and 5, and the
// integer is the start plus the offset. Times the inverse of 5 (of 3) modulo 2^16, exactly the
// multiples of 5 (of 3) among 16-bit numbers come to at most 0x3333 (0x5555), so no lane divides.
static constexpr std::uint16_t inverse_of_5 = 0xCCCD;
static constexpr std::uint16_t inverse_of_3 = 0xAAAB;
static constexpr std::uint16_t most_of_5 = 0x3333;
static constexpr std::uint16_t most_of_3 = 0x5555;

// The vectors to a chunk for lanes of a width: as many as keep the largest 16-bit sum of offsets,
// that of the last lane when it takes every step, from wrapping, in whole multiples of 30 integers.
static constexpr std::uint32_t chunk_steps(std::uint32_t width)
{
	std::uint32_t steps = 0;
	for (std::uint32_t next = 1;; ++next) {
		const std::uint32_t last_lane = (width - 1) * next + width * next * (next - 1) / 2;
		if (last_lane > 0xFFFF || width * next > 0x10000)
			return steps;
		if (width * next % 30 == 0)
			steps = next;
	}
}

// The chunks between two sums across lanes, for a chunk of steps vectors: a 32-bit lane adds two
// 16-bit lanes' counts, each at most steps, times the chunk's index in the group, and must stay
// within int32_t; the offsets, at most 2 * 0xFFFF a chunk, stay far below that.
static constexpr std::uint32_t chunk_group(std::uint32_t steps)
{
	std::uint64_t group = 1;
	while (2 * std::uint64_t{steps} * (group * (group + 1) / 2) <= INT32_MAX &&
	       2 * std::uint64_t{0xFFFF} * (group + 1) <= INT32_MAX)
		++group;
	return static_cast<std::uint32_t>(group);
}

// The sums across lanes of one group of chunks, for each of odd, even and five-not-three: how
// many integers it took, the same weighted by the index of each one's chunk in the group, and
// the sum of their offsets.
struct group_totals {
	std::int64_t count[3];
	std::int64_t weighted[3];
	std::int64_t offsets[3];
};

// One integer by itself, as the few before the first chunk and after the last vector are done.
static void visit(range_sums &s, std::uint32_t n)
{
	if (n % 2 != 0)
		s.odd_sum += n;
	if (n % 2 == 0)
		s.even_sum += n;
	if (n % 5 == 0 && n % 3 != 0)
		s.five_not_three_sum += n;
}

// Lanes gives width (16-bit lanes a vector), steps (vectors a chunk) and group (chunks between
// sums across lanes); chunk(wide, index, steps) visits one chunk, and totals(wide) sums a group.
template <class Lanes> static range_sums sum_in_lanes(std::uint32_t first, std::uint32_t end)
{
	static_assert(Lanes::width * Lanes::steps % 30 == 0, "a chunk is a multiple of 30");
	range_sums s{0, 0, 0};
	std::uint32_t n = first;
	while (n < end && n % 30 != 0)
		visit(s, n++);
	while (end - n >= Lanes::width) {
		const std::uint32_t base = n;
		typename Lanes::wide wide{};
		for (std::uint32_t index = 0; index < Lanes::group && end - n >= Lanes::width; ++index) {
			const std::uint32_t vectors = (end - n) / Lanes::width;
			const std::uint32_t steps = vectors < Lanes::steps ? vectors : Lanes::steps;
			Lanes::chunk(wide, index, steps);
			n += steps * Lanes::width;
		}
		// The integers are base + index * chunk + offset.
		const group_totals t = Lanes::totals(wide);
		const std::int64_t chunk = Lanes::width * Lanes::steps;
		s.odd_sum += base * t.count[0] + chunk * t.weighted[0] + t.offsets[0];
		s.even_sum += base * t.count[1] + chunk * t.weighted[1] + t.offsets[1];
		s.five_not_three_sum += base * t.count[2] + chunk * t.weighted[2] + t.offsets[2];
	}
	while (n < end)
		visit(s, n++);
	return s;
}

// Lanes in vectors of GCC's and Clang's vector extensions, which each target turns into its own
// instructions (SSE2, AVX2, NEON and others): u16s of 16-bit lanes, u32s as many 32-bit ones.
template <class u16s, class u32s> struct extension_lanes {
	static constexpr std::uint32_t width = sizeof(u16s) / 2;
	static_assert(sizeof(u32s) == 2 * sizeof(u16s), "a 32-bit lane for each 16-bit lane");
	static constexpr std::uint32_t steps = chunk_steps(width);
	static constexpr std::uint32_t group = chunk_group(steps);

	struct wide {
		u32s count[3];
		u32s weighted[3];
		u32s offsets[3];
	};

	static void chunk(wide &w, std::uint32_t index, std::uint32_t steps)
	{
		u16s v;
		for (std::uint32_t lane = 0; lane < width; ++lane)
			v[lane] = static_cast<std::uint16_t>(lane);
		u16s count[3] = {}, offsets[3] = {};
		for (std::uint32_t step = 0; step < steps; ++step) {
			// Each test gives a lane all ones where it holds and zero where it does not.
			const auto odd = reinterpret_cast<u16s>((v & 1) != 0);
			const auto even = reinterpret_cast<u16s>((v & 1) == 0);
			const auto five = reinterpret_cast<u16s>(static_cast<u16s>(v * inverse_of_5) <= most_of_5);
			const auto not_three = reinterpret_cast<u16s>(static_cast<u16s>(v * inverse_of_3) > most_of_3);
			const u16s five_not_three = five & not_three;
			count[0] -= odd;
			offsets[0] += v & odd;
			count[1] -= even;
			offsets[1] += v & even;
			count[2] -= five_not_three;
			offsets[2] += v & five_not_three;
			v += static_cast<std::uint16_t>(width);
		}
		for (int k = 0; k < 3; ++k) {
			const auto n = __builtin_convertvector(count[k], u32s);
			w.count[k] += n;
			w.weighted[k] += n * index;
			w.offsets[k] += __builtin_convertvector(offsets[k], u32s);
		}
	}

	static group_totals totals(const wide &w)
	{
		group_totals t{};
		for (int k = 0; k < 3; ++k)
			for (std::uint32_t lane = 0; lane < width; ++lane) {
				t.count[k] += w.count[k][lane];
				t.weighted[k] += w.weighted[k][lane];
				t.offsets[k] += w.offsets[k][lane];
			}
		return t;
	}
};

#endif
