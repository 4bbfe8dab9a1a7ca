// The benchmark of one build's kernels and of their floors, on Google Benchmark; not part of
// sum_report. bench/run.py links it with the build's objects and with floors.s, the floors that
// it made of the kernels' own loops. Each iteration's cycles are its thread cpu time times the
// clock rate of a one-cycle chain run just before and just after it (doc/development.md,
// Benchmark).
//
//     kernels [GOOGLE BENCHMARK'S OPTIONS] | kernels --clock
#include "kernels.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

// A floor of floors.s: its kernel's name, its loop, run for a count of turns, and the integers
// of a turn of the kernel's loop, or an instruction's loop and how many of it a turn holds.
struct floor_loop {
	const char *name;
	void (*run)(std::uint64_t turns);
	std::uint64_t per_turn;
};
extern "C" const floor_loop floors[];
extern "C" const std::uint64_t floor_count;

namespace
{

constexpr std::uint32_t limit = (1u << 28) + 1;

double thread_seconds()
{
	timespec t{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A chain of register additions, each reading the last: one a cycle on every x86 core, so that
// its count over its time is the clock rate of the moment. An addition of a constant would not
// do: newer Intel cores fold a chain of those at renaming.
double clock_rate()
{
	constexpr long rounds = 1 << 20; // about 3 ms
	unsigned long x = 0;
	const unsigned long one = 1;
	const double start = thread_seconds();
	for (long i = 0; i < rounds; ++i)
		__asm__ volatile("add %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\t"
		                 "add %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\tadd %1, %0"
		                 : "+r"(x)
		                 : "r"(one));
	return static_cast<double>(x) / (thread_seconds() - start);
}

// A chain of multiplications, each reading the last: its cycles each, by the same clock, are the
// multiplier's latency, a check of the method (3 on AMD since Zen and on Intel since Nehalem).
void multiplications(std::uint64_t turns)
{
	unsigned long x = 1;
	for (std::uint64_t i = 0; i < turns; ++i)
		__asm__ volatile("imul %0, %0\n\timul %0, %0\n\timul %0, %0\n\timul %0, %0"
		                 : "+r"(x));
}

// Runs one kernel over 1 .. 2^28, or a loop for about as many integers, and counts its cycles.
template <class Run> void measure(benchmark::State &state, std::uint64_t units, Run run)
{
	double cycles = 0, low = 1e99, high = 0;
	std::uint64_t done = 0;
	for (auto _ : state) {
		state.PauseTiming();
		const double before = clock_rate();
		state.ResumeTiming();
		const double start = thread_seconds();
		run();
		const double seconds = thread_seconds() - start;
		state.PauseTiming();
		const double after = clock_rate();
		state.ResumeTiming();
		cycles += seconds * (before + after) / 2;
		done += units;
		low = std::min(low, std::min(before, after));
		high = std::max(high, std::max(before, after));
	}
	state.counters["cycles"] = cycles / static_cast<double>(done);
	state.counters["GHz_low"] = low / 1e9;
	state.counters["GHz_high"] = high / 1e9;
}

bool kernel_runs(const char *name)
{
	for (std::size_t i = 0; i < kernel_count; ++i)
		if (std::strcmp(kernels[i]->name, name) == 0)
			return runs_here(*kernels[i]);
	return true; // a loop named after no kernel of this build: run it all the same
}

} // namespace

int main(int argc, char **argv)
{
	if (argc == 2 && std::strcmp(argv[1], "--clock") == 0) {
		std::printf("%.0f\n", clock_rate());
		return 0;
	}
	for (std::size_t i = 0; i < kernel_count; ++i) {
		const kernel *k = kernels[i];
		if (!runs_here(*k))
			continue;
		benchmark::RegisterBenchmark(
		    (std::string("kernel/") + k->name).c_str(),
		    [k](benchmark::State &s) {
			    measure(s, limit - 1,
			            [k] { benchmark::DoNotOptimize(k->sum(1, limit)); });
		    })
		    ->Iterations(3);
	}
	for (std::uint64_t i = 0; i < floor_count; ++i) {
		const floor_loop *f = &floors[i];
		const std::string name = f->name;
		const auto slash = name.find('/');
		if (!kernel_runs(name.substr(0, slash).c_str()))
			continue;
		const std::uint64_t turns = (limit - 1) / f->per_turn;
		benchmark::RegisterBenchmark(
		    ((slash == std::string::npos ? "floor/" : "instruction/") + name).c_str(),
		    [f, turns](benchmark::State &s) {
			    measure(s, turns * f->per_turn, [f, turns] { f->run(turns); });
		    })
		    ->Iterations(3);
	}
	benchmark::RegisterBenchmark("check/imul chain", [](benchmark::State &s) {
		measure(s, 4u << 24, [] { multiplications(1u << 24); });
	})->Iterations(3);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
