// The kernel for x86 processors with AVX2, 8 integers a step. Built with -mavx2.
#define SUM_KERNEL avx2
#include "kernel_loop.h"

#include <immintrin.h>

namespace avx2
{

typedef std::uint32_t u32x8 __attribute__((vector_size(32)));

struct step {
	using u32s = u32x8;
	static constexpr std::uint32_t width = 8;
	// AVX2 compares only signed: with the running products flipped by 2^31, a signed compare
	// with the bound flipped alike is the unsigned one.
	using running = by_5_and_3<u32s, width, 0x80000000>;

	static void add(const running &l, u32s bias, lane_sums<u32s> &s)
	{
		const auto n = reinterpret_cast<__m256i>(l.n);
		const __m256i addend = _mm256_sub_epi32(n, reinterpret_cast<__m256i>(bias));
		// n's lowest bit as the sign: vpsignd negates the addend where it is set and clears
		// it where not, and a shift by 2^31 clears it where it is set. No blend is needed.
		const __m256i odd = _mm256_slli_epi32(n, 31);
		s.odd -= reinterpret_cast<u32s>(_mm256_sign_epi32(addend, odd));
		s.even += reinterpret_cast<u32s>(_mm256_sllv_epi32(addend, odd));
		// The bound stands left of the compare, as GCC makes two instructions of the other
		// way round.
		const __m256i below_5 =
		    _mm256_set1_epi32(INT32_MIN + static_cast<int>(most_of_5 + 1));
		const __m256i below_3 =
		    _mm256_set1_epi32(INT32_MIN + static_cast<int>(most_of_3 + 1));
		const __m256i five = _mm256_cmpgt_epi32(below_5, reinterpret_cast<__m256i>(l.by_5));
		const __m256i three =
		    _mm256_cmpgt_epi32(below_3, reinterpret_cast<__m256i>(l.by_3));
		s.five_not_three += reinterpret_cast<u32s>(
		    _mm256_and_si256(_mm256_andnot_si256(three, five), addend));
	}
};

} // namespace avx2

extern const kernel avx2_kernel = {"avx2", avx2::sum_by_steps<avx2::step>, feature_avx2,
                                   avx2::step::width};
