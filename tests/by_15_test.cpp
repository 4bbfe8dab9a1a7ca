// Checks the kernels' test of "5 divides n and 3 does not" by the product of n and the inverse of
// 15 at the integers whose folded products lie next to either end of the interval, inside and
// outside, with the constants that the steps use: folded to the absolute value and compared
// signed (avx2, and avx512 in 32-bit code), folded to the ones' complement and compared signed
// (sse2), and folded so and compared unsigned (scalar). The interval is exact for every n of the
// range, checked once by exhaustion; this keeps its edges from moving. What each n should give
// comes from n % 15 alone.
#define SUM_KERNEL by_15_test
#include "kernel_loop.h"

#include <cinttypes>
#include <cstdio>

namespace
{

using namespace by_15_test;

// A signed compare of 32-bit lanes, as pcmpgtd makes it, with no conversion to a signed type.
bool greater_signed(std::uint32_t a, std::int32_t b)
{
	return (a ^ 0x80000000u) > (static_cast<std::uint32_t>(b) ^ 0x80000000u);
}

std::uint32_t absolute(std::uint32_t x)
{
	return x >> 31 != 0 ? 0u - x : x;
}

std::uint32_t ones_complement(std::uint32_t x)
{
	return x >> 31 != 0 ? ~x : x;
}

bool turned_above(std::uint32_t folded)
{
	return greater_signed(folded + five_not_three_turn, five_not_three_floor);
}

struct form {
	const char *steps;
	bool (*passes)(std::uint32_t product);
};

const form forms[] = {
    {"absolute value, signed compare (avx2, 32-bit avx512)",
     [](std::uint32_t p) { return turned_above(absolute(p)); }},
    {"ones' complement, signed compare (sse2)",
     [](std::uint32_t p) { return turned_above(ones_complement(p)); }},
    {"ones' complement, unsigned compare (scalar)",
     [](std::uint32_t p) { return ones_complement(p) - 2 * fifteenth < fifteenth; }},
};

// The n whose folds lie next to the ends, 2m and 3m - 1 for m = (2^32 - 1) / 15, each fold's
// nearest inside and outside (the same n for both folds), and at the start of the range; 15,
// whose product offset is 2^31, the one value that has no positive absolute value.
const std::uint32_t edges[] = {
    2147483646, // 2m - 1, the greatest fold below the interval
    2147483635, // the least fold inside it, 2m + 1 or 2m + 2
    2147483645, // 3m - 1, the greatest fold inside it
    2147483636, // the least fold above it, 3m + 1 or 3m + 2
    1,          4, 5, 6, 9, 10, 11, 15, 2147483640,
};

} // namespace

int main()
{
	int wrong = 0;
	for (const form &f : forms)
		for (const std::uint32_t n : edges) {
			const std::uint32_t product = n * inverse_of_15 + by_15_offset;
			const bool want = n % 15 == 5 || n % 15 == 10, got = f.passes(product);
			if (want == got)
				continue;
			++wrong;
			std::printf("%s: n %" PRIu32 " (product 0x%08" PRIX32
			            "): expected %s, got %s\n",
			            f.steps, n, product, want ? "in" : "out", got ? "in" : "out");
		}
	std::printf("%s, %d wrong\n", wrong != 0 ? "FAILED" : "passed", wrong);
	return wrong != 0 ? 1 : 0;
}
