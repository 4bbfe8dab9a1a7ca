// Chooses the kernel once, at start-up. With glibc on x86 it reads what the dynamic loader found,
// since on a virtual machine each CPUID traps to the hypervisor; Windows asks CPUID and XGETBV.
#include "kernels.h"

#include <cstring>

#if SUM_REPORT_FEATURES_FROM_CPUID
#include <cpuid.h>
#elif SUM_REPORT_FEATURES_FROM_HWCAP
#include <sys/auxv.h>
#endif

namespace
{

#if SUM_REPORT_FEATURES_FROM_CPUID
x86_cpuid ask_processor() noexcept
{
	x86_cpuid words{};
	unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
	__cpuid(0, words.max_leaf, ebx, ecx, edx);
	if (words.max_leaf >= 1)
		__cpuid(1, eax, ebx, words.leaf1_ecx, words.leaf1_edx);
	if (words.max_leaf >= 7)
		__cpuid_count(7, 0, eax, words.leaf7_ebx, ecx, edx);
	if ((words.leaf1_ecx & bit_OSXSAVE) != 0) {
		unsigned xcr0_high = 0;
		__asm__("xgetbv" : "=a"(words.xcr0), "=d"(xcr0_high) : "c"(0));
	}
	return words;
}
#endif

unsigned find_features() noexcept
{
#if SUM_REPORT_FEATURES_FROM_LOADER
	return loader_features();
#elif SUM_REPORT_FEATURES_FROM_CPUID
	return x86_features(ask_processor());
#elif SUM_REPORT_FEATURES_FROM_HWCAP
	const unsigned long hwcap = getauxval(AT_HWCAP);
#if defined(__arm__)
	return arm_features(hwcap);
#elif defined(__s390x__)
	return s390x_features(hwcap);
#elif defined(__riscv)
	return riscv64_features(hwcap);
#else
	return mips64_features(hwcap);
#endif
#else
	return 0;
#endif
}

const unsigned features = find_features();

// The scalar kernel, last, runs everywhere.
const kernel &choose() noexcept
{
	std::size_t i = 0;
	while (!runs_here(*kernels[i]))
		++i;
	return *kernels[i];
}

const kernel &chosen = choose();

} // namespace

bool runs_here(const kernel &k)
{
	return (features & k.needs) == k.needs;
}

const kernel *find_kernel(const char *name)
{
	for (std::size_t i = 0; i < kernel_count; ++i)
		if (std::strcmp(kernels[i]->name, name) == 0)
			return kernels[i];
	return nullptr;
}

const kernel &chosen_kernel()
{
	return chosen;
}

sums sum_below(std::int32_t limit)
{
	if (limit <= 1)
		return sums{0, 0, 0};
	return chosen.sum(1, static_cast<std::uint32_t>(limit));
}
