// The kernel for every processor, one integer a step: the only one on processors without a
// vector unit that every machine of their architecture has.
#define SUM_KERNEL scalar
#include "kernel_loop.h"

namespace scalar
{

struct step {
	using u32s = std::uint32_t;
	static constexpr std::uint32_t width = 1;
	// n's own remainders, which compilers make a multiplication by the inverse and a compare:
	// on 32-bit x86, with its seven registers, masks and running products measured slower.
	using running = integers<u32s, width>;

	static void add(const running &l, u32s bias, lane_sums<u32s> &s)
	{
		const u32s addend = l.n - bias;
		if (l.n % 2 != 0)
			s.odd += addend;
		if (l.n % 2 == 0)
			s.even += addend;
		if (l.n % 5 == 0 && l.n % 3 != 0)
			s.five_not_three += addend;
	}
};

} // namespace scalar

extern const kernel scalar_kernel = {"scalar", scalar::sum_by_steps<scalar::step>, 0,
                                     scalar::step::width};
