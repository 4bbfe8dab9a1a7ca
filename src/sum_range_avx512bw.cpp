// The kernel for x86 processors with AVX-512BW: 32 integers an instruction, and each test a mask
// register, so that every masked addition is a single instruction. Built with -mavx512bw.
#include "kernels.h"
#include "lane_sums.h"

#include <immintrin.h>

namespace {

struct avx512bw_lanes {
	static constexpr std::uint32_t width = 32;
	static constexpr std::uint32_t steps = chunk_steps(width);
	static constexpr std::uint32_t group = chunk_group(steps);

	// 32-bit lanes, each the total of two neighbouring 16-bit lanes.
	struct wide {
		__m512i count[3];
		__m512i weighted[3];
		__m512i offsets[3];
	};

	static void chunk(wide &w, std::uint32_t index, std::uint32_t steps)
	{
		const __m512i one = _mm512_set1_epi16(1);
		const __m512i all = _mm512_set1_epi16(-1);
		const __m512i inverse5 = _mm512_set1_epi16(static_cast<short>(inverse_of_5));
		const __m512i inverse3 = _mm512_set1_epi16(static_cast<short>(inverse_of_3));
		const __m512i most5 = _mm512_set1_epi16(most_of_5);
		const __m512i most3 = _mm512_set1_epi16(most_of_3);
		const __m512i stride = _mm512_set1_epi16(width);
		__m512i v = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
		                             17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
		__m512i count[3], offsets[3];
		for (int k = 0; k < 3; ++k)
			count[k] = offsets[k] = _mm512_setzero_si512();
		for (std::uint32_t step = 0; step < steps; ++step) {
			const __mmask32 odd = _mm512_test_epi16_mask(v, one);
			const __mmask32 even = _mm512_testn_epi16_mask(v, one);
			const __mmask32 five =
			    _mm512_cmple_epu16_mask(_mm512_mullo_epi16(v, inverse5), most5);
			// Tested by 3 only where 5 divides, as the && of a plain loop would.
			const __mmask32 five_not_three = _mm512_mask_cmpgt_epu16_mask(
			    five, _mm512_mullo_epi16(v, inverse3), most3);
			count[0] = _mm512_mask_sub_epi16(count[0], odd, count[0], all);
			offsets[0] = _mm512_mask_add_epi16(offsets[0], odd, offsets[0], v);
			count[1] = _mm512_mask_sub_epi16(count[1], even, count[1], all);
			offsets[1] = _mm512_mask_add_epi16(offsets[1], even, offsets[1], v);
			count[2] = _mm512_mask_sub_epi16(count[2], five_not_three, count[2], all);
			offsets[2] = _mm512_mask_add_epi16(offsets[2], five_not_three, offsets[2], v);
			v = _mm512_add_epi16(v, stride);
		}
		// Counts fit a signed 16-bit lane, so a multiply-add widens them, weighted or not;
		// offsets need not, so they are widened as unsigned.
		const __m512i weight = _mm512_set1_epi16(static_cast<short>(index));
		const __m512i zero = _mm512_setzero_si512();
		for (int k = 0; k < 3; ++k) {
			w.count[k] = _mm512_add_epi32(w.count[k], _mm512_madd_epi16(count[k], one));
			w.weighted[k] =
			    _mm512_add_epi32(w.weighted[k], _mm512_madd_epi16(count[k], weight));
			w.offsets[k] = _mm512_add_epi32(
			    w.offsets[k], _mm512_add_epi32(_mm512_unpacklo_epi16(offsets[k], zero),
			                                   _mm512_unpackhi_epi16(offsets[k], zero)));
		}
	}

	static std::int64_t across(__m512i lanes)
	{
		alignas(64) std::uint32_t each[16];
		_mm512_store_si512(each, lanes);
		std::int64_t total = 0;
		for (const std::uint32_t lane : each)
			total += lane;
		return total;
	}

	static group_totals totals(const wide &w)
	{
		group_totals t{};
		for (int k = 0; k < 3; ++k) {
			t.count[k] = across(w.count[k]);
			t.weighted[k] = across(w.weighted[k]);
			t.offsets[k] = across(w.offsets[k]);
		}
		return t;
	}
};

} // namespace

range_sums sum_range_avx512bw(std::uint32_t first, std::uint32_t end)
{
	return sum_in_lanes<avx512bw_lanes>(first, end);
}
