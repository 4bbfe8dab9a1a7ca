// The kernel for x86 processors with AVX-512BW: 32 integers an instruction, and each test a mask
// register, so that every masked addition is a single instruction. Built with -mavx512bw.
#include "kernels.h"
#include "lane_sums.h"

#include <immintrin.h>

namespace
{

typedef std::uint16_t u16s __attribute__((vector_size(64)));
typedef std::int32_t i32x16 __attribute__((vector_size(64)));
typedef std::int32_t i32x8 __attribute__((vector_size(32)));
typedef std::int32_t i32x4 __attribute__((vector_size(16)));

// A masked addition in one instruction. Written with the intrinsic, Clang makes a blend and an
// add of it, and GCC copies each sum to another register every step.
__m512i add_where(__m512i sum, __mmask32 where, __m512i v)
{
	__asm__("vpaddw %2, %0, %0%{%1%}" : "+v"(sum) : "Yk"(where), "v"(v));
	return sum;
}

struct avx512bw_kernel {
	using u16s = ::u16s;

	static void visit(lane_triple<u16s> &sums, u16s lanes)
	{
		const __m512i v = reinterpret_cast<__m512i>(lanes);
		const __m512i one = _mm512_set1_epi16(1);
		const __m512i inverse5 = _mm512_set1_epi16(static_cast<short>(inverse_of_5));
		const __m512i inverse3 = _mm512_set1_epi16(static_cast<short>(inverse_of_3));
		const __m512i most5 = _mm512_set1_epi16(most_of_5);
		const __m512i most3 = _mm512_set1_epi16(most_of_3);
		const __mmask32 odd = _mm512_test_epi16_mask(v, one);
		const __mmask32 five =
		    _mm512_cmple_epu16_mask(_mm512_mullo_epi16(v, inverse5), most5);
		// Tested by 3 only where 5 divides, as the && of a plain loop would.
		const __mmask32 five_not_three =
		    _mm512_mask_cmpgt_epu16_mask(five, _mm512_mullo_epi16(v, inverse3), most3);
		sums.odd =
		    reinterpret_cast<u16s>(add_where(reinterpret_cast<__m512i>(sums.odd), odd, v));
		sums.even = reinterpret_cast<u16s>(
		    add_where(reinterpret_cast<__m512i>(sums.even), _knot_mask32(odd), v));
		sums.five_not_three = reinterpret_cast<u16s>(
		    add_where(reinterpret_cast<__m512i>(sums.five_not_three), five_not_three, v));
	}

	// Lanes less 2^15 fit signed 16 bits, so a multiply-add widens and adds neighbouring
	// lanes; then halves are added to halves in registers. (The shuffles are the vector
	// extensions', since GCC 12's own intrinsics for them warn of an uninitialised value.)
	static std::int64_t add_lanes(u16s lanes)
	{
		const __m512i v = _mm512_xor_si512(reinterpret_cast<__m512i>(lanes),
		                                   _mm512_set1_epi16(INT16_MIN));
		const auto pairs =
		    reinterpret_cast<i32x16>(_mm512_madd_epi16(v, _mm512_set1_epi16(1)));
		const i32x8 eights =
		    __builtin_shufflevector(pairs, pairs, 0, 1, 2, 3, 4, 5, 6, 7) +
		    __builtin_shufflevector(pairs, pairs, 8, 9, 10, 11, 12, 13, 14, 15);
		const i32x4 fours = __builtin_shufflevector(eights, eights, 0, 1, 2, 3) +
		                    __builtin_shufflevector(eights, eights, 4, 5, 6, 7);
		const std::int64_t taken = std::int64_t{32} * 0x8000;
		return std::int64_t{fours[0]} + fours[1] + fours[2] + fours[3] + taken;
	}
};

} // namespace

range_sums sum_range_avx512bw(std::uint32_t first, std::uint32_t end)
{
	return lane_kernel<avx512bw_kernel>::sum(first, end);
}
