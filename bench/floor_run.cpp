// Runs one floor of floors.s over about as many integers as a kernel sums below the limit, and
// prints how many, for the builds that have no Google Benchmark (i686, Windows): bench/run.py
// times it as a program beside the kernels.
//
//     floor_run NAME LIMIT
#include "floors.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
	if (argc != 3) {
		std::fputs("usage: floor_run NAME LIMIT\n", stderr);
		return 2;
	}
	const unsigned long limit = std::strtoul(argv[2], nullptr, 10);
	for (std::uintptr_t i = 0; i < floor_count; ++i) {
		const floor_loop &f = floors[i];
		if (std::strcmp(f.name, argv[1]) != 0)
			continue;
		const std::uintptr_t turns = limit > 1 ? (limit - 1) / f.per_turn : 0;
		f.run(turns);
		std::printf("%" PRIuPTR "\n", turns * f.per_turn);
		return 0;
	}
	std::fprintf(stderr, "floor_run: no floor %s\n", argv[1]);
	return 2;
}
