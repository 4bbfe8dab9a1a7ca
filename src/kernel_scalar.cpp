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
	// and all three sums fit 32-bit x86's seven registers (doc/development.md, Kernels).
	static void add(const running &l, lane_sums<u32s> &s)
	{
		const u32s addend = l.addend;
#ifdef __SSE2__
		// Masks, of which the compilers make vectors (SSE2, as on every x86-64): the parity
		// spread over the lane by two shifts, the fold's test one signed compare.
		const auto even =
		    static_cast<u32s>(static_cast<std::int32_t>(l.product << 31) >> 31);
		s.odd += addend & ~even;
		s.even += addend & even;
		const u32s folded = l.product ^ (0u - (l.product >> 31));
		const bool five_not_three =
		    static_cast<std::int32_t>(folded + slot_lift) > below_lifted_slot;
		s.five_not_three += addend & (0u - static_cast<u32s>(five_not_three));
#else
		// Selections where they cannot, which keep the sums in registers; compared
		// unsigned, the fold is in [2m, 3m - 1] when it is less than m above 2m.
		const bool odd = (l.product & 1) == 0;
		s.odd += odd ? addend : 0;
		s.even += odd ? 0 : addend;
		const u32s folded = l.product ^ (0u - (l.product >> 31));
		s.five_not_three += folded - 2 * fifteenth < fifteenth ? addend : 0;
#endif
	}
};

} // namespace scalar

extern constexpr kernel scalar_kernel = scalar::describe<scalar::step>("scalar");
