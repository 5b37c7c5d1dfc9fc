// Checks of a port configuration against the design it configures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "construction.hpp"

namespace kelmora::py {

// A UserWarning for each config key that names no port, with the closest
// port name (one config may serve several variants of a design, so this is
// no error). False with the exception set when a warning raised.
bool warn_unknown_config(const std::vector<ConfigEntry>& config, const PortMap& ports);

// Records `name` as the port with this role ("clock", "reset"); a second
// port for it is a ValueError naming both. False with the exception set.
bool take_role(std::optional<std::string>& holder, const std::string& name, std::string_view role);

// The message of the ValueError for an element type (by its `dtype.str`)
// narrower than the elements of a port of `rows` elements of `cols` bits,
// naming a config that works; none when it fits (or is no type port access
// converts).
std::optional<std::string> element_fit_error(std::string_view port, std::uint64_t rows, std::uint64_t cols,
                                             std::string_view dtype_text);

// The element type of a configured port's new array: one that port access
// converts, wide enough for its elements. False with a ValueError set.
bool check_element_type(std::string_view port, std::uint64_t rows, std::uint64_t cols, PyObject* array);

}  // namespace kelmora::py
