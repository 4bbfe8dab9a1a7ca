// The kernel for x86 processors with SSE2, 4 integers a step. Built with -msse2.
#define SUM_KERNEL sse2
#include "kernel_loop.h"

#include <emmintrin.h>

namespace sse2
{

// Adds each lane's addend into the odd sum or the even one by the lowest bit of bits, which is
// set where n is odd if set_is_odd, else where n is even: that bit spread over the lane is the
// mask of one addition and, by and-not, of the other.
template <bool set_is_odd>
static void add_by_parity(u32x4 bits, __m128i addend, lane_sums<u32x4> &s)
{
	const __m128i mask =
	    _mm_srai_epi32(_mm_slli_epi32(reinterpret_cast<__m128i>(bits), 31), 31);
	const auto set = reinterpret_cast<u32x4>(_mm_and_si128(mask, addend));
	const auto clear = reinterpret_cast<u32x4>(_mm_andnot_si128(mask, addend));
	s.odd += set_is_odd ? set : clear;
	s.even += set_is_odd ? clear : set;
}

struct step {
	using u32s = u32x4;
	// 64-bit code has 16 vector registers, room for the products by 5 and by 3 and, in GCC's
	// code, two steps a turn (clang's spills); in the eight of 32-bit code only the one product
	// by 15 leaves the step's values room.
#ifdef __x86_64__
#ifndef __clang__
	static constexpr std::uint32_t sets = 2;
#endif

	// SSE2 compares only signed: with the running products flipped by 2^31, a signed compare
	// with the bound flipped alike is the unsigned one.
	using running = by_5_and_3<u32s, 0x80000000>;

	static __m128i five_not_three(const running &l)
	{
		// The bound stands left of the compare, of which GCC makes one instruction.
		const __m128i below_5 = _mm_set1_epi32(INT32_MIN + static_cast<int>(most_of_5 + 1));
		const __m128i below_3 = _mm_set1_epi32(INT32_MIN + static_cast<int>(most_of_3 + 1));
		const __m128i five = _mm_cmpgt_epi32(below_5, reinterpret_cast<__m128i>(l.by_5));
		const __m128i three = _mm_cmpgt_epi32(below_3, reinterpret_cast<__m128i>(l.by_3));
		return _mm_andnot_si128(three, five);
	}

	// The product by 5's lowest bit is set where n is odd.
	static void add_by_parity(const running &l, __m128i addend, lane_sums<u32s> &s)
	{
		sse2::add_by_parity<true>(l.by_5, addend, s);
	}
#else
	using running = by_15<u32s>;

	static __m128i five_not_three(const running &l)
	{
		// SSE2 has no pabsd: the fold is the ones' complement of the negative products.
		const auto product = reinterpret_cast<__m128i>(l.product);
		const __m128i folded = _mm_xor_si128(product, _mm_srai_epi32(product, 31));
		const __m128i lifted =
		    _mm_add_epi32(folded, _mm_set1_epi32(static_cast<int>(slot_lift)));
		return _mm_cmpgt_epi32(lifted, _mm_set1_epi32(below_lifted_slot));
	}

	// The product by 15's lowest bit is set where n is even.
	static void add_by_parity(const running &l, __m128i addend, lane_sums<u32s> &s)
	{
		sse2::add_by_parity<false>(l.product, addend, s);
	}
#endif

	static void add(const running &l, lane_sums<u32s> &s)
	{
		const auto addend = reinterpret_cast<__m128i>(l.addend);
		add_by_parity(l, addend, s);
		s.five_not_three +=
		    reinterpret_cast<u32s>(_mm_and_si128(five_not_three(l), addend));
	}
};

} // namespace sse2

extern constexpr kernel sse2_kernel = sse2::describe<sse2::step>("sse2");
