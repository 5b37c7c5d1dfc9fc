// Making the time-parallel settle's plan (wave_plan.hpp).
#pragma once

#include "kernel_state.hpp"

namespace kelmora::kernel {

// Fills d.waves: a plan when the design fits the method, else only the
// reason it does not. Needs the kernel's checks (needs_check) made first.
void build_wave_plan(Design& d);

}  // namespace kelmora::kernel
