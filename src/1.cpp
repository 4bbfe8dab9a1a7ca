// sum_report: reads a limit from standard input and writes the sums of the odd numbers, the even
// numbers and the multiples of 5 that are not multiples of 3 below it, then the strictly largest.
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

static int fail(const char *what, int error)
{
	std::fprintf(stderr, "sum_report: %s error: %s\n", what, std::strerror(error));
	return 1;
}

static bool is_space(int c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads like "%d" but with defined results where scanf has none: no integer gives 0, and a number
// beyond the 32-bit range saturates. One character at a time, so that a pipe left open after the
// number gets its answer at once. Returns false on a read error, as opposed to the end of input.
static bool read_limit(std::int32_t &limit)
{
	int c = std::getchar();
	while (is_space(c))
		c = std::getchar();
	bool negative = false;
	if (c == '+' || c == '-') {
		negative = c == '-';
		c = std::getchar();
	}
	// Growth stops once past 2^31, so magnitude stays far below 2^63.
	std::int64_t magnitude = 0;
	while (c >= '0' && c <= '9') {
		if (magnitude <= INT32_MAX)
			magnitude = magnitude * 10 + (c - '0');
		c = std::getchar();
	}
	if (c == EOF && std::ferror(stdin))
		return false;
	if (negative)
		limit = magnitude > INT32_MAX ? INT32_MIN : static_cast<std::int32_t>(-magnitude);
	else
		limit = magnitude > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(magnitude);
	return true;
}

int main()
{
	std::int32_t limit = 0;
	if (!read_limit(limit))
		return fail("read", errno);

	// 64-bit, because odd_sum alone outgrows 32 bits from a limit of 92682 on; for the largest
	// limit every sum stays below 2^60.
	std::int64_t odd_sum = 0;
	std::int64_t even_sum = 0;
	std::int64_t five_not_three_sum = 0;
	// The integers are visited in chunks so that the compiler can keep the running sums in
	// 32-bit vector lanes: within a chunk each sum is held as how many integers it took and the
	// sum of their offsets from the chunk's first integer, which stays below 2^32.
	const std::int32_t chunk = 1 << 16;
	for (std::int32_t first = 1; first < limit;) {
		const std::int32_t length = limit - first < chunk ? limit - first : chunk;
		std::uint32_t odd_count = 0, odd_offsets = 0;
		std::uint32_t even_count = 0, even_offsets = 0;
		std::uint32_t five_not_three_count = 0, five_not_three_offsets = 0;
		for (std::uint32_t offset = 0; offset < static_cast<std::uint32_t>(length);
		     ++offset) {
			const std::uint32_t counter = static_cast<std::uint32_t>(first) + offset;
			// Masks of all ones or all zeros instead of branches, so the loop
			// vectorises.
			const std::uint32_t odd = 0u - (counter & 1u);
			const std::uint32_t even = ~odd;
			// counter * inverse <= bound is an exact test of divisibility by 5 (or 3)
			// that needs no division.
			const bool five = counter * 0xCCCCCCCDu <= 0x33333333u;
			const bool three = counter * 0xAAAAAAABu <= 0x55555555u;
			const std::uint32_t five_not_three =
			    0u - static_cast<std::uint32_t>(five & !three);
			odd_count -= odd;
			odd_offsets += offset & odd;
			even_count -= even;
			even_offsets += offset & even;
			five_not_three_count -= five_not_three;
			five_not_three_offsets += offset & five_not_three;
		}
		odd_sum += std::int64_t{first} * odd_count + odd_offsets;
		even_sum += std::int64_t{first} * even_count + even_offsets;
		five_not_three_sum +=
		    std::int64_t{first} * five_not_three_count + five_not_three_offsets;
		first += length;
	}

	std::printf("%" PRId64 " %" PRId64 " %" PRId64 "\n", odd_sum, even_sum, five_not_three_sum);
	// Strict: a shared maximum is no maximum, and then nothing follows the line.
	if (odd_sum > even_sum && odd_sum > five_not_three_sum)
		std::printf("%" PRId64, odd_sum);
	if (even_sum > odd_sum && even_sum > five_not_three_sum)
		std::printf("%" PRId64, even_sum);
	if (five_not_three_sum > odd_sum && five_not_three_sum > even_sum)
		std::printf("%" PRId64, five_not_three_sum);

	if (std::fflush(stdout) != 0 || std::ferror(stdout))
		return fail("write", errno);
	return 0;
}
