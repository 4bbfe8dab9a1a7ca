// The loops of floors.s, which bench/floors.py makes of the kernels' own loops: each kernel's
// floor, named after it, and each kind of vector instruction of it alone, named KERNEL/KIND.
#ifndef FLOORS_H
#define FLOORS_H

#include <cstdint>

struct floor_loop {
	const char *name;
	void (*run)(std::uintptr_t turns);
	std::uintptr_t per_turn;  // integers a turn, or the instruction's copies
	std::uintptr_t needs_avx; // written in VEX or EVEX form
};
extern "C" const floor_loop floors[];
extern "C" const std::uintptr_t floor_count;

#endif
