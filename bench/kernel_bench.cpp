// The kernels' harness, not part of sum_report. Lists the kernels that run on this processor,
// names the one that the program takes, runs one by name over 1 .. limit-1 and prints its sums (so
// that the benchmark can time each kernel by itself), or tests one on every limit around the
// edges of its steps and blocks, and near the top of the 32-bit range, against sums from closed
// forms. A kernel that this processor lacks is a test skipped: status 77, as CTest counts it.
#include "kernels.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

const char usage[] = "usage: kernel_bench --list | kernel_bench --chosen |\n"
                     "       kernel_bench NAME LIMIT | kernel_bench --test NAME [--short]\n";

// Sums over 1 .. limit-1, from closed forms: the odd numbers below n are the first n/2 odd
// numbers, the even ones twice the first (n-1)/2 numbers, and the multiples of 5 but not of 3
// those of 5 less those of 15.
sums closed_form(std::int64_t limit)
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
std::vector<std::uint32_t> edges(const kernel &k, bool short_run)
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

int test(const kernel &k, bool short_run)
{
	const std::vector<std::uint32_t> all = edges(k, short_run);
	int wrong = 0;
	for (const std::uint32_t limit : all) {
		const sums want = closed_form(limit), got = k.sum(limit);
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

int run(const kernel &k, const char *limit_text)
{
	char *end = nullptr;
	const long limit = std::strtol(limit_text, &end, 10);
	if (*end != '\0' || limit < 1 || limit > INT32_MAX) {
		std::fprintf(stderr, "kernel_bench: limit out of range: %s\n", limit_text);
		return 2;
	}
	const sums s = k.sum(static_cast<std::uint32_t>(limit));
	std::printf("%" PRId64 " %" PRId64 " %" PRId64 "\n", s.odd_sum, s.even_sum,
	            s.five_not_three_sum);
	return 0;
}

const kernel *find(const char *name)
{
	for (std::size_t i = 0; i < kernel_count; ++i)
		if (std::strcmp(kernels[i]->name, name) == 0)
			return kernels[i];
	std::fprintf(stderr, "kernel_bench: no kernel %s; this build has:", name);
	for (std::size_t i = 0; i < kernel_count; ++i)
		std::fprintf(stderr, " %s", kernels[i]->name);
	std::fprintf(stderr, "\n");
	return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
		for (std::size_t i = 0; i < kernel_count; ++i)
			if (runs_here(*kernels[i]))
				std::printf("%s\n", kernels[i]->name);
		return 0;
	}
	if (argc == 2 && std::strcmp(argv[1], "--chosen") == 0) {
		std::printf("%s\n", chosen_kernel().name);
		return 0;
	}
	const bool testing = argc >= 3 && std::strcmp(argv[1], "--test") == 0;
	const bool short_run = testing && argc == 4 && std::strcmp(argv[3], "--short") == 0;
	if (argc != 3 && !short_run) {
		std::fputs(usage, stderr);
		return 2;
	}
	const kernel *k = find(testing ? argv[2] : argv[1]);
	if (k == nullptr)
		return 2;
	if (!runs_here(*k)) {
		std::fprintf(testing ? stdout : stderr,
		             "%s: skipped, this processor or its operating system lacks it\n",
		             k->name);
		return testing ? 77 : 3;
	}
	return testing ? test(*k, short_run) : run(*k, argv[2]);
}
