// The closest of a few names to a mistyped one, for the messages and notes
// that suggest what was meant.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora::py {

// The name among `names` closest to `name` (edit distance, the first in
// name order among equals), or none when there are none.
std::optional<std::string> closest_name(std::string_view name, const std::vector<std::string_view>& names);

}  // namespace kelmora::py
