// The kernel for RISC-V's V extension: 4 integers a step, in GCC's vector types, which clang++
// makes RVV code of once told that the vectors are at least 128 bits long, as V guarantees.
// RVV's own intrinsics have no fixed length and cannot be the lanes of the shared loop.
#define SUM_KERNEL rvv
#include "kernel_loop.h"

namespace rvv
{

struct step {
	using u32s = u32x4;
	using running = by_5_and_3<u32s, 0>;

	// Each test is a compare into a mask register (vmsne, vmsleu) and each addition one
	// addition, masked or merged with zero by the compiler.
	static void add(const running &l, lane_sums<u32s> &s)
	{
		const u32s addend = l.addend;
		const auto odd = reinterpret_cast<u32s>((l.by_5 & 1) != 0);
		const auto five = reinterpret_cast<u32s>(l.by_5 <= most_of_5);
		const auto three = reinterpret_cast<u32s>(l.by_3 <= most_of_3);
		s.odd += addend & odd;
		s.even += addend & ~odd;
		s.five_not_three += addend & five & ~three;
	}
};

} // namespace rvv

extern constexpr kernel rvv_kernel = rvv::describe<rvv::step>("rvv");
