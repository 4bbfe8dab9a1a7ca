// The reading of the limit and the writing of the report, on streams given, so that the fuzz
// target can run them on streams in memory as main runs them on the standard ones.
#ifndef REPORT_H
#define REPORT_H

#include "sums.h"

#include <cstdint>
#include <cstdio>

// Reads as "%d" does, but where scanf's result is undefined no integer gives 0 and a number past
// 32 bits saturates; then leaves the rest of a seekable stream to a later reader, as scanf does.
// A failed read, or a failed seek back, ends the program by die("read").
std::int32_t read_limit(std::FILE *in);

// The three sums on one line, then, with no line ending, the one strictly greater than both
// others, if one is.
void write_report(std::FILE *out, const sums &found);

// Reports a failed read or write with the system's reason, in the manner of err(3), and exits 1.
[[noreturn]] void die(const char *what);

#endif
