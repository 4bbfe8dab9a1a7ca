// The kernel for MIPS's SIMD architecture (MSA), which Loongson's 3A4000 and later have: 4 integers
// a step. Built with -mmsa.
#define SUM_KERNEL msa
#include "kernel_loop.h"

#include <msa.h>

namespace msa
{

struct step {
	using u32s = u32x4;
	using running = by_5_and_3<u32s, 0>;

	// MSA has no and-with-complement: the parity mask comes from shifts, with no constant, and
	// the even lanes' addend is what the odd lanes' leaves of it.
	static void add(const running &l, lane_sums<u32s> &s)
	{
		const u32s addend = l.addend;
		const v4i32 odd =
		    __msa_srai_w(__msa_slli_w(reinterpret_cast<v4i32>(l.by_5), 31), 31);
		const v4i32 five = __msa_cle_u_w(l.by_5, u32s{} + most_of_5);
		const v4i32 not_three = __msa_clt_u_w(u32s{} + most_of_3, l.by_3);
		const u32s odd_addend = addend & reinterpret_cast<u32s>(odd);
		s.odd += odd_addend;
		s.even += addend - odd_addend;
		s.five_not_three += addend & reinterpret_cast<u32s>(five & not_three);
	}
};

} // namespace msa

extern constexpr kernel msa_kernel = msa::describe<msa::step>("msa");
