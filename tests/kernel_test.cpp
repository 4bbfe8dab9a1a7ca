// Runs every summation kernel that this processor can run on ranges that start and end at each
// edge of a vector, a chunk and a group of chunks, and on short tails, and compares each result
// with sums from closed forms. A kernel that the processor lacks is named as skipped.
#include "../src/kernels.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// Sums over 0 .. n-1, from closed forms: the odd numbers below n are the first n/2 odd numbers.
range_sums below(std::int64_t n)
{
	const std::int64_t odd = n / 2, even = (n + 1) / 2;
	const std::int64_t fives = n > 0 ? (n - 1) / 5 : 0, fifteens = n > 0 ? (n - 1) / 15 : 0;
	return {odd * odd, even * (even - 1),
	        5 * fives * (fives + 1) / 2 - 15 * fifteens * (fifteens + 1) / 2};
}

range_sums expected(std::uint32_t first, std::uint32_t end)
{
	const range_sums a = below(first), b = below(end);
	return {b.odd_sum - a.odd_sum, b.even_sum - a.even_sum,
	        b.five_not_three_sum - a.five_not_three_sum};
}

bool same(const range_sums &a, const range_sums &b)
{
	return a.odd_sum == b.odd_sum && a.even_sum == b.even_sum &&
	       a.five_not_three_sum == b.five_not_three_sum;
}

struct range {
	std::uint32_t first, end;
};

// Vectors hold 8, 16 or 32 integers, chunks 15 vectors, and groups 17 to 69 chunks; chunks start
// 16 past a multiple of 30. Every first from 0 to 60 meets each of those alignments, and every
// length up to 1000 each vector and chunk edge; lengths around multiples of 8160 and 8280 the
// group edges; the same near the top of the range tries the largest values.
std::vector<range> ranges(bool whole)
{
	std::vector<range> all;
	for (std::uint32_t first = 0; first <= 60; ++first)
		for (std::uint32_t length = 0; length <= 1000; ++length)
			all.push_back({first, first + length});
	for (const std::uint32_t first : {0u, 1u, 16u, 17u})
		for (const std::uint32_t group : {8160u, 8280u})
			for (std::uint32_t k = 1; k <= 3; ++k)
				for (std::uint32_t d = 0; d <= 64; ++d)
					all.push_back({first, first + k * group + d - 32});
	const std::uint32_t top = INT32_MAX;
	for (std::uint32_t length = 0; length <= 2000; length += 7)
		all.push_back({top - length, top});
	all.push_back({top - 100000, top - 5});
	all.push_back({top - 1000003, top - 5});
	// The program's own range at its widest, unless emulated, where it takes a kernel 20 s.
	if (whole)
		all.push_back({1, top});
	return all;
}

} // namespace

int main(int argc, char **argv)
{
	const bool whole = !(argc == 2 && std::strcmp(argv[1], "--emulated") == 0);
	const std::vector<range> all = ranges(whole);
	int failed = 0, passed = 0, skipped = 0;
	for (std::size_t i = 0; i < kernel_count; ++i) {
		const kernel &k = kernels[i];
		if (!runs_here(k)) {
			std::printf(
			    "%s: skipped, this processor or its operating system lacks it\n",
			    k.name);
			++skipped;
			continue;
		}
		int wrong = 0;
		for (const range &r : all) {
			const range_sums want = expected(r.first, r.end),
			                 got = k.sum(r.first, r.end);
			if (same(want, got))
				continue;
			if (++wrong <= 5)
				std::printf("%s: sums over %" PRIu32 " .. %" PRIu32 " - 1\n"
				            "  expected %" PRId64 " %" PRId64 " %" PRId64 "\n"
				            "  got      %" PRId64 " %" PRId64 " %" PRId64 "\n",
				            k.name, r.first, r.end, want.odd_sum, want.even_sum,
				            want.five_not_three_sum, got.odd_sum, got.even_sum,
				            got.five_not_three_sum);
		}
		std::printf("%s: %s, %zu ranges, %d wrong\n", k.name,
		            wrong != 0 ? "FAILED" : "passed", all.size(), wrong);
		++(wrong != 0 ? failed : passed);
	}
	std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
	return failed != 0 ? 1 : 0;
}
