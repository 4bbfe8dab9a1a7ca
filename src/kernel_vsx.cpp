// The kernel for 64-bit little-endian POWER, whose every processor (POWER8 on) has VSX: 4 integers
// a step.
#define SUM_KERNEL vsx
#include "kernel_loop.h"

#include <altivec.h>

namespace vsx
{

typedef __vector unsigned int vector_u32;

struct step {
	using u32s = u32x4;
	using running = by_5_and_3<u32s, 0>;

	static void add(const running &l, lane_sums<u32s> &s)
	{
		const vector_u32 one = vec_splats(1u);
		const auto addend = reinterpret_cast<vector_u32>(l.addend);
		const auto odd = vec_cmpeq(vec_and(reinterpret_cast<vector_u32>(l.by_5), one), one);
		// The compares at hand are greater-than: these hold where 5 (3) does not divide.
		const auto not_five =
		    vec_cmpgt(reinterpret_cast<vector_u32>(l.by_5), vec_splats(most_of_5));
		const auto not_three =
		    vec_cmpgt(reinterpret_cast<vector_u32>(l.by_3), vec_splats(most_of_3));
		s.odd = reinterpret_cast<u32s>(
		    vec_add(reinterpret_cast<vector_u32>(s.odd), vec_and(addend, odd)));
		s.even = reinterpret_cast<u32s>(
		    vec_add(reinterpret_cast<vector_u32>(s.even), vec_andc(addend, odd)));
		s.five_not_three =
		    reinterpret_cast<u32s>(vec_add(reinterpret_cast<vector_u32>(s.five_not_three),
		                                   vec_and(addend, vec_andc(not_three, not_five))));
	}
};

} // namespace vsx

extern constexpr kernel vsx_kernel = vsx::describe<vsx::step>("vsx");
