/*
 * The processor features that a kernel may need, one bit each, and how they are decided. C as
 * well as C++, for loader_features.c: glibc's header of the loader's findings is C's.
 */
#ifndef CPU_FEATURES_H
#define CPU_FEATURES_H

enum {
	feature_sse2 = 1 << 0,
	feature_avx2 = 1 << 1,
	feature_avx512f = 1 << 2,
	feature_neon = 1 << 3,    /* 32-bit ARM's NEON */
	feature_zvector = 1 << 4, /* IBM Z's vector facility */
	feature_rvv = 1 << 5,     /* RISC-V's V */
	feature_msa = 1 << 6      /* MIPS's SIMD architecture */
};

#ifdef __cplusplus
extern "C" {
#endif
/* With glibc on x86: the features that its dynamic loader found active. */
unsigned loader_features(void);
#ifdef __cplusplus
}

/* What an x86 processor answers to CPUID, and XGETBV's XCR0: only the words the choice reads. */
struct x86_cpuid {
	unsigned max_leaf;  /* leaf 0, eax: the highest leaf there is */
	unsigned leaf1_ecx; /* leaf 1 */
	unsigned leaf1_edx;
	unsigned leaf7_ebx; /* leaf 7, subleaf 0, where max_leaf reaches it */
	unsigned xcr0;      /* where leaf 1 has OSXSAVE: the state the operating system saves */
};

/* The features that the processor has and whose registers the operating system saves. */
unsigned x86_features(const x86_cpuid &words);

/* Where not every processor of the architecture has the vector unit, Linux's AT_HWCAP says. */
unsigned arm_features(unsigned long hwcap);
unsigned s390x_features(unsigned long hwcap);
unsigned riscv64_features(unsigned long hwcap);
unsigned mips64_features(unsigned long hwcap);
#endif

#endif
