/*
 * What glibc's dynamic loader found of the processor: SSE2 (1), AVX2 (2) and AVX-512F (4), the
 * bits of has_sse2, has_avx2 and has_avx512 in kernels.h.
 */
#ifndef LOADER_FEATURES_H
#define LOADER_FEATURES_H

#ifdef __cplusplus
extern "C" {
#endif

unsigned loader_features(void);

#ifdef __cplusplus
}
#endif

#endif
