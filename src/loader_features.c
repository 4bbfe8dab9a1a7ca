/*
 * glibc's dynamic loader asks the processor with CPUID at start-up anyway, and checks that the
 * operating system saves each register set; reading what it found costs no CPUID. This is C,
 * since glibc's header for it is C's.
 */
#include "loader_features.h"

#include <sys/platform/x86.h>

unsigned loader_features(void)
{
	/* Active: the processor has it and the operating system saves its registers. */
	unsigned found = CPU_FEATURE_ACTIVE(SSE2) ? 1 : 0;
	if (CPU_FEATURE_ACTIVE(AVX2))
		found |= 2;
	if (CPU_FEATURE_ACTIVE(AVX512F))
		found |= 4;
	return found;
}
