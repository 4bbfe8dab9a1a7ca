// Built for every architecture, so that the decision is tested on every host, whatever reads the
// words on a real x86 processor.
#include "cpu_features.h"

namespace
{

// The bits of cpuid.h, which only x86 compilers have: bit_SSE2, bit_OSXSAVE, bit_AVX, bit_AVX2 and
// bit_AVX512F.
constexpr unsigned leaf1_edx_sse2 = 1u << 26;
constexpr unsigned leaf1_ecx_osxsave = 1u << 27, leaf1_ecx_avx = 1u << 28;
constexpr unsigned leaf7_ebx_avx2 = 1u << 5, leaf7_ebx_avx512f = 1u << 16;

// The state that the operating system saves: SSE and AVX registers (bits 1 and 2), and for
// AVX-512 its mask registers and the upper halves and upper sixteen of ZMM (5 to 7).
constexpr unsigned ymm_state = 0x06, zmm_state = 0xE6;

bool all(unsigned word, unsigned bits)
{
	return (word & bits) == bits;
}

unsigned has_if(unsigned long hwcap, unsigned long bit, unsigned feature)
{
	return (hwcap & bit) != 0 ? feature : 0;
}

} // namespace

unsigned x86_features(const x86_cpuid &words)
{
	if (words.max_leaf < 1)
		return 0;
	const unsigned found = all(words.leaf1_edx, leaf1_edx_sse2) ? feature_sse2 : 0;
	// XCR0 means something only where the operating system has turned XSAVE on (OSXSAVE).
	if (!all(words.leaf1_ecx, leaf1_ecx_osxsave | leaf1_ecx_avx) ||
	    !all(words.xcr0, ymm_state) || words.max_leaf < 7)
		return found;
	unsigned more = 0;
	if (all(words.leaf7_ebx, leaf7_ebx_avx2))
		more |= feature_avx2;
	if (all(words.leaf7_ebx, leaf7_ebx_avx512f) && all(words.xcr0, zmm_state))
		more |= feature_avx512f;
	return found | more;
}

// The hwcap bits are those of the kernel's own headers, named beside each: not every
// architecture's headers are at hand on every host, and the riscv64 one is newer than Debian 12's.
unsigned arm_features(unsigned long hwcap)
{
	return has_if(hwcap, 1ul << 12, feature_neon); // HWCAP_NEON, <asm/hwcap.h>
}

unsigned s390x_features(unsigned long hwcap)
{
	return has_if(hwcap, 1ul << 11, feature_zvector); // HWCAP_S390_VXRS, <sys/auxv.h>
}

unsigned riscv64_features(unsigned long hwcap)
{
	return has_if(hwcap, 1ul << ('V' - 'A'), feature_rvv); // COMPAT_HWCAP_ISA_V, <asm/hwcap.h>
}

unsigned mips64_features(unsigned long hwcap)
{
	return has_if(hwcap, 1ul << 1, feature_msa); // HWCAP_MIPS_MSA, <asm/hwcap.h>
}
