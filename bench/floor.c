/*
 * The floor of each x86-64 kernel, not part of sum_report: runs the operations of the kernel's
 * step, as GCC's -O2 makes them in the Release build, with no chain from one step to the next,
 * so that the processor's ports alone bound them. The running values are read but not advanced:
 * each advancing addition writes a scratch register. Only the sums are added to in place, one
 * addition a step into each, on copies of their own where the registers allow. The steps must
 * change with the kernels' steps (src/kernel_NAME.cpp); doc/development.md says how.
 *
 *     floor NAME INTEGERS    runs NAME's step on INTEGERS integers (rounded down to four steps)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The assembly stands one instruction a line, as objdump shows it. */
/* clang-format off */
#define TURN 4 /* steps a turn of the loop */
/* A loop of turns of four steps, counted down in %0. */
#define TURNS(a, b, c, d) ".p2align 5\n1:\n\t" a b c d "sub $1, %0\n\tjnz 1b\n\t"
#define XMM0_15                                                                                    \
	"xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",    \
	    "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"

#if defined(__x86_64__)
/*
 * avx512, 16 integers a step: the tests by 5 and 3 and the parity into mask registers, three
 * masked additions. Constants: 0 addend, 1 by_5, 2 by_3, 3 the ones, 4 and 5 the bounds, 6-8
 * the advances; 9 scratch; sums from 10, three a copy; four copies.
 */
#define AVX512_STEP(o, e, f, k, l)                                                                 \
	"vptestmd %%zmm3, %%zmm1, %%k" k "\n\t"                                                    \
	"vpaddd %%zmm0, %%zmm" o ", %%zmm" o "%{%%k" k "%}\n\t"                                    \
	"knotw %%k" k ", %%k" k "\n\t"                                                             \
	"vpaddd %%zmm0, %%zmm" e ", %%zmm" e "%{%%k" k "%}\n\t"                                    \
	"vpcmpleud %%zmm4, %%zmm1, %%k" l "\n\t"                                                   \
	"vpaddd %%zmm7, %%zmm1, %%zmm9\n\t"                                                        \
	"vpcmpnleud %%zmm5, %%zmm2, %%k" l "%{%%k" l "%}\n\t"                                      \
	"vpaddd %%zmm8, %%zmm2, %%zmm9\n\t"                                                        \
	"vpaddd %%zmm0, %%zmm" f ", %%zmm" f "%{%%k" l "%}\n\t"                                    \
	"vpaddd %%zmm6, %%zmm0, %%zmm9\n\t"

__attribute__((target("avx512f"))) static unsigned avx512(unsigned long turns)
{
	unsigned out;
	__asm__("vpternlogd $0xff, %%zmm0, %%zmm0, %%zmm0\n\t"
	        "vpsrld $20, %%zmm0, %%zmm1\n\t"
	        "vpsrld $21, %%zmm0, %%zmm2\n\t"
	        "vpsrld $31, %%zmm0, %%zmm3\n\t"
	        "vpsrld $2, %%zmm0, %%zmm4\n\t"
	        "vpsrld $1, %%zmm0, %%zmm5\n\t"
	        "vpsrld $28, %%zmm0, %%zmm6\n\t"
	        "vpsrld $3, %%zmm0, %%zmm7\n\t"
	        "vpsrld $4, %%zmm0, %%zmm8\n\t"
	        "vpxord %%zmm10, %%zmm10, %%zmm10\n\t"
	        "vmovdqa64 %%zmm10, %%zmm11\n\tvmovdqa64 %%zmm10, %%zmm12\n\t"
	        "vmovdqa64 %%zmm10, %%zmm13\n\tvmovdqa64 %%zmm10, %%zmm14\n\t"
	        "vmovdqa64 %%zmm10, %%zmm15\n\tvmovdqa64 %%zmm10, %%zmm16\n\t"
	        "vmovdqa64 %%zmm10, %%zmm17\n\tvmovdqa64 %%zmm10, %%zmm18\n\t"
	        "vmovdqa64 %%zmm10, %%zmm19\n\tvmovdqa64 %%zmm10, %%zmm20\n\t"
	        "vmovdqa64 %%zmm10, %%zmm21\n\t"
	        TURNS(AVX512_STEP("10", "11", "12", "1", "2"), AVX512_STEP("13", "14", "15", "3", "4"),
	              AVX512_STEP("16", "17", "18", "5", "6"), AVX512_STEP("19", "20", "21", "7", "1"))
	        "vpaddd %%zmm10, %%zmm21, %%zmm10\n\t"
	        "vmovd %%xmm10, %1\n\t"
	        "vzeroupper"
	        : "+r"(turns), "=r"(out)
	        :
	        : XMM0_15, "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "k1", "k2", "k3",
	          "k4", "k5", "k6", "k7", "cc");
	return out;
}

/*
 * avx2, 8 integers a step: the parity as the sign of a shift, its additions by vpsignd and
 * vpsllvd, five-not-three by the folded product by 15. Constants: 0 addend, 1 product, 2 and 3
 * the advances, 4 the turn, 5 the floor; scratch and sums from 6, five a copy; two copies.
 */
#define AVX2_STEP(t, u, o, e, f)                                                                   \
	"vpslld $31, %%ymm1, %%ymm" t "\n\t"                                                       \
	"vpsignd %%ymm" t ", %%ymm0, %%ymm" u "\n\t"                                               \
	"vpsllvd %%ymm" t ", %%ymm0, %%ymm" t "\n\t"                                               \
	"vpsubd %%ymm" u ", %%ymm" e ", %%ymm" e "\n\t"                                            \
	"vpaddd %%ymm" t ", %%ymm" o ", %%ymm" o "\n\t"                                            \
	"vpabsd %%ymm1, %%ymm" t "\n\t"                                                            \
	"vpaddd %%ymm3, %%ymm1, %%ymm" u "\n\t"                                                    \
	"vpaddd %%ymm4, %%ymm" t ", %%ymm" t "\n\t"                                                \
	"vpcmpgtd %%ymm5, %%ymm" t ", %%ymm" t "\n\t"                                              \
	"vpand %%ymm0, %%ymm" t ", %%ymm" t "\n\t"                                                 \
	"vpaddd %%ymm2, %%ymm0, %%ymm" u "\n\t"                                                    \
	"vpaddd %%ymm" t ", %%ymm" f ", %%ymm" f "\n\t"

__attribute__((target("avx2"))) static unsigned avx2(unsigned long turns)
{
	unsigned out;
	__asm__("vpcmpeqd %%ymm0, %%ymm0, %%ymm0\n\t"
	        "vpsrld $20, %%ymm0, %%ymm1\n\t"
	        "vpsrld $28, %%ymm0, %%ymm2\n\t"
	        "vpsrld $3, %%ymm0, %%ymm3\n\t"
	        "vpsrld $2, %%ymm0, %%ymm4\n\t"
	        "vpsrld $1, %%ymm0, %%ymm5\n\t"
	        "vpxor %%ymm8, %%ymm8, %%ymm8\n\t"
	        "vmovdqa %%ymm8, %%ymm9\n\tvmovdqa %%ymm8, %%ymm10\n\t"
	        "vmovdqa %%ymm8, %%ymm13\n\tvmovdqa %%ymm8, %%ymm14\n\tvmovdqa %%ymm8, %%ymm15\n\t"
	        TURNS(AVX2_STEP("6", "7", "8", "9", "10"), AVX2_STEP("11", "12", "13", "14", "15"),
	              AVX2_STEP("6", "7", "8", "9", "10"), AVX2_STEP("11", "12", "13", "14", "15"))
	        "vpaddd %%ymm8, %%ymm15, %%ymm8\n\t"
	        "vmovd %%xmm8, %1\n\t"
	        "vzeroupper"
	        : "+r"(turns), "=r"(out)
	        :
	        : XMM0_15, "cc");
	return out;
}

/*
 * sse2, 4 integers a step, as in 64-bit code: the parity's mask by two shifts, the tests by 5
 * and 3 by signed compares of the flipped products. Constants: 1 addend, 2 by_5, 3 by_3, 7 and
 * 8 the bounds, 9-11 the advances; 0 and 13 scratch, 4-6 the sums. SSE's two-operand
 * additions advance a scratch register, written earlier in the same step.
 */
#define SSE2_STEP                                                                                  \
	"movdqa %%xmm2, %%xmm0\n\t"                                                                \
	"pslld $31, %%xmm0\n\t"                                                                    \
	"psrad $31, %%xmm0\n\t"                                                                    \
	"movdqa %%xmm0, %%xmm13\n\t"                                                               \
	"pand %%xmm1, %%xmm0\n\t"                                                                  \
	"pandn %%xmm1, %%xmm13\n\t"                                                                \
	"paddd %%xmm0, %%xmm6\n\t"                                                                 \
	"paddd %%xmm10, %%xmm0\n\t"                                                                \
	"movdqa %%xmm7, %%xmm0\n\t"                                                                \
	"paddd %%xmm13, %%xmm5\n\t"                                                                \
	"pcmpgtd %%xmm3, %%xmm0\n\t"                                                               \
	"paddd %%xmm11, %%xmm13\n\t"                                                               \
	"movdqa %%xmm8, %%xmm13\n\t"                                                               \
	"pcmpgtd %%xmm2, %%xmm13\n\t"                                                              \
	"pandn %%xmm13, %%xmm0\n\t"                                                                \
	"pand %%xmm1, %%xmm0\n\t"                                                                  \
	"paddd %%xmm9, %%xmm13\n\t"                                                                \
	"paddd %%xmm0, %%xmm4\n\t"

static unsigned sse2(unsigned long turns)
{
	unsigned out;
	__asm__("pcmpeqd %%xmm1, %%xmm1\n\t"
	        "movdqa %%xmm1, %%xmm2\n\tpsrld $20, %%xmm2\n\t"
	        "movdqa %%xmm1, %%xmm3\n\tpsrld $21, %%xmm3\n\t"
	        "movdqa %%xmm1, %%xmm7\n\tpsrld $2, %%xmm7\n\t"
	        "movdqa %%xmm1, %%xmm8\n\tpsrld $1, %%xmm8\n\t"
	        "movdqa %%xmm1, %%xmm9\n\tpsrld $29, %%xmm9\n\t"
	        "movdqa %%xmm1, %%xmm10\n\tpsrld $3, %%xmm10\n\t"
	        "movdqa %%xmm1, %%xmm11\n\tpsrld $4, %%xmm11\n\t"
	        "pxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\tpxor %%xmm6, %%xmm6\n\t"
	        TURNS(SSE2_STEP, SSE2_STEP, SSE2_STEP, SSE2_STEP)
	        "paddd %%xmm5, %%xmm4\n\t"
	        "movd %%xmm4, %1"
	        : "+r"(turns), "=r"(out)
	        :
	        : XMM0_15, "cc");
	return out;
}

/*
 * scalar, as GCC's -O2 makes vectors of its step on x86-64: 4 integers a step, every test from
 * the product by 15, the parity by an and and an equality. Constants: 6 product, 7 addend, 10 and
 * 11 the advances, 12 the ones, 15 zero, 9, 13 and 14 the bound's parts; 0-2 and 8 scratch, 3-5
 * the sums.
 */
#define SCALAR_STEP                                                                                \
	"movdqa %%xmm6, %%xmm2\n\t"                                                                \
	"movdqa %%xmm7, %%xmm1\n\t"                                                                \
	"paddd %%xmm10, %%xmm2\n\t"                                                                \
	"movdqa %%xmm2, %%xmm0\n\t"                                                                \
	"paddd %%xmm11, %%xmm1\n\t"                                                                \
	"pand %%xmm12, %%xmm0\n\t"                                                                 \
	"pcmpeqd %%xmm15, %%xmm0\n\t"                                                              \
	"movdqa %%xmm0, %%xmm8\n\t"                                                                \
	"pandn %%xmm1, %%xmm0\n\t"                                                                 \
	"paddd %%xmm0, %%xmm4\n\t"                                                                 \
	"movdqa %%xmm2, %%xmm0\n\t"                                                                \
	"pand %%xmm1, %%xmm8\n\t"                                                                  \
	"psrad $31, %%xmm0\n\t"                                                                    \
	"paddd %%xmm8, %%xmm3\n\t"                                                                 \
	"pxor %%xmm2, %%xmm0\n\t"                                                                  \
	"paddd %%xmm13, %%xmm0\n\t"                                                                \
	"psubd %%xmm9, %%xmm0\n\t"                                                                 \
	"pcmpgtd %%xmm14, %%xmm0\n\t"                                                              \
	"pandn %%xmm1, %%xmm0\n\t"                                                                 \
	"paddd %%xmm0, %%xmm5\n\t"

static unsigned scalar(unsigned long turns)
{
	unsigned out;
	__asm__("pcmpeqd %%xmm7, %%xmm7\n\t"
	        "movdqa %%xmm7, %%xmm6\n\tpsrld $20, %%xmm6\n\t"
	        "movdqa %%xmm7, %%xmm9\n\tpsrld $5, %%xmm9\n\t"
	        "movdqa %%xmm7, %%xmm10\n\tpsrld $3, %%xmm10\n\t"
	        "movdqa %%xmm7, %%xmm11\n\tpsrld $29, %%xmm11\n\t"
	        "movdqa %%xmm7, %%xmm12\n\tpsrld $31, %%xmm12\n\t"
	        "movdqa %%xmm7, %%xmm13\n\tpsrld $4, %%xmm13\n\t"
	        "movdqa %%xmm7, %%xmm14\n\tpsrld $1, %%xmm14\n\t"
	        "pxor %%xmm15, %%xmm15\n\t"
	        "pxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
	        TURNS(SCALAR_STEP, SCALAR_STEP, SCALAR_STEP, SCALAR_STEP)
	        "paddd %%xmm4, %%xmm3\n\t"
	        "paddd %%xmm5, %%xmm3\n\t"
	        "movd %%xmm3, %1"
	        : "+r"(turns), "=r"(out)
	        :
	        : XMM0_15, "cc");
	return out;
}

/* clang-format on */

static const struct {
	const char *name;
	unsigned width;
	unsigned (*run)(unsigned long turns);
} floors[] = {{"avx512", 16, avx512}, {"avx2", 8, avx2}, {"sse2", 4, sse2}, {"scalar", 4, scalar}};
#endif

int main(int argc, char **argv)
{
#if defined(__x86_64__)
	if (argc == 2 && strcmp(argv[1], "--list") == 0) {
		for (size_t i = 0; i < sizeof floors / sizeof floors[0]; i++)
			printf("%s %u\n", floors[i].name, floors[i].width);
		return 0;
	}
	if (argc == 3) {
		const unsigned long integers = strtoul(argv[2], NULL, 10);
		for (size_t i = 0; i < sizeof floors / sizeof floors[0]; i++)
			if (strcmp(argv[1], floors[i].name) == 0) {
				const unsigned long turns = integers / floors[i].width / TURN;
				/* The sums are printed, so that the steps are wanted. */
				printf("%u\n", turns > 0 ? floors[i].run(turns) : 0);
				return 0;
			}
	}
#else
	(void)argv;
	if (argc == 2)
		return 0; /* no floors but on x86-64 */
#endif
	fputs("usage: floor --list | floor NAME INTEGERS\n", stderr);
	return 2;
}
