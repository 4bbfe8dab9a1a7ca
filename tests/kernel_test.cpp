// Runs one summation kernel, named on the command line, on every limit around the edges of its
// steps and blocks, taken from the kernel's own width and block length, and near the top of the
// 32-bit range, and compares each result with sums from closed forms. Exits 77, which CTest shows
// as a skipped test, when this processor lacks the kernel. With --chosen, prints the name of the
// kernel that the program takes here.
#include "../src/kernels.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// Sums over 1 .. limit-1, from closed forms: the odd numbers below n are the first n/2 odd
// numbers, the even ones twice the first (n-1)/2 numbers, and the multiples of 5 but not of 3
// those of 5 less those of 15.
sums below(std::int64_t limit)
{
	const std::int64_t n = limit > 0 ? limit - 1 : 0;
	const std::int64_t odd = (n + 1) / 2, even = n / 2, fives = n / 5, fifteens = n / 15;
	return {odd * odd, even * (even + 1),
	        5 * fives * (fives + 1) / 2 - 15 * fifteens * (fifteens + 1) / 2};
}

bool same(const sums &a, const sums &b)
{
	return a.odd_sum == b.odd_sum && a.even_sum == b.even_sum &&
	       a.five_not_three_sum == b.five_not_three_sum;
}

// Every limit through the first block and a few steps past it; each side of the next few block
// edges, by up to two steps; and the top, but in a short run (emulated or unoptimised), where it
// takes a kernel seconds.
std::vector<std::uint32_t> limits(const kernel &k, bool short_run)
{
	std::vector<std::uint32_t> all;
	const std::uint32_t block = block_length(k.width);
	for (std::uint32_t limit = 1; limit <= block + 3 * k.width + 1; ++limit)
		all.push_back(limit);
	for (std::uint32_t blocks = 2; blocks <= 4; ++blocks)
		for (std::uint32_t d = 0; d <= 4 * k.width; ++d)
			all.push_back(1 + blocks * block + d - 2 * k.width);
	if (!short_run)
		all.insert(all.end(), {INT32_MAX, INT32_MAX - 1, INT32_MAX - k.width});
	return all;
}

int run(const kernel &k, bool short_run)
{
	if (!runs_here(k)) {
		std::printf("%s: skipped, this processor or its operating system lacks it\n",
		            k.name);
		return 77;
	}
	const std::vector<std::uint32_t> all = limits(k, short_run);
	int wrong = 0;
	for (const std::uint32_t limit : all) {
		const sums want = below(limit), got = k.sum_below(limit);
		if (same(want, got))
			continue;
		if (++wrong <= 5)
			std::printf("%s: sums below %" PRIu32 "\n"
			            "  expected %" PRId64 " %" PRId64 " %" PRId64 "\n"
			            "  got      %" PRId64 " %" PRId64 " %" PRId64 "\n",
			            k.name, limit, want.odd_sum, want.even_sum,
			            want.five_not_three_sum, got.odd_sum, got.even_sum,
			            got.five_not_three_sum);
	}
	std::printf("%s: %s, %zu limits (width %" PRIu32 ", block %" PRIu32 "), %d wrong\n", k.name,
	            wrong != 0 ? "FAILED" : "passed", all.size(), k.width, block_length(k.width),
	            wrong);
	return wrong != 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc == 2 && std::strcmp(argv[1], "--chosen") == 0) {
		std::printf("%s\n", chosen_kernel().name);
		return 0;
	}
	const bool short_run = argc == 3 && std::strcmp(argv[2], "--short") == 0;
	if (argc == 2 || short_run)
		for (std::size_t i = 0; i < kernel_count; ++i)
			if (std::strcmp(kernels[i].name, argv[1]) == 0)
				return run(kernels[i], short_run);
	std::fprintf(stderr, "usage: kernel_test --chosen | kernel_test KERNEL [--short]\n"
	                     "KERNEL is one of:");
	for (std::size_t i = 0; i < kernel_count; ++i)
		std::fprintf(stderr, " %s", kernels[i].name);
	std::fprintf(stderr, "\n");
	return 2;
}
