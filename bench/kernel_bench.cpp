// The benchmark's own harness, not part of sum_report: lists the kernels that run on this
// processor, or runs one of them, named on the command line, over 1 .. limit-1 and prints its
// sums, so that each kernel can be timed by itself.
#include "../src/kernels.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
	if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
		for (std::size_t i = 0; i < kernel_count; ++i)
			if (runs_here(kernels[i]))
				std::printf("%s\n", kernels[i].name);
		return 0;
	}
	if (argc != 3) {
		std::fprintf(stderr, "usage: kernel_bench --list | kernel_bench NAME LIMIT\n");
		return 2;
	}
	const long limit = std::strtol(argv[2], nullptr, 10);
	if (limit < 1 || limit > INT32_MAX) {
		std::fprintf(stderr, "kernel_bench: limit out of range\n");
		return 2;
	}
	for (std::size_t i = 0; i < kernel_count; ++i) {
		const kernel &k = kernels[i];
		if (std::strcmp(k.name, argv[1]) != 0)
			continue;
		if (!runs_here(k)) {
			std::fprintf(stderr, "kernel_bench: %s does not run on this processor\n",
			             k.name);
			return 3;
		}
		const sums s = k.sum_below(static_cast<std::uint32_t>(limit));
		std::printf("%" PRId64 " %" PRId64 " %" PRId64 "\n", s.odd_sum, s.even_sum,
		            s.five_not_three_sum);
		return 0;
	}
	std::fprintf(stderr, "kernel_bench: no kernel %s\n", argv[1]);
	return 2;
}
