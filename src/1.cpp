// sum_report: reads a limit from standard input and writes the sums of the odd numbers, the even
// numbers and the multiples of 5 that are not multiples of 3 below it, then the strictly largest.
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Reports a failed read or write with the system's reason, in the manner of err(3).
[[noreturn]] static void die(const char *what)
{
	const int error = errno;
	std::fprintf(stderr, "sum_report: %s error: %s\n", what, std::strerror(error));
	std::exit(1);
}

// Counts an integer in by its mask, all ones to take it and zero to leave it. The chunks are
// short enough that neither count nor sum of offsets can wrap.
static void take(std::uint16_t &count, std::uint16_t &offsets, std::uint16_t offset,
                 std::uint16_t mask)
{
	count = static_cast<std::uint16_t>(count - mask);
	offsets = static_cast<std::uint16_t>(offsets + (offset & mask));
}

static bool is_space(int c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads like "%d" but with defined results where scanf has none: no integer gives 0, and a number
// beyond the 32-bit range saturates. One character at a time, so that a pipe left open after the
// number gets its answer at once. A read error, as opposed to the end of input, ends the program.
static std::int32_t read_limit()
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
	if (c == EOF && std::ferror(stdin) != 0)
		die("read");
	if (negative)
		return magnitude > INT32_MAX ? INT32_MIN : static_cast<std::int32_t>(-magnitude);
	return magnitude > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(magnitude);
}

int main()
{
	const std::int32_t limit = read_limit();

	// 64-bit, because odd_sum alone outgrows 32 bits from a limit of 92682 on; for the largest
	// limit every sum stays below 2^60.
	std::int64_t odd_sum = 0;
	std::int64_t even_sum = 0;
	std::int64_t five_not_three_sum = 0;
	// The integers are visited in chunks of 480 that start at multiples of 30. Within a chunk
	// an integer is held as its offset from the chunk's start, which has the same remainders by
	// 2, 3 and 5 as the integer itself, and each sum as how many integers it took and the sum
	// of their offsets, which is largest for the odd ones: 1 + 3 + ... + 479 = 240^2 = 57600.
	// All of that fits 16 bits, so the compiler can test and add 8 or 16 integers at once.
	const std::int64_t chunk = 480;
	for (std::int64_t start = 0; start < limit; start += chunk) {
		const std::int64_t length = limit - start < chunk ? limit - start : chunk;
		std::uint16_t odd_count = 0, odd_offsets = 0;
		std::uint16_t even_count = 0, even_offsets = 0;
		std::uint16_t five_not_three_count = 0, five_not_three_offsets = 0;
		// cppcheck 2.10 takes length for less than 1 here; it is 1 to 480.
		// cppcheck-suppress knownConditionTrueFalse
		for (std::uint16_t offset = start == 0 ? 1 : 0; offset < length; ++offset) {
			// Masks of all ones or all zeros, not branches, so the loop vectorises.
			const auto odd = static_cast<std::uint16_t>(0u - (offset & 1u));
			const auto even = static_cast<std::uint16_t>(~odd);
			// Times the inverse of 5 (or 3) modulo 2^16, exactly the multiples come to
			// at most 0x3333 (0x5555): a test without division.
			const bool five = static_cast<std::uint16_t>(offset * 0xCCCDu) <= 0x3333u;
			const bool three = static_cast<std::uint16_t>(offset * 0xAAABu) <= 0x5555u;
			const auto five_not_three = static_cast<std::uint16_t>(
			    0u - (static_cast<unsigned>(five) & static_cast<unsigned>(!three)));
			take(odd_count, odd_offsets, offset, odd);
			take(even_count, even_offsets, offset, even);
			take(five_not_three_count, five_not_three_offsets, offset, five_not_three);
		}
		odd_sum += start * odd_count + odd_offsets;
		even_sum += start * even_count + even_offsets;
		five_not_three_sum += start * five_not_three_count + five_not_three_offsets;
	}

	std::printf("%" PRId64 " %" PRId64 " %" PRId64 "\n", odd_sum, even_sum, five_not_three_sum);
	// Strict: a shared maximum is no maximum, and then nothing follows the line.
	if (odd_sum > even_sum && odd_sum > five_not_three_sum)
		std::printf("%" PRId64, odd_sum);
	if (even_sum > odd_sum && even_sum > five_not_three_sum)
		std::printf("%" PRId64, even_sum);
	if (five_not_three_sum > odd_sum && five_not_three_sum > even_sum)
		std::printf("%" PRId64, five_not_three_sum);

	if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
		die("write");
	return 0;
}
