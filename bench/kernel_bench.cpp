// The benchmark of one build's kernels and of their floors (floors.s), on Google Benchmark; not
// part of sum_report. Each iteration's time is its cycles an integer, as a nanosecond each: its
// thread cpu time times the clock rate of a one-cycle chain run just before and just after it
// (doc/development.md, Benchmark), so that Google Benchmark's tools compare cycles.
//
//     kernel_bench [GOOGLE BENCHMARK'S OPTIONS] | kernel_bench --clock
#include "floors.h"
#include "kernels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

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
void multiplications(std::uintptr_t turns)
{
	unsigned long x = 1;
	for (std::uintptr_t i = 0; i < turns; ++i)
		__asm__ volatile("imul %0, %0\n\timul %0, %0\n\timul %0, %0\n\timul %0, %0"
		                 : "+r"(x));
}

// Runs a kernel over 1 .. 2^28, or a loop over about as many integers, and sets each
// iteration's time to its cycles a unit.
template <class Run>
void measure(benchmark::State &state, const char *lacks, std::uint64_t units, Run run)
{
	if (lacks != nullptr) {
		state.SkipWithError(lacks);
		return;
	}
	double low = 1e99, high = 0;
	for (auto _ : state) {
		const double before = clock_rate();
		const double start = thread_seconds();
		run();
		const double seconds = thread_seconds() - start;
		const double after = clock_rate();
		state.SetIterationTime(seconds * (before + after) / 2 / static_cast<double>(units) *
		                       1e-9);
		low = std::min(low, std::min(before, after));
		high = std::max(high, std::max(before, after));
	}
	state.counters["GHz_low"] = low / 1e9;
	state.counters["GHz_high"] = high / 1e9;
}

template <class Body> void add(const std::string &name, Body body)
{
	benchmark::RegisterBenchmark(name.c_str(), body)->Iterations(3)->UseManualTime();
}

const char lacks_kernel[] = "this processor lacks the kernel's instructions";

} // namespace

int main(int argc, char **argv)
{
	if (argc == 2 && std::strcmp(argv[1], "--clock") == 0) {
		std::printf("%.0f\n", clock_rate());
		return 0;
	}
	for (std::size_t i = 0; i < kernel_count; ++i) {
		const kernel *k = kernels[i];
		add(std::string("kernel/") + k->name, [k](benchmark::State &s) {
			measure(s, runs_here(*k) ? nullptr : lacks_kernel, limit - 1,
			        [k] { benchmark::DoNotOptimize(k->sum(1, limit)); });
		});
	}
	__builtin_cpu_init();
	const bool avx = __builtin_cpu_supports("avx");
	for (std::uintptr_t i = 0; i < floor_count; ++i) {
		const floor_loop *f = &floors[i];
		const std::string name = f->name;
		const auto slash = name.find('/');
		const kernel *k = find_kernel(name.substr(0, slash).c_str());
		const char *lacks = k == nullptr || !runs_here(*k) ? lacks_kernel
		                    : f->needs_avx && !avx         ? "this processor lacks AVX"
		                                                   : nullptr;
		const std::uintptr_t turns = (limit - 1) / f->per_turn;
		add((slash == std::string::npos ? "floor/" : "instruction/") + name,
		    [f, lacks, turns](benchmark::State &s) {
			    measure(s, lacks, turns * f->per_turn, [f, turns] { f->run(turns); });
		    });
	}
	add("check/imul chain", [](benchmark::State &s) {
		measure(s, nullptr, 4u << 24, [] { multiplications(1u << 24); });
	});
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
