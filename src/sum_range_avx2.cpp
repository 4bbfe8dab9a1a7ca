// The kernel for x86 processors with AVX2: 16 integers an instruction. Built with -mavx2.
#include "kernels.h"
#include "lane_sums.h"

typedef std::uint16_t u16s __attribute__((vector_size(32)));

range_sums sum_range_avx2(std::uint32_t first, std::uint32_t end)
{
	return sum_with_extensions<u16s>(first, end);
}
