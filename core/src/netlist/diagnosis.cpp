/*
 * Builds the notes and hints attached to load errors. sniff_text guesses a text's kind from its
 * first 4096 bytes, misplaced_file_hint turns that kind into a hint about swapped or unsynthesized
 * inputs, and missing_top_notes explains which top was sought and what the netlist and order file
 * hold. undefined_bit_note and order_coverage_text describe x/z constants and an order file that
 * misses cells. The helpers here phrase module lists through quoted_list, and kReadBack is the
 * shared advice for rewriting the order file; every function only reads its arguments and returns
 * text.
 */
#include "kelmora/netlist/diagnosis.hpp"

#include <algorithm>

#include "kelmora/fmt.hpp"

namespace kelmora {

namespace {

// Only this prefix is sniffed, so classifying a huge netlist costs no more than a small one; a
// sign that first appears beyond it is not seen.
constexpr std::size_t kSniffBytes = 4096;
// Starts with a lowercase "write"; order_coverage_text drops that first letter and prints "W" in
// its place to open a new sentence.
constexpr std::string_view kReadBack =
    "write the order file from this netlist read back (`read_json TOP.json; hierarchy -top TOP; "
    "tee -q -o TOP.torder torder`), as flows/synth does";

// Strips ASCII white space from both ends; an empty or all-space view gives an empty view.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// Keywords given with a trailing space match only whole words, so "input " does not match a line
// "inputs".
bool starts_with_any(std::string_view line, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return line.starts_with(w); });
}

// The first module of the netlist marked top, as flatten_netlist picks it.
const std::string* marked_top(const Netlist& netlist) {
    for (const auto& [name, module] : netlist.modules)
        if (marks_top(module)) return &name;
    return nullptr;
}

// Names come in the netlist's map order, unsorted; with one module the count is left out of the
// sentence.
std::string modules_note(const Netlist& netlist) {
    std::vector<std::string_view> names;
    for (const auto& [name, module] : netlist.modules) names.push_back(name);
    if (names.empty()) return "the netlist has no module";
    if (names.size() == 1) return fmt("the netlist has one module, {}", quoted_list(names));
    return fmt("the netlist has {} modules: {}", names.size(), quoted_list(names));
}

std::vector<std::string_view> order_modules(const ModuleCellOrder& order) {
    std::vector<std::string_view> names;
    for (const auto& [name, cells] : order) names.push_back(name);
    // Sorted by name so the note reads the same whatever order the map yields.
    std::sort(names.begin(), names.end());
    return names;
}

// top is null when no module was requested or marked, and only the file's lists are described;
// otherwise it may be a requested name the netlist lacks, and the note still says whether the file
// lists it. Example: top `cpu`, a file listing `alu` and `cpu` with 12 cells under `cpu`, gives
// "the order file has a list for `cpu` (12 cells); it lists the modules `alu` and `cpu`".
std::string order_note(const ModuleCellOrder& order, const std::string* top) {
    const std::vector<std::string_view> names = order_modules(order);
    const std::string lists =
        names.empty() ? std::string("lists no module (no line `module NAME`)")
                      : fmt("lists {} {}", names.size() == 1 ? "the module" : "the modules", quoted_list(names));
    if (top == nullptr) return "the order file " + lists;
    const auto it = order.find(*top);
    if (it == order.end()) return fmt("the order file has no list for `{}`; it {}", *top, lists);
    return fmt("the order file has a list for `{}` ({} cells); it {}", *top, it->second.size(), lists);
}

// Modules of the netlist that the order file lists: the likely tops.
std::vector<std::string_view> listed_modules(const Netlist& netlist, const ModuleCellOrder& order) {
    std::vector<std::string_view> out;
    for (const auto& [name, module] : netlist.modules)
        if (order.contains(name)) out.push_back(name);
    return out;
}

// The result is appended straight after a hint's clause, so it starts with a space, or is empty
// when the file lists no module of the netlist.
std::string candidates_text(const std::vector<std::string_view>& candidates) {
    if (candidates.empty()) return {};
    if (candidates.size() == 1) return fmt(" (top_module=\"{}\", which the order file lists too?)", candidates[0]);
    return fmt(" (the order file lists {} of them: {})", candidates.size(), quoted_list(candidates));
}

}  // namespace

// Puts at most shown names in backticks, with ", " between them and " and " only before the very
// last name of the whole list; when names are cut off, " and N more" follows instead. Example:
// names a, b, c, d with shown 2 give "`a`, `b` and 2 more"; no names give an empty string.
std::string quoted_list(const std::vector<std::string_view>& names, std::size_t shown) {
    std::string out;
    const std::size_t n = std::min(names.size(), shown);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += (i + 1 == names.size()) ? " and " : ", ";
        out += fmt("`{}`", names[i]);
    }
    if (names.size() > n) out += fmt(" and {} more", names.size() - n);
    return out;
}

TextKind sniff_text(std::string_view text) {
    text = text.substr(0, kSniffBytes);
    // Without this a byte-order mark would hide the opening brace from the JSON test below.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::string_view head = trim(text);
    if (head.starts_with("{") || head.starts_with("[")) return TextKind::Json;
    bool module_line = false, cell_line = false, verilog = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Checked on every line before anything else, so this marker decides even in a text that
        // also has Verilog lines.
        if (line.find("Executing TORDER") != std::string_view::npos) return TextKind::OrderFile;
        if (line.starts_with("module ")) {
            // Verilog's module header has its port list or a semicolon.
            if (line.find_first_of("(;#") != std::string_view::npos) verilog = true;
            module_line = true;
        } else if (line.starts_with("cell ")) {
            cell_line = true;
        } else if (starts_with_any(line, {"endmodule", "`timescale", "`define", "`include", "input ", "output ",
                                          "wire ", "reg ", "assign ", "always"})) {
            verilog = true;
        }
    }
    // Verilog outranks the order-file test because a Verilog module header also sets module_line;
    // an order file needs both a module line and a cell line.
    if (verilog) return TextKind::Verilog;
    if (module_line && cell_line) return TextKind::OrderFile;
    return TextKind::Other;
}

// as_netlist tells which input the text was read as: as the netlist, an order file or Verilog is
// misplaced; as the order file, JSON or Verilog is. Every other pairing gives no hint.
std::optional<std::string> misplaced_file_hint(TextKind kind, bool as_netlist) {
    if (as_netlist) {
        if (kind == TextKind::OrderFile)
            return "hint: this looks like an order file (the output of torder), not a JSON netlist: are netlist_path "
                   "and torder_path swapped?";
        if (kind == TextKind::Verilog)
            return "hint: this looks like Verilog source, not a JSON netlist: synthesize it first; `flows/synth STYLE "
                   "TOP OUTDIR FILE.v` writes OUTDIR/TOP.json and OUTDIR/TOP.torder";
        return std::nullopt;
    }
    if (kind == TextKind::Json)
        return "hint: the order file holds JSON, a netlist perhaps: are netlist_path and torder_path swapped, or "
               "is the netlist given twice?";
    if (kind == TextKind::Verilog)
        return "hint: the order file looks like Verilog source; it should be the output of Yosys' torder, which "
               "flows/synth writes as OUTDIR/TOP.torder";
    return std::nullopt;
}

// A requested name wins, so the top attribute is not consulted then. Three cases choose the first
// note and the hint: a requested name the netlist lacks, no top at all, or a top that exists
// (requested, or marked and so always present), where the hint blames the order file instead.
std::vector<std::string> missing_top_notes(const Netlist& netlist, const std::optional<std::string>& requested,
                                           const ModuleCellOrder& order) {
    std::vector<std::string> notes;
    const std::string* marked = requested ? nullptr : marked_top(netlist);
    const std::string* top = requested ? &*requested : marked;
    const bool found = top != nullptr && netlist.modules.contains(*top);
    const std::vector<std::string_view> candidates = listed_modules(netlist, order);
    if (requested && !found) {
        notes.push_back(
            fmt("looked for the module `{}` given as top_module; the netlist has none of that name", *requested));
    } else if (requested) {
        notes.push_back(fmt("looked for the module `{}` given as top_module", *requested));
    } else if (marked != nullptr) {
        notes.push_back(fmt("looked for the module marked top (attribute `top`): `{}`", *marked));
    } else {
        notes.push_back("looked for the module marked top (attribute `top`), and the netlist marks none");
    }
    notes.push_back(modules_note(netlist));
    notes.push_back(order_note(order, top));
    if (requested && !found) {
        notes.push_back(
            "hint: top_module names a module of the netlist (as `hierarchy -top` does), not an "
            "instance or a file" +
            candidates_text(candidates));
    } else if (top == nullptr) {
        notes.push_back(
            "hint: a netlist written without `hierarchy -top TOP` marks no module as top: give "
            "top_module" +
            candidates_text(candidates) + ", or synthesize with flows/synth, which marks it");
    } else {
        notes.push_back(
            fmt("hint: an order file from another design, or one written before the netlist was? torder "
                "must see the cell names as written: {}",
                kReadBack));
    }
    return notes;
}

// Expects at least one x or z constant in bits: with none, i ends at bits.size() and the text
// calls that index an x constant.
std::string undefined_bit_note(const std::vector<BitVal>& bits, std::string_view where) {
    std::size_t i = 0;
    while (i < bits.size() &&
           !(bits[i].is_const && (bits[i].const_bit() == ConstBit::X || bits[i].const_bit() == ConstBit::Z)))
        ++i;
    // The bound test keeps the z check from reading past the end when no such bit was found.
    const bool z = i < bits.size() && bits[i].const_bit() == ConstBit::Z;
    return fmt(
        "bit {} of {} is {}: kelmora is two-valued; `setundef -zero` (after `proc`), or flows/synth, which "
        "runs it, ties such bits to 0",
        i, where, z ? "a \"z\" constant (a tristate or undriven bit)" : "an \"x\" constant");
}

// No text when the module has no cells, or when some cells are listed and every listed name
// matched a cell. Otherwise one of two texts: none listed, where all cells keep the netlist's
// order, or some listed, where the unlisted follow. Example: 10 cells, 7 listed, 2 other names
// give "lists 7 of the 10 cells of module `top`, and 2 names it lists are no cell of it: ...".
std::optional<std::string> order_coverage_text(const OrderCoverage& c, std::string_view top) {
    if (c.cells == 0 || (c.listed != 0 && c.other_names == 0)) return std::nullopt;
    const std::string others = c.other_names == 0 ? std::string("its list for the module is empty")
                                                  : fmt("{} {} no cell of it", c.other_names,
                                                        c.other_names == 1 ? "name it lists is" : "names it lists are");
    if (c.listed == 0)
        return fmt(
            "lists none of the {} cells of module `{}` ({}): the cells are evaluated in the netlist's "
            "order. An order file of another design, or of an older netlist? W{}",
            c.cells, top, others, kReadBack.substr(1));
    return fmt(
        "lists {} of the {} cells of module `{}`, and {}: the unlisted cells are evaluated last, in the "
        "netlist's order. An order file of an older netlist? W{}",
        c.listed, c.cells, top, others, kReadBack.substr(1));
}

}  // namespace kelmora
