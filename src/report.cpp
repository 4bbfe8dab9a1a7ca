// The reading of the limit and the writing of the report, on the streams that main gives them.
#include "report.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// msvcrt gives EINVAL for many Windows errors, a reader gone away among them; the Windows error
// that it keeps in _doserrno says what happened. The system's words end in a period and CR LF.
static const char *windows_reason(char *text, DWORD size)
{
	const DWORD code = _doserrno;
	if (code == 0)
		return nullptr;
	const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
	// English, as strerror's; a Windows without English words gives its own.
	DWORD length =
	    FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text,
	                   size, nullptr);
	if (length == 0)
		length = FormatMessageA(flags, nullptr, code, LANG_NEUTRAL, text, size, nullptr);
	for (DWORD i = 0; i < length; i++)
		if (text[i] == '\r' || text[i] == '\n')
			text[i] = ' ';
	while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '.'))
		length--;
	text[length] = '\0';
	return length > 0 ? text : nullptr;
}
#endif

[[noreturn]] void die(const char *what)
{
	const char *reason = std::strerror(errno);
#ifdef _WIN32
	char text[512];
	if (const char *words = windows_reason(text, sizeof text))
		reason = words;
#endif
	std::fprintf(stderr, "sum_report: %s error: %s\n", what, reason);
	std::exit(1);
}

static bool is_space(int c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

#ifndef _WIN32
static bool is_regular_file(std::FILE *stream)
{
	struct stat status = {};
	return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
}
#endif

// Pushes back the character that ended the number, as scanf("%d") does, and gives back what stdio
// read ahead, so that a later reader of a shared file starts there. A pipe or a terminal cannot.
static void leave_rest(std::FILE *in, int c)
{
	if (c != EOF)
		std::ungetc(c, in);
#ifdef _WIN32
	// msvcrt's fflush drops an input buffer without seeking; its fseek moves the file offset to
	// the stream's position.
	if (std::fseek(in, 0, SEEK_CUR) != 0 &&
	    GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in)))) == FILE_TYPE_DISK)
		die("read");
	// On a pipe that fails, and its Windows error must not become the reason of a later
	// failure.
	_doserrno = 0;
#else
	// POSIX's fflush (C leaves it undefined for input) puts the offset back before the report
	// is out; glibc's fseek in its buffer leaves it past the read-ahead, and exit's flush comes
	// too late. glibc lets a pipe or a terminal fail to seek with ESPIPE and returns 0; a
	// regular file can always seek, so there that too is a failure.
	errno = 0;
	// cppcheck-suppress fflushOnInputStream
	if (std::fflush(in) != 0 || (errno == ESPIPE && is_regular_file(in)))
		die("read");
#endif
}

// One character at a time, so that a pipe left open is answered at once.
std::int32_t read_limit(std::FILE *in)
{
#ifdef _WIN32
	// Text mode would wait past a lone CR for an LF; binary mode loses nothing, since CR is
	// white space and text mode's ^Z cannot continue a number (doc/development.md, Windows).
	_setmode(_fileno(in), _O_BINARY);
#endif
	int c = std::getc(in);
	while (is_space(c))
		c = std::getc(in);
	bool negative = false;
	if (c == '+' || c == '-') {
		negative = c == '-';
		c = std::getc(in);
	}
	// Growth stops once past 2^31, so magnitude stays far below 2^63.
	std::int64_t magnitude = 0;
	while (c >= '0' && c <= '9') {
		if (magnitude <= INT32_MAX)
			magnitude = magnitude * 10 + (c - '0');
		c = std::getc(in);
	}
	if (c == EOF && std::ferror(in) != 0)
		die("read");
	leave_rest(in, c);
	if (negative)
		return magnitude > INT32_MAX ? INT32_MIN : static_cast<std::int32_t>(-magnitude);
	return magnitude > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(magnitude);
}

void write_report(std::FILE *out, const sums &found)
{
	const std::int64_t odd_sum = found.odd_sum;
	const std::int64_t even_sum = found.even_sum;
	const std::int64_t five_not_three_sum = found.five_not_three_sum;

	std::fprintf(out, "%" PRId64 " %" PRId64 " %" PRId64 "\n", odd_sum, even_sum,
	             five_not_three_sum);
	// A shared maximum is no maximum. A terminal's line is written already (line-buffered); if
	// that failed, nothing follows it.
	const std::int64_t all[] = {odd_sum, even_sum, five_not_three_sum};
	const std::int64_t greatest = *std::max_element(std::begin(all), std::end(all));
	if (std::count(std::begin(all), std::end(all), greatest) == 1 && std::ferror(out) == 0)
		std::fprintf(out, "%" PRId64, greatest);
}
