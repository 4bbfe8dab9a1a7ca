// The kernel for x86 processors with AVX-512, 16 integers a step, its tests in mask registers so
// that each masked addition is one instruction. Built with -mavx512f.
#define SUM_KERNEL avx512
#include "kernel_loop.h"

#include <immintrin.h>

namespace avx512
{

// A masked addition in one instruction: clang makes two of the intrinsic, so it is given the
// instruction itself, which it may still move, merge or drop as any other value's; GCC makes one
// of the intrinsic (doc/development.md, Kernels).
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
	// Every test from the product by 15: it measured faster than the products by 5 and by 3.
	// 64-bit code has 32 vector registers, room for three steps a turn; the eight of 32-bit
	// code hold one (doc/development.md, Kernels).
#ifdef __x86_64__
	static constexpr std::uint32_t sets = 3;
#endif
	using running = by_15<u32s>;

	static __mmask16 five_not_three(const running &l)
	{
		// The zeroing form with every lane taken is the plain vpabsd, of which GCC 12
		// warns that its undefined lanes may be used uninitialised.
		const __m512i lifted = _mm512_add_epi32(
		    _mm512_maskz_abs_epi32(0xFFFF, reinterpret_cast<__m512i>(l.product)),
		    _mm512_set1_epi32(static_cast<int>(slot_lift)));
		return _mm512_cmpgt_epi32_mask(lifted, _mm512_set1_epi32(below_lifted_slot));
	}

	// The product's lowest bit is clear where n is odd.
	static __mmask16 odd_of(const running &l)
	{
		return _mm512_testn_epi32_mask(reinterpret_cast<__m512i>(l.product),
		                               _mm512_set1_epi32(1));
	}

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

extern constexpr kernel avx512_kernel = avx512::describe<avx512::step>("avx512");
