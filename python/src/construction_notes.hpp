// The notes and warnings of construction that name the two files and the
// arguments they came from, for a reader who may have mixed them up.
#pragma once

#include <cstdint>
#include <string>

#include "construction.hpp"
#include "file_reading.hpp"

namespace kelmora::py {

enum class InputFile : std::uint8_t { Netlist, Order };

// The failed read of `which` raised as RuntimeError with the fixed text,
// and notes naming the file and its argument (and, for a missing file or a
// directory, what may be meant). Returns nullptr.
PyObject* raise_read_failure(const ConstructArgs& a, InputFile which, const ReadFailure& failure);

// A failed load raised with its notes, after a first one that names the
// file the error is about. Returns nullptr.
PyObject* raise_load_error(const ConstructArgs& a, DesignError e);

// The UserWarning for an order file whose list for the top module matches
// none of its cells, or names cells it lacks. False with the exception set
// when the warning raised.
bool warn_order_coverage(const ConstructArgs& a, const FlatNetlist& flat);

}  // namespace kelmora::py
