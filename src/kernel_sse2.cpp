// The kernel for x86 processors with SSE2, 4 integers a step. Built with -msse2.
#define SUM_KERNEL sse2
#include "kernel_loop.h"

#include <emmintrin.h>

namespace sse2
{

typedef std::uint32_t u32x4 __attribute__((vector_size(16)));

struct step {
	using u32s = u32x4;
	static constexpr std::uint32_t width = sse2_width;
	static constexpr std::uint32_t flip = 0x80000000;

	static void visit(const lanes<u32s> &l, u32s bias, lane_sums<u32s> &s)
	{
		const auto n = reinterpret_cast<__m128i>(l.n);
		const __m128i w = _mm_sub_epi32(n, reinterpret_cast<__m128i>(bias));
		// All ones where n is odd: its lowest bit, spread over the lane.
		const __m128i odd = _mm_srai_epi32(_mm_slli_epi32(n, 31), 31);
		// SSE2 compares only signed: with the running products flipped by 2^31, a signed
		// compare with the bound flipped alike is the unsigned one. The bound stands left
		// of the compare, as GCC makes two instructions of the other way round.
		const __m128i below_5 = _mm_set1_epi32(INT32_MIN + static_cast<int>(most_of_5 + 1));
		const __m128i below_3 = _mm_set1_epi32(INT32_MIN + static_cast<int>(most_of_3 + 1));
		const __m128i five = _mm_cmpgt_epi32(below_5, reinterpret_cast<__m128i>(l.by_5));
		const __m128i three = _mm_cmpgt_epi32(below_3, reinterpret_cast<__m128i>(l.by_3));
		s.odd += reinterpret_cast<u32s>(_mm_and_si128(odd, w));
		s.even += reinterpret_cast<u32s>(_mm_andnot_si128(odd, w));
		s.five_not_three +=
		    reinterpret_cast<u32s>(_mm_and_si128(_mm_andnot_si128(three, five), w));
	}
};

} // namespace sse2

sums sum_below_sse2(std::uint32_t limit)
{
	return sse2::sum_by_steps<sse2::step>(limit);
}
