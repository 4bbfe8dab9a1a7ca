// The kernel for x86 processors with AVX2, 8 integers a step. Built with -mavx2.
#define SUM_KERNEL avx2
#include "kernel_loop.h"

#include <immintrin.h>

namespace avx2
{

struct step {
	using u32s = u32x8;
	// Two steps a turn in the 16 registers of 64-bit code; three or more spill
	// (doc/development.md, Kernels).
#ifdef __x86_64__
	static constexpr std::uint32_t sets = 2;
#endif
	using running = by_15<u32s>;

	static void add(const running &l, lane_sums<u32s> &s)
	{
		const auto product = reinterpret_cast<__m256i>(l.product);
		const auto addend = reinterpret_cast<__m256i>(l.addend);
		// The product's lowest bit, set where n is even, as the sign: vpsignd negates the
		// addend where it is set and clears it where not, and a shift by 2^31 clears it
		// where it is set. No blend is needed.
		const __m256i even = _mm256_slli_epi32(product, 31);
		s.even -= reinterpret_cast<u32s>(_mm256_sign_epi32(addend, even));
		s.odd += reinterpret_cast<u32s>(_mm256_sllv_epi32(addend, even));
		// One signed compare of the folded product by 15: the addend, the product, the
		// three sums and three temporaries fit the eight registers of 32-bit code.
		const __m256i lifted = _mm256_add_epi32(
		    _mm256_abs_epi32(product), _mm256_set1_epi32(static_cast<int>(slot_lift)));
		const __m256i five_not_three =
		    _mm256_cmpgt_epi32(lifted, _mm256_set1_epi32(below_lifted_slot));
		s.five_not_three +=
		    reinterpret_cast<u32s>(_mm256_and_si256(five_not_three, addend));
	}
};

} // namespace avx2

extern constexpr kernel avx2_kernel = avx2::describe<avx2::step>("avx2");
