// The kernel for every processor, one integer a step: the only one on processors without a
// vector unit that every machine of their architecture has.
#define SUM_KERNEL scalar
#include "kernel_loop.h"

namespace scalar
{

struct step {
	using u32s = std::uint32_t;
	static constexpr std::uint32_t width = scalar_width;
	static constexpr std::uint32_t flip = 0;

	// Branches as a plain loop has them, and n's own remainders, which compilers make a
	// multiplication by the inverse and a compare: on 32-bit x86, with its seven registers,
	// masks and the running products measured slower. The products are then left unused.
	static void visit(const lanes<u32s> &l, u32s bias, lane_sums<u32s> &s)
	{
		const u32s w = l.n - bias;
		if (l.n % 2 != 0)
			s.odd += w;
		if (l.n % 2 == 0)
			s.even += w;
		if (l.n % 5 == 0 && l.n % 3 != 0)
			s.five_not_three += w;
	}
};

} // namespace scalar

sums sum_below_scalar(std::uint32_t limit)
{
	return scalar::sum_by_steps<scalar::step>(limit);
}
