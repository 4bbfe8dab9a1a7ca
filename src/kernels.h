// The kernels that sum_range() chooses from, one for each instruction set, so that the tests and
// the benchmark can run each of them directly. Each takes first <= end <= 2^31 - 1.
#ifndef KERNELS_H
#define KERNELS_H

#include "range_sums.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define SUM_REPORT_X86 1
range_sums sum_range_avx512bw(std::uint32_t first, std::uint32_t end);
range_sums sum_range_avx2(std::uint32_t first, std::uint32_t end);
range_sums sum_range_sse2(std::uint32_t first, std::uint32_t end);
#endif
range_sums sum_range_generic(std::uint32_t first, std::uint32_t end);

struct kernel {
	const char *name;
	range_sums (*sum)(std::uint32_t first, std::uint32_t end);
	unsigned needs; // the processor features it runs on, as bits of has_*
};

// The processor features that a kernel may need.
constexpr unsigned has_sse2 = 1, has_avx2 = 2, has_avx512bw = 4;

// Every kernel built in, widest first; sum_range() takes the first that runs here.
extern const kernel kernels[];
extern const std::size_t kernel_count;

// Whether this processor, and the operating system's saving of its vector state, let k run.
bool runs_here(const kernel &k);

#endif
