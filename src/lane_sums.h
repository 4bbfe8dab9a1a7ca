// The loop that every kernel shares: each integer of a range is visited in a 16-bit lane of a
// vector, where it gets its own parity test, its own tests by 5 and by 3, and its own addition
// into each sum it belongs to.
#ifndef LANE_SUMS_H
#define LANE_SUMS_H

#include "range_sums.h"

#include <cstdint>

// Each kernel's file has its own copy of all that follows, built for its instruction set.
// NOLINTNEXTLINE(cert-dcl59-cpp,google-build-namespaces)
namespace
{

// Integers are taken in chunks of 15 vectors, 120, 240 or 480 integers, each starting at an
// integer s that is 16 more than a multiple of 30. An integer n of a chunk is held as
// n - (s - 4096): 4096 plus its offset in the chunk, with the remainders of n by 2, 3 and 5,
// since s - 4096 is a multiple of 30. Adding such values up in a 16-bit lane cannot wrap, and
// keeps two things apart: 4096 times how many were added, in the top 4 bits (at most 15), and
// the sum of their offsets in the low 12 (at most 4095, checked below).
constexpr std::uint32_t chunk_steps = 15;
constexpr std::uint16_t count_unit = 4096;

// Times the inverse of 5 (of 3) modulo 2^16, exactly the multiples of 5 (of 3) among 16-bit
// numbers come to at most 0x3333 (0x5555): a test without division.
constexpr std::uint16_t inverse_of_5 = 0xCCCD;
constexpr std::uint16_t inverse_of_3 = 0xAAAB;
constexpr std::uint16_t most_of_5 = 0x3333;
constexpr std::uint16_t most_of_3 = 0x5555;

// The largest sum of offsets that a lane can hold at the end of a chunk: the last lane's, when
// it takes every step.
constexpr std::uint32_t most_offsets(std::uint32_t width)
{
	return (width - 1) * chunk_steps + width * chunk_steps * (chunk_steps - 1) / 2;
}

// The chunks between two sums across lanes. A group's 16-bit lanes add up the chunks' sums of
// offsets, and the counts weighted by the index of their chunk; neither may pass 0xFFFF.
constexpr std::uint32_t chunk_group(std::uint32_t width)
{
	std::uint32_t group = 1;
	while (most_offsets(width) * (group + 1) <= 0xFFFF &&
	       chunk_steps * (group + 1) * group / 2 <= 0xFFFF)
		++group;
	return group;
}

// The three sums of one chunk, or of one group, in 16-bit lanes.
template <class u16s> struct lane_triple {
	u16s odd, even, five_not_three;
};

// One integer by itself, as the few before the first chunk and after the last vector are done.
void visit(range_sums &s, std::uint32_t n)
{
	if (n % 2 != 0)
		s.odd_sum += n;
	if (n % 2 == 0)
		s.even_sum += n;
	if (n % 5 == 0 && n % 3 != 0)
		s.five_not_three_sum += n;
}

// Visits a vector of integers with GCC's and Clang's vector extensions, which each target turns
// into its own instructions (SSE2, AVX2, NEON and others).
template <class u16s> void visit_lanes(lane_triple<u16s> &sums, u16s v)
{
	// Each test gives a lane all ones where it holds and zero where it does not.
	const auto even = reinterpret_cast<u16s>((v & 1) == 0);
	const auto five = reinterpret_cast<u16s>(static_cast<u16s>(v * inverse_of_5) <= most_of_5);
	const auto three = reinterpret_cast<u16s>(static_cast<u16s>(v * inverse_of_3) <= most_of_3);
	sums.odd += v & ~even;
	sums.even += v & even;
	sums.five_not_three += v & (five & ~three);
}

// The sum of a vector's lanes, for vectors of any size.
template <class u16s> std::int64_t add_lanes(u16s v)
{
	std::int64_t total = 0;
	for (std::uint32_t lane = 0; lane < sizeof(u16s) / 2; ++lane)
		total += v[lane];
	return total;
}

// A kernel K gives its vector type u16s, visit(sums, v) and add_lanes(v).
template <class K> struct lane_kernel {
	using u16s = typename K::u16s;
	static constexpr std::uint32_t width = sizeof(u16s) / 2;
	static constexpr std::uint32_t chunk = width * chunk_steps;
	static constexpr std::uint32_t group = chunk_group(width);
	static_assert(chunk % 30 == 0, "a chunk is a whole number of 30s");
	static_assert(most_offsets(width) < count_unit, "the offsets stay below the counts");

	// For each sum of a group: its counts, the sums of the counts before each chunk, and its
	// 16-bit sums of values, which are exact modulo 2^16.
	struct group_lanes {
		lane_triple<u16s> counts, earlier, values;
	};

	static void add_chunk(u16s &counts, u16s &earlier, u16s &values, u16s chunk_values)
	{
		earlier += counts;
		counts += chunk_values >> 12;
		values += chunk_values;
	}

	static void visit_chunk(group_lanes &g, std::uint32_t steps)
	{
		// Every chunk starts from the same lanes, and a compiler that sees it computes one
		// chunk and copies it, so that no integer would be visited: it is not let see it.
		std::uint32_t first_value = count_unit;
		__asm__ volatile("" : "+r"(first_value));
		u16s v;
		for (std::uint32_t lane = 0; lane < width; ++lane)
			v[lane] = static_cast<std::uint16_t>(lane);
		v += static_cast<std::uint16_t>(first_value);
		lane_triple<u16s> sums{};
		for (std::uint32_t step = 0; step < steps; ++step) {
			K::visit(sums, v);
			v += static_cast<std::uint16_t>(width);
		}
		add_chunk(g.counts.odd, g.earlier.odd, g.values.odd, sums.odd);
		add_chunk(g.counts.even, g.earlier.even, g.values.even, sums.even);
		add_chunk(g.counts.five_not_three, g.earlier.five_not_three,
		          g.values.five_not_three, sums.five_not_three);
	}

	// The integers of chunk i of a group that starts at s are s + i * chunk + their offsets.
	static std::int64_t add_group(std::uint32_t start, std::uint32_t chunks, u16s counts,
	                              u16s earlier, u16s values)
	{
		const u16s weighted = counts * static_cast<std::uint16_t>(chunks - 1) - earlier;
		const u16s offsets = values - counts * count_unit;
		return start * K::add_lanes(counts) + std::int64_t{chunk} * K::add_lanes(weighted) +
		       K::add_lanes(offsets);
	}

	static range_sums sum(std::uint32_t first, std::uint32_t end)
	{
		range_sums s{0, 0, 0};
		std::uint32_t n = first;
		while (n < end && n % 30 != 16)
			visit(s, n++);
		while (end - n >= width) {
			const std::uint32_t start = n;
			group_lanes g{};
			std::uint32_t chunks = 0;
			for (; chunks < group && end - n >= width; ++chunks) {
				const std::uint32_t vectors = (end - n) / width;
				const std::uint32_t steps =
				    vectors < chunk_steps ? vectors : chunk_steps;
				visit_chunk(g, steps);
				n += steps * width;
			}
			s.odd_sum +=
			    add_group(start, chunks, g.counts.odd, g.earlier.odd, g.values.odd);
			s.even_sum +=
			    add_group(start, chunks, g.counts.even, g.earlier.even, g.values.even);
			s.five_not_three_sum +=
			    add_group(start, chunks, g.counts.five_not_three,
			              g.earlier.five_not_three, g.values.five_not_three);
		}
		while (n < end)
			visit(s, n++);
		return s;
	}
};

// A kernel made of the vector extensions alone, in vectors of u16s.
template <class V> struct extension_kernel {
	using u16s = V;
	static void visit(lane_triple<u16s> &sums, u16s v)
	{
		visit_lanes(sums, v);
	}
	static std::int64_t add_lanes(u16s v)
	{
		return ::add_lanes(v);
	}
};

template <class u16s> range_sums sum_with_extensions(std::uint32_t first, std::uint32_t end)
{
	return lane_kernel<extension_kernel<u16s>>::sum(first, end);
}

} // namespace

#endif
