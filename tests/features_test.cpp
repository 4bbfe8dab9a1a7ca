// The decisions of which features a kernel may use, on processors and operating systems described
// by hand: on x86 from CPUID's words and XCR0, each row what a real one answers, or lacks;
// elsewhere from Linux's AT_HWCAP word, as qemu-user gives it to its processor models with and
// without the vector unit (read from getauxval under each), the unit's bit alone, and every bit but
// it.
#include "cpu_features.h"

#include <cstdio>

namespace
{

// CPUID's bits (Intel's manual, volume 2, CPUID) and XCR0's state components, by their names.
constexpr unsigned sse2 = 1u << 26;                             // leaf 1, edx
constexpr unsigned osxsave = 1u << 27, avx = 1u << 28;          // leaf 1, ecx
constexpr unsigned avx2 = 1u << 5, avx512f = 1u << 16;          // leaf 7, ebx
constexpr unsigned x87_sse = 0x3, ymm = 0x4, opmask_zmm = 0xE0; // XCR0

struct row {
	const char *what;
	x86_cpuid words;
	unsigned expected;
};

constexpr unsigned all = feature_sse2 | feature_avx2 | feature_avx512f;
constexpr unsigned zmm_saved = x87_sse | ymm | opmask_zmm;

const row rows[] = {
    {"AVX-512F, its state saved", {13, osxsave | avx, sse2, avx2 | avx512f, zmm_saved}, all},
    {"AVX-512F, ZMM state not saved",
     {13, osxsave | avx, sse2, avx2 | avx512f, x87_sse | ymm},
     feature_sse2 | feature_avx2},
    {"AVX-512F, only the mask registers saved",
     {13, osxsave | avx, sse2, avx2 | avx512f, x87_sse | ymm | 0x20},
     feature_sse2 | feature_avx2},
    {"AVX2, YMM state not saved", {13, osxsave | avx, sse2, avx2 | avx512f, x87_sse}, feature_sse2},
    {"AVX2, OSXSAVE clear", {13, avx, sse2, avx2 | avx512f, zmm_saved}, feature_sse2},
    {"AVX without AVX2", {13, osxsave | avx, sse2, 0, x87_sse | ymm}, feature_sse2},
    {"AVX2 without AVX", {13, osxsave, sse2, avx2, x87_sse | ymm}, feature_sse2},
    {"AVX2", {13, osxsave | avx, sse2, avx2, x87_sse | ymm}, feature_sse2 | feature_avx2},
    {"leaf 7 absent, its word left over",
     {6, osxsave | avx, sse2, avx2 | avx512f, zmm_saved},
     feature_sse2},
    {"SSE2 absent", {1, 0, 0, 0, 0}, 0},
    {"SSE2 alone", {1, 0, sse2, 0, 0}, feature_sse2},
    {"leaf 1 absent", {0, osxsave | avx, sse2, avx2, zmm_saved}, 0},
};

struct hwcap_row {
	const char *what;
	unsigned (*decide)(unsigned long hwcap);
	unsigned long hwcap;
	unsigned expected;
};

const hwcap_row hwcap_rows[] = {
    {"qemu-arm -cpu cortex-a15", arm_features, 0x1fb8d7, feature_neon},
    {"qemu-arm -cpu cortex-r5f", arm_features, 0x6e0d7, 0},
    {"arm, HWCAP_NEON alone", arm_features, 1ul << 12, feature_neon},
    {"arm, all but HWCAP_NEON", arm_features, ~(1ul << 12), 0},
    {"qemu-s390x -cpu max", s390x_features, 0x2b3f, feature_zvector},
    {"qemu-s390x -cpu max,vx=off,vxeh=off", s390x_features, 0x33f, 0},
    {"s390x, HWCAP_S390_VXRS alone", s390x_features, 1ul << 11, feature_zvector},
    {"s390x, all but HWCAP_S390_VXRS", s390x_features, ~(1ul << 11), 0},
    {"qemu-riscv64 -cpu rv64,v=true", riscv64_features, 0x20112d, feature_rvv},
    {"qemu-riscv64 -cpu rv64", riscv64_features, 0x112d, 0},
    {"riscv64, 'V' alone", riscv64_features, 1ul << 21, feature_rvv},
    {"riscv64, all but 'V'", riscv64_features, ~(1ul << 21), 0},
    {"qemu-mips64el -cpu Loongson-3A4000", mips64_features, 0x1802, feature_msa},
    {"qemu-mips64el -cpu MIPS64R2-generic", mips64_features, 0, 0},
    {"mips64, HWCAP_MIPS_MSA alone", mips64_features, 1ul << 1, feature_msa},
    {"mips64, all but HWCAP_MIPS_MSA", mips64_features, ~(1ul << 1), 0},
};

} // namespace

int main()
{
	int wrong = 0;
	for (const hwcap_row &r : hwcap_rows) {
		const unsigned got = r.decide(r.hwcap);
		if (got == r.expected)
			continue;
		++wrong;
		std::printf("%s: hwcap %#lx\n  expected features %#x\n  got      %#x\n", r.what,
		            r.hwcap, r.expected, got);
	}
	for (const row &r : rows) {
		const unsigned got = x86_features(r.words);
		if (got == r.expected)
			continue;
		++wrong;
		std::printf("%s: max leaf %u, leaf 1 ecx %#x edx %#x, leaf 7 ebx %#x, xcr0 %#x\n"
		            "  expected features %#x\n  got      %#x\n",
		            r.what, r.words.max_leaf, r.words.leaf1_ecx, r.words.leaf1_edx,
		            r.words.leaf7_ebx, r.words.xcr0, r.expected, got);
	}
	std::printf("x86 features: %zu processors, %d wrong\n", sizeof rows / sizeof rows[0],
	            wrong);
	return wrong != 0 ? 1 : 0;
}
