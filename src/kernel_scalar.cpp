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
	// selections: of two branches to the sums clang made one addition to memory, through a
	// pointer to the sum chosen, each waiting on the one before; of selections it makes
	// vectors, as it does of a plain loop. GCC makes a branch of them where it makes no
	// vectors.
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
		// x86-64): GCC's -O2 makes them then, where of a third selection its cheapest cost
		// model judges them not worth their setting up, and the step without vectors
		// took 1.3 times a plain loop's time (Zen 4).
		s.five_not_three += addend & (0u - static_cast<u32s>(five_not_three));
#else
		// A selection where they cannot: one instruction fewer than the mask, which made
		// 32-bit x86's step as slow as a plain loop.
		s.five_not_three += five_not_three ? addend : 0;
#endif
	}
};

} // namespace scalar

extern constexpr kernel scalar_kernel = scalar::describe<scalar::step>("scalar");
