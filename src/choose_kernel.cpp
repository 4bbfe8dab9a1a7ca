// Chooses the kernel once, at start-up: the fastest that the processor has and whose registers the
// operating system saves. On a virtual machine every CPUID traps to the hypervisor, some 4 us
// here, about 1 % of a small run: with glibc the program reads what the dynamic loader found
// already (loader_features.c), elsewhere (Windows) it asks two CPUIDs and an XGETBV itself.
#include "kernels.h"

#include <algorithm>
#include <iterator>

#if SUM_REPORT_LOADER_FEATURES
#include "loader_features.h"
#elif SUM_REPORT_X86
#include <cpuid.h>
#endif

const kernel kernels[] = {
#if SUM_REPORT_X86
    {"avx512", sum_below_avx512, has_avx512, avx512_width},
    {"avx2", sum_below_avx2, has_avx2, avx2_width},
    {"sse2", sum_below_sse2, has_sse2, sse2_width},
#elif defined(__aarch64__)
    {"neon", sum_below_neon, 0, neon_width},
#elif SUM_REPORT_VSX
    {"vsx", sum_below_vsx, 0, vsx_width},
#endif
    {"scalar", sum_below_scalar, 0, scalar_width},
};
const std::size_t kernel_count = std::size(kernels);

namespace
{

unsigned find_features() noexcept
{
#if SUM_REPORT_LOADER_FEATURES
	return loader_features();
#elif SUM_REPORT_X86
	unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
	__cpuid(1, eax, ebx, ecx, edx);
	unsigned found = (edx & bit_SSE2) != 0 ? has_sse2 : 0;
	if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0)
		return found;
	unsigned xcr0 = 0, xcr0_high = 0;
	__asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
	// The state that the operating system saves: SSE and AVX registers (bits 1 and 2), and
	// for AVX-512 its mask registers and the upper halves and upper sixteen of ZMM (5 to 7).
	const unsigned ymm_state = 0x06, zmm_state = 0xE6;
	if ((xcr0 & ymm_state) != ymm_state)
		return found;
	// A processor with XSAVE describes it in leaf 13, so it has leaf 7 too.
	__cpuid_count(7, 0, eax, ebx, ecx, edx);
	if ((ebx & bit_AVX2) != 0)
		found |= has_avx2;
	if ((ebx & bit_AVX512F) != 0 && (xcr0 & zmm_state) == zmm_state)
		found |= has_avx512;
	return found;
#else
	return 0;
#endif
}

const unsigned features = find_features();

} // namespace

bool runs_here(const kernel &k)
{
	return (features & k.needs) == k.needs;
}

namespace
{

// The scalar kernel, last, runs everywhere.
const kernel &choose() noexcept
{
	return *std::find_if(std::begin(kernels), std::end(kernels), runs_here);
}

const kernel &chosen = choose();

} // namespace

const kernel &chosen_kernel()
{
	return chosen;
}

sums sum_below(std::int32_t limit)
{
	if (limit <= 1)
		return sums{0, 0, 0};
	return chosen.sum_below(static_cast<std::uint32_t>(limit));
}
