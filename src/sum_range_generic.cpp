// The kernel for every processor: 128-bit vectors, which most architectures have (NEON on ARM).
#include "kernels.h"
#include "lane_sums.h"

typedef std::uint16_t u16s __attribute__((vector_size(16)));

range_sums sum_range_generic(std::uint32_t first, std::uint32_t end)
{
	return sum_with_extensions<u16s>(first, end);
}
