// sum_report: reads a limit from standard input and writes the sums of the odd numbers, the even
// numbers and the multiples of 5 that are not multiples of 3 below it, then the strictly largest.
#include "report.h"
#include "sums.h"

#include <cstdint>
#include <cstdio>

int main()
{
	const std::int32_t limit = read_limit(stdin);

	const sums found = sum_below(limit);

	write_report(stdout, found);

	// As coreutils' close_stdout: a full disk or a lost file server may fail only at the close.
	// An error seen already is reported before a flush could write again.
	if (std::ferror(stdout) != 0 || std::fflush(stdout) != 0 || std::fclose(stdout) != 0)
		die("write");
	return 0;
}
