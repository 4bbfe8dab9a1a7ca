// The fuzz target for libFuzzer (clang's -fsanitize=fuzzer), not part of sum_report. Each input is
// both a standard input, in memory, for the program's own reader and report, and, read as
// numbers, a range for each kernel that runs here. The reader is checked against strtoll's reading
// of the same bytes, the sums against closed forms of their own; a difference prints the input,
// what was expected and what came out, and aborts, which libFuzzer reports as a crash.
#include "kernels.h"
#include "report.h"
#include "sums.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The kernels' ranges run from the first integer given, or end at the top of the 32-bit range,
// and hold at most this many integers: several blocks of every kernel.
constexpr std::uint32_t longest_span = 0x1FFFF;

const std::uint8_t *input_data;
std::size_t input_size;

void print_bytes(const char *what, const void *bytes, std::size_t size)
{
	std::fprintf(stderr, "  %s (%zu bytes): \"", what, size);
	const auto *p = static_cast<const unsigned char *>(bytes);
	for (std::size_t i = 0; i < size; ++i) {
		if (p[i] == '"' || p[i] == '\\')
			std::fprintf(stderr, "\\%c", p[i]);
		else if (p[i] >= 0x20 && p[i] < 0x7F)
			std::fputc(p[i], stderr);
		else
			std::fprintf(stderr, "\\x%02x", p[i]);
	}
	std::fputs("\"\n", stderr);
}

[[noreturn]] void fail(const char *what, const std::string &expected, const std::string &got)
{
	std::fprintf(stderr, "FAIL %s\n", what);
	print_bytes("input", input_data, input_size);
	print_bytes("expected", expected.data(), expected.size());
	print_bytes("got", got.data(), got.size());
	std::abort();
}

std::string text_of(const sums &s)
{
	char line[80];
	std::snprintf(line, sizeof line, "%" PRId64 " %" PRId64 " %" PRId64, s.odd_sum, s.even_sum,
	              s.five_not_three_sum);
	return line;
}

// The sums over 1 .. n-1, from closed forms: the odd numbers' is a square, the even ones' twice
// a triangle, and the multiples of 5 not of 3 are those of 5 less those of 15.
sums below(std::int64_t limit)
{
	const std::uint64_t n = limit > 1 ? static_cast<std::uint64_t>(limit - 1) : 0;
	const std::uint64_t odds = (n + 1) / 2, evens = n / 2, fives = n / 5, fifteens = n / 15;
	return {static_cast<std::int64_t>(odds * odds),
	        static_cast<std::int64_t>(evens * (evens + 1)),
	        static_cast<std::int64_t>(5 * (fives * (fives + 1) / 2) -
	                                  15 * (fifteens * (fifteens + 1) / 2))};
}

// What the reader must make of the bytes: strtoll's number, in the C locale, whose white space
// is the reader's, saturated to 32 bits; and where it must leave the stream: after the digits, or
// where there are none after the white space and a sign, which the reader takes all the same.
struct reading {
	std::int32_t limit;
	long left_at;
};

reading expected_reading(const std::uint8_t *data, std::size_t size)
{
	// A NUL ends strtoll's string as it ends the reader's number: it is neither white space nor
	// a digit.
	const std::string text(reinterpret_cast<const char *>(data), size);
	char *end = nullptr;
	errno = 0;
	const long long number = std::strtoll(text.c_str(), &end, 10);
	const long long limit = std::clamp<long long>(number, INT32_MIN, INT32_MAX);
	long left_at = end - text.c_str();
	if (end == text.c_str()) {
		left_at = static_cast<long>(std::strspn(text.c_str(), " \t\n\v\f\r"));
		if (text[static_cast<std::size_t>(left_at)] == '+' ||
		    text[static_cast<std::size_t>(left_at)] == '-')
			++left_at;
	}
	return {static_cast<std::int32_t>(limit), left_at};
}

// The report of the sums, the strict maximum found by sorting.
std::string expected_report(const sums &s)
{
	std::int64_t sorted[] = {s.odd_sum, s.even_sum, s.five_not_three_sum};
	std::sort(std::begin(sorted), std::end(sorted));
	std::string text = text_of(s) + "\n";
	if (sorted[2] > sorted[1])
		text += std::to_string(sorted[2]);
	return text;
}

void check_reader_and_report(const std::uint8_t *data, std::size_t size)
{
	// fmemopen reads the bytes where they are, but its prototype wants them writable.
	std::vector<char> copy(data, data + size);
	std::FILE *in = fmemopen(copy.data(), size, "r");
	if (in == nullptr) {
		std::perror("fmemopen");
		std::abort();
	}
	const std::int32_t limit = read_limit(in);
	const long at = std::ftell(in);
	std::fclose(in);
	const reading want = expected_reading(data, size);
	if (limit != want.limit || at != want.left_at)
		fail("the reader: the limit and where it left the input",
		     std::to_string(want.limit) + " at " + std::to_string(want.left_at),
		     std::to_string(limit) + " at " + std::to_string(at));

	const sums found = below(limit);
	char *buffer = nullptr;
	std::size_t length = 0;
	std::FILE *out = open_memstream(&buffer, &length);
	if (out == nullptr) {
		std::perror("open_memstream");
		std::abort();
	}
	write_report(out, found);
	std::fclose(out);
	const std::string report(buffer, length);
	std::free(buffer);
	const std::string expected = expected_report(found);
	if (report != expected)
		fail("the report of the limit's sums", expected, report);

	// The kernel chosen here, where a run stays short.
	if (limit <= static_cast<std::int32_t>(longest_span)) {
		const sums summed = sum_below(limit);
		if (text_of(summed) != text_of(found))
			fail("sum_below() of the limit", text_of(found), text_of(summed));
	}
}

std::uint32_t word(const std::uint8_t *data, std::size_t size, std::size_t at)
{
	std::uint32_t w = 0;
	for (std::size_t i = 0; i < 4; ++i)
		if (at + i < size)
			w |= std::uint32_t{data[at + i]} << (8 * i);
	return w;
}

// The range from the first nine bytes, as little-endian words (zero where the input is shorter):
// first - 1, the count of integers, and a byte whose lowest bit puts the range at the top.
void check_kernels(const std::uint8_t *data, std::size_t size)
{
	const std::uint32_t span = word(data, size, 4) % (longest_span + 1);
	std::uint32_t first = 1 + word(data, size, 0) % INT32_MAX;
	std::uint32_t limit = std::min<std::uint32_t>(first + span, INT32_MAX);
	if (size > 8 && (data[8] & 1) != 0) {
		limit = INT32_MAX;
		first = std::max<std::uint32_t>(1, limit - span);
	}
	const sums to_limit = below(limit), to_first = below(first);
	const sums want = {to_limit.odd_sum - to_first.odd_sum,
	                   to_limit.even_sum - to_first.even_sum,
	                   to_limit.five_not_three_sum - to_first.five_not_three_sum};
	for (std::size_t i = 0; i < kernel_count; ++i) {
		const kernel &k = *kernels[i];
		if (!runs_here(k))
			continue;
		const sums got = k.sum(first, limit);
		if (text_of(got) != text_of(want)) {
			const std::string what = std::string("the kernel ") + k.name + " over " +
			                         std::to_string(first) + " .. " +
			                         std::to_string(limit - 1);
			fail(what.c_str(), text_of(want), text_of(got));
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	input_data = data;
	input_size = size;
	check_reader_and_report(data, size);
	check_kernels(data, size);
	return 0;
}
