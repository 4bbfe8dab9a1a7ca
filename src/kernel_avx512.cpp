// The kernel for x86 processors with AVX-512, 16 integers a step, its tests in mask registers so
// that each masked addition is one instruction. Built with -mavx512f.
#define SUM_KERNEL avx512
#include "kernel_loop.h"

#include <immintrin.h>

namespace avx512
{

// A masked addition in one instruction. From the intrinsic clang 14 makes two, a zeroing vmovdqa32
// and a vpaddd, and its kernel took 1.16 times as long (paired runs, Zen 4), so clang is given the
// instruction itself, which it may still move, merge or drop as any other value's. From the
// intrinsic GCC 12 makes the one instruction, and from the asm a copy of the sum each step.
static __m512i add_where(__m512i sum, __mmask16 where, __m512i addend)
{
#ifdef __clang__
	__asm__("vpaddd %2, %0, %0%{%1%}" : "+v"(sum) : "Yk"(where), "v"(addend));
	return sum;
#else
	return _mm512_mask_add_epi32(sum, where, sum, addend);
#endif
}

struct step {
	using u32s = u32x16;
	// Two steps a turn, with a set of sums each, where they measured faster: in 64-bit code
	// (doc/development.md, Kernels).
#ifdef __x86_64__
	static constexpr bool two_sets = true;
#endif
	// In 64-bit code, with 32 vector registers, the products by 5 and by 3 measure as fast as
	// the one by 15; 32-bit code has eight, and there the one product by 15 is faster: with
	// the two, mingw-w64's GCC made one of their steps again in every step, from a general
	// register, and its kernel took 1.19 times as long as the 64-bit one (Zen 4).
#ifdef __x86_64__
	using running = by_5_and_3<u32s, 0>;

	static __mmask16 five_not_three(const running &l)
	{
		const __mmask16 five = _mm512_cmple_epu32_mask(reinterpret_cast<__m512i>(l.by_5),
		                                               _mm512_set1_epi32(most_of_5));
		// Tested by 3 only where 5 divides, as the && of a plain loop would.
		return _mm512_mask_cmpgt_epu32_mask(five, reinterpret_cast<__m512i>(l.by_3),
		                                    _mm512_set1_epi32(most_of_3));
	}

	static __mmask16 odd_of(const running &l)
	{
		return _mm512_test_epi32_mask(reinterpret_cast<__m512i>(l.by_5),
		                              _mm512_set1_epi32(1));
	}
#else
	using running = by_15<u32s>;

	static __mmask16 five_not_three(const running &l)
	{
		// GCC 12's _mm512_abs_epi32 warns that its undefined lanes may be used
		// uninitialised; the zeroing form with every lane taken is the same vpabsd.
		const __m512i turned = _mm512_add_epi32(
		    _mm512_maskz_abs_epi32(0xFFFF, reinterpret_cast<__m512i>(l.product)),
		    _mm512_set1_epi32(static_cast<int>(five_not_three_turn)));
		return _mm512_cmpgt_epi32_mask(turned, _mm512_set1_epi32(five_not_three_floor));
	}

	// The product's lowest bit is clear where n is odd.
	static __mmask16 odd_of(const running &l)
	{
		return _mm512_testn_epi32_mask(reinterpret_cast<__m512i>(l.product),
		                               _mm512_set1_epi32(1));
	}
#endif

	static void add(const running &l, lane_sums<u32s> &s)
	{
		const auto addend = reinterpret_cast<__m512i>(l.addend);
		const __mmask16 odd = odd_of(l);
		s.odd = reinterpret_cast<u32s>(
		    add_where(reinterpret_cast<__m512i>(s.odd), odd, addend));
		s.even = reinterpret_cast<u32s>(
		    add_where(reinterpret_cast<__m512i>(s.even), _knot_mask16(odd), addend));
		s.five_not_three = reinterpret_cast<u32s>(add_where(
		    reinterpret_cast<__m512i>(s.five_not_three), five_not_three(l), addend));
	}
};

} // namespace avx512

extern constexpr kernel avx512_kernel = avx512::describe<avx512::step>("avx512", feature_avx512f);
