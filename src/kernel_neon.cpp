// The kernel for ARM's NEON, which every 64-bit ARM processor has and most 32-bit ones (ARMv7) do:
// 4 integers a step. Built with -mfpu=neon for 32-bit ARM.
#define SUM_KERNEL neon
#include "kernel_loop.h"

namespace neon
{

// NEON tests a bit in one instruction (vtst) and masks by its complement in one (vbic): no
// shifts and no subtraction.
struct tested_parity {
	static void add(const by_5_and_3<u32x4, 0> &l, lane_sums<u32x4> &s)
	{
		const auto odd = reinterpret_cast<u32x4>((l.by_5 & 1) != 0);
		s.odd += l.addend & odd;
		s.even += l.addend & ~odd;
	}
};

} // namespace neon

extern constexpr kernel neon_kernel = neon::describe<neon::four_lanes<neon::tested_parity>>("neon");
