// The kernel for every x86 processor with SSE2: 8 integers an instruction. Built with -msse2.
#include "kernels.h"
#include "lane_sums.h"

typedef std::uint16_t u16s __attribute__((vector_size(16)));

range_sums sum_range_sse2(std::uint32_t first, std::uint32_t end)
{
	return sum_with_extensions<u16s>(first, end);
}
