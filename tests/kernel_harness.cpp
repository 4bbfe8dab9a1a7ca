// The kernels' harness, not part of sum_report. Lists the kernels that run on this processor,
// names the one that the program takes, gives each kernel's width and steps a turn, runs one by
// name over 1 .. limit-1 and prints its sums (so that the benchmark can time each kernel in a
// program of its own), or runs one over the ranges that test it and prints their sums, which
// tests/kernel_test.py checks against the closed forms. A kernel that this processor lacks is a
// test skipped: status 77, as CTest counts it.
#include "kernels.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

const char usage[] = "usage: kernel_harness --list | --chosen | --widths | --steps\n"
                     "       kernel_harness NAME LIMIT | kernel_harness --test NAME [--short]\n";

struct range {
	std::uint32_t first, limit;
};

// The integers next to the ends of the slot that the folded product by 15 must fall in for "5
// divides n and 3 does not" (doc/development.md derives them), and 15, whose offset product is
// 2^31, which has no positive absolute value.
const std::uint32_t by_15_edges[] = {
    15,
    2147483635, // the least fold in the slot: 2m + 1 (ones' complement) or 2m + 2 (absolute value)
    2147483636, // the least fold above it, 3m + 1 or 3m + 2
    2147483640,
    2147483645, // 3m - 1, the top of the slot, reached
    2147483646, // 2m - 1, the greatest fold below it
};

// Every limit through the first block and a few steps past it; each side of the next few block
// edges, by up to two steps; the integers of by_15_edges in each lane of a step and in runs of a
// few steps; three whole blocks that end at the top of the range, or a few steps and integers
// below it, in every run, so that running products carried over two block edges meet
// by_15_edges; and the whole range, but in a short run (emulated or unoptimised), where it takes
// a kernel seconds.
std::vector<range> ranges(const kernel &k, bool short_run)
{
	std::vector<range> all;
	const std::uint32_t width = k.width, block = block_length(width);
	for (std::uint32_t limit = 1; limit <= block + 3 * width + 1; ++limit)
		all.push_back({1, limit});
	for (std::uint32_t blocks = 2; blocks <= 4; ++blocks)
		for (std::uint32_t d = 0; d <= 4 * width; ++d)
			all.push_back({1, 1 + blocks * block + d - 2 * width});
	for (const std::uint32_t n : by_15_edges)
		for (const std::uint32_t length : {width, 2 * width, 4 * width + 3})
			for (std::uint32_t lane = 0; lane < width; ++lane) {
				const std::uint32_t first = n - lane;
				if (first >= 1 && first <= INT32_MAX - length)
					all.push_back({first, first + length});
			}
	const std::uint32_t top = INT32_MAX;
	all.insert(all.end(), {{top - 3 * block, top}, {top - 3 * block - 2 * width - 3, top}});
	if (!short_run)
		all.insert(all.end(), {{1, top}, {1, top - 1}, {1, top - width}});
	return all;
}

int test(const kernel &k, bool short_run)
{
	for (const range &r : ranges(k, short_run)) {
		const sums s = k.sum(r.first, r.limit);
		std::printf("%" PRIu32 " %" PRIu32 " %" PRId64 " %" PRId64 " %" PRId64 "\n",
		            r.first, r.limit, s.odd_sum, s.even_sum, s.five_not_three_sum);
	}
	return 0;
}

int run(const kernel &k, const char *limit_text)
{
	char *end = nullptr;
	const long limit = std::strtol(limit_text, &end, 10);
	if (*end != '\0' || limit < 1 || limit > INT32_MAX) {
		std::fprintf(stderr, "kernel_harness: limit out of range: %s\n", limit_text);
		return 2;
	}
	const sums s = k.sum(1, static_cast<std::uint32_t>(limit));
	std::printf("%" PRId64 " %" PRId64 " %" PRId64 "\n", s.odd_sum, s.even_sum,
	            s.five_not_three_sum);
	return 0;
}

const kernel *find(const char *name)
{
	if (const kernel *k = find_kernel(name))
		return k;
	std::fprintf(stderr, "kernel_harness: no kernel %s; this build has:", name);
	for (std::size_t i = 0; i < kernel_count; ++i)
		std::fprintf(stderr, " %s", kernels[i]->name);
	std::fprintf(stderr, "\n");
	return nullptr;
}

// Answers --list (the kernels that run here), --widths or --steps (each kernel's), a line a
// kernel; false for any other option.
bool list(const char *option)
{
	const bool names = std::strcmp(option, "--list") == 0;
	const bool widths = std::strcmp(option, "--widths") == 0;
	if (!names && !widths && std::strcmp(option, "--steps") != 0)
		return false;
	for (std::size_t i = 0; i < kernel_count; ++i) {
		const kernel &k = *kernels[i];
		if (!names)
			std::printf("%s %" PRIu32 "\n", k.name, widths ? k.width : k.steps);
		else if (runs_here(k))
			std::printf("%s\n", k.name);
	}
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc == 2 && list(argv[1]))
		return 0;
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
