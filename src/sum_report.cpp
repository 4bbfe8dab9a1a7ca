// sum_report: reads a limit from standard input and writes the sums of the odd numbers, the even
// numbers and the multiples of 5 that are not multiples of 3 below it, then the strictly largest.
#include "sums.h"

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

// Reports a failed read or write with the system's reason, in the manner of err(3).
[[noreturn]] static void die(const char *what)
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
static void leave_rest(int c)
{
	if (c != EOF)
		std::ungetc(c, stdin);
#ifdef _WIN32
	// msvcrt's fflush drops an input buffer without seeking; its fseek moves the file offset to
	// the stream's position.
	if (std::fseek(stdin, 0, SEEK_CUR) != 0 &&
	    GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin)))) == FILE_TYPE_DISK)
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
	if (std::fflush(stdin) != 0 || (errno == ESPIPE && is_regular_file(stdin)))
		die("read");
#endif
}

// Reads as "%d" does, but where scanf's result is undefined no integer gives 0 and a number past
// 32 bits saturates. One character at a time, so that a pipe left open is answered at once.
static std::int32_t read_limit()
{
#ifdef _WIN32
	// Text mode would wait past a lone CR for an LF; binary mode loses nothing, since CR is
	// white space and text mode's ^Z cannot continue a number (doc/development.md, Windows).
	_setmode(_fileno(stdin), _O_BINARY);
#endif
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
	leave_rest(c);
	if (negative)
		return magnitude > INT32_MAX ? INT32_MIN : static_cast<std::int32_t>(-magnitude);
	return magnitude > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(magnitude);
}

int main()
{
	const std::int32_t limit = read_limit();

	const sums found = sum_below(limit);
	const std::int64_t odd_sum = found.odd_sum;
	const std::int64_t even_sum = found.even_sum;
	const std::int64_t five_not_three_sum = found.five_not_three_sum;

	std::printf("%" PRId64 " %" PRId64 " %" PRId64 "\n", odd_sum, even_sum, five_not_three_sum);
	// A shared maximum is no maximum. A terminal's line is written already (line-buffered); if
	// that failed, nothing follows it.
	const std::int64_t all[] = {odd_sum, even_sum, five_not_three_sum};
	const std::int64_t greatest = *std::max_element(std::begin(all), std::end(all));
	if (std::count(std::begin(all), std::end(all), greatest) == 1 && std::ferror(stdout) == 0)
		std::printf("%" PRId64, greatest);

	// As coreutils' close_stdout: a full disk or a lost file server may fail only at the close.
	// An error seen already is reported before a flush could write again.
	if (std::ferror(stdout) != 0 || std::fflush(stdout) != 0 || std::fclose(stdout) != 0)
		die("write");
	return 0;
}
