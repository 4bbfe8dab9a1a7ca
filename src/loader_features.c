/*
 * glibc's dynamic loader asks the processor with CPUID at start-up anyway, and checks that the
 * operating system saves each register set; reading what it found costs no CPUID.
 */
#include "cpu_features.h"

#include <sys/platform/x86.h>

unsigned loader_features(void)
{
	/* Active: the processor has it and the operating system saves its registers. */
	unsigned found = CPU_FEATURE_ACTIVE(SSE2) ? feature_sse2 : 0;
	if (CPU_FEATURE_ACTIVE(AVX2))
		found |= feature_avx2;
	if (CPU_FEATURE_ACTIVE(AVX512F))
		found |= feature_avx512f;
	return found;
}
