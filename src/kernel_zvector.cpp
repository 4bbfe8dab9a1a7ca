// The kernel for IBM Z's vector facility, from the z13 on: 4 integers a step. Built with
// -march=z13 -mzvector.
#define SUM_KERNEL zvector
#include "kernel_loop.h"

#include <vecintrin.h>

namespace zvector
{

typedef __vector unsigned int vector_u32;

struct step {
	using u32s = u32x4;
	using running = by_5_and_3<u32s, 0>;

	// The arithmetic is the language's own on these vectors (vecintrin.h has no vec_add); the
	// compares are for greater only (vchlf), so the tests by 5 and 3 come out negated, and
	// five-not-three is where 3 does not divide and 5 does.
	static void add(const running &l, lane_sums<u32s> &s)
	{
		const u32s addend = l.addend;
		const auto odd =
		    vec_cmpeq(reinterpret_cast<vector_u32>(l.by_5 & 1), vec_splats(1u));
		const auto not_five =
		    vec_cmpgt(reinterpret_cast<vector_u32>(l.by_5), vec_splats(most_of_5));
		const auto not_three =
		    vec_cmpgt(reinterpret_cast<vector_u32>(l.by_3), vec_splats(most_of_3));
		s.odd += addend & reinterpret_cast<u32s>(odd);
		s.even += addend & ~reinterpret_cast<u32s>(odd);
		s.five_not_three += addend & reinterpret_cast<u32s>(vec_andc(not_three, not_five));
	}
};

} // namespace zvector

extern constexpr kernel zvector_kernel = zvector::describe<zvector::step>("zvector");
