// The notes of the errors that an evaluation of a built design raises: what
// the design lacks, and where to look.
#pragma once

#include "objects.hpp"

namespace kelmora::py {

// Adds them to the pending exception raised for `e`.
void add_evaluation_notes(const Design& d, const DesignError& e);

}  // namespace kelmora::py
