// The kernel for ARM's NEON, which every 64-bit ARM processor has and most 32-bit ones (ARMv7) do:
// 4 integers a step, the same intrinsics in both. Built with -mfpu=neon for 32-bit ARM.
#define SUM_KERNEL neon
#include "kernel_loop.h"

#include <arm_neon.h>

namespace neon
{

struct step {
	using u32s = u32x4;
	using running = by_5_and_3<u32s, 0>;

	static void add(const running &l, lane_sums<u32s> &s)
	{
		const auto addend = reinterpret_cast<uint32x4_t>(l.addend);
		const uint32x4_t odd =
		    vtstq_u32(reinterpret_cast<uint32x4_t>(l.by_5), vdupq_n_u32(1));
		const uint32x4_t five =
		    vcleq_u32(reinterpret_cast<uint32x4_t>(l.by_5), vdupq_n_u32(most_of_5));
		const uint32x4_t three =
		    vcleq_u32(reinterpret_cast<uint32x4_t>(l.by_3), vdupq_n_u32(most_of_3));
		s.odd += reinterpret_cast<u32s>(vandq_u32(addend, odd));
		s.even += reinterpret_cast<u32s>(vbicq_u32(addend, odd));
		s.five_not_three +=
		    reinterpret_cast<u32s>(vandq_u32(addend, vbicq_u32(five, three)));
	}
};

} // namespace neon

extern constexpr kernel neon_kernel = neon::describe<neon::step>("neon");
