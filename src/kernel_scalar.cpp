// The kernel for every processor, one integer a step: the only one on processors without a
// vector unit that every machine of their architecture has.
#define SUM_KERNEL scalar
#include "kernel_loop.h"

namespace scalar
{

struct step {
	using u32s = std::uint32_t;
	using running = by_15<u32s>;

	// The product by 15 gives every test, its parity too: with the addend, the step's values
	// and all three sums fit 32-bit x86's seven registers. The parity's additions are
	// selections, which keep the sums in registers and which the compilers can make vectors of
	// (doc/development.md, Kernels).
	static void add(const running &l, lane_sums<u32s> &s)
	{
		const u32s addend = l.addend;
		const bool odd = (l.product & 1) == 0;
		s.odd += odd ? addend : 0;
		s.even += odd ? 0 : addend;
		// Compared unsigned, the fold is in [2m, 3m - 1] when it is less than m above 2m.
		const u32s folded = l.product ^ (0u - (l.product >> 31));
		const bool five_not_three = folded - 2 * fifteenth < fifteenth;
#ifdef __SSE2__
		// A mask where the compilers can make vectors of the step (SSE2, as on every
		// x86-64): of a third selection GCC's -O2 makes none.
		s.five_not_three += addend & (0u - static_cast<u32s>(five_not_three));
#else
		// A selection where they cannot: one instruction fewer than the mask.
		s.five_not_three += five_not_three ? addend : 0;
#endif
	}
};

} // namespace scalar

extern constexpr kernel scalar_kernel = scalar::describe<scalar::step>("scalar");
