// The notes that errors and warnings about the two input files carry
// (DesignError::notes): what was looked for, what the files hold instead,
// and what would work. Texts for people, never matched by callers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelmora/netlist/flatten.hpp"

namespace kelmora {

// What the start of a file's text looks like.
enum class TextKind : std::uint8_t { Other, Json, OrderFile, Verilog };
// From the first few kilobytes of `text`.
TextKind sniff_text(std::string_view text);

// A hint ("hint: ...") for a file whose text looks like another kind of
// file than its role (`as_netlist`: the netlist file, else the order file)
// wants.
std::optional<std::string> misplaced_file_hint(TextKind kind, bool as_netlist);

// Why no top module was found: what was looked for (the top_module
// argument, or the module marked top), the netlist's modules, the order
// file's lists, and last a hint.
std::vector<std::string> missing_top_notes(const Netlist& netlist, const std::optional<std::string>& requested,
                                           const ModuleCellOrder& order);

// The note for the first "x" or "z" bit of `bits`, found in `where` (e.g.
// "the net `a`"): kelmora is two-valued, and what ties such bits to 0.
std::string undefined_bit_note(const std::vector<BitVal>& bits, std::string_view where);

// The text that follows "the order file ... " in a warning when the order
// file's list for the top module matches none of its cells, or names cells
// it lacks; none when it fits.
std::optional<std::string> order_coverage_text(const OrderCoverage& coverage, std::string_view top);

// `a`, `b`, `c` and `d`; past `shown` names "... and N more".
std::string quoted_list(const std::vector<std::string_view>& names, std::size_t shown = 5);

}  // namespace kelmora
