/*
 * Builds the explanation for a cell the simulator cannot handle by testing possible causes in a
 * fixed order. The order is: a type changed by cell_mapping, a blackbox module of the netlist, an
 * unflattened submodule, a type without the $ prefix, then the $mem, latch and flip-flop name
 * patterns, with a generic Yosys note last. The first matching case returns, so this order decides
 * which note wins when several would apply. Most notes end with the shared kFlows pointer.
 */
#include "unsupported_note.hpp"

#include "kelmora/fmt.hpp"

namespace kelmora {

namespace {

// True when any of the substrings occurs anywhere in s; an empty list gives false.
bool contains_any(std::string_view s, std::initializer_list<std::string_view> parts) {
    for (const std::string_view p : parts)
        if (s.find(p) != std::string_view::npos) return true;
    return false;
}

constexpr std::string_view kFlows =
    "flows/synth maps a design onto the cell types kelmora simulates (README, \"Synthesize with Yosys\")";

}  // namespace

std::string unsupported_cell_note(const FlatNetlist& flat, std::string_view cell, std::string_view source_type,
                                  std::string_view type) {
    const std::string where = fmt("the cell `{}` of the top module", cell);
    if (type != source_type)
        return fmt("{} is of type `{}`, which cell_mapping maps onto `{}`, a type kelmora does not simulate", where,
                   source_type, type);
    // A type equal to the top module's name is never looked up, so it is not reported as an
    // unflattened module.
    const Module* module = type != flat.top_name ? flat.parsed_netlist.modules.find(type) : nullptr;
    if (module != nullptr && module->attributes.contains("blackbox"))
        return fmt(
            "`{}` is a blackbox module of the netlist (a library cell, as `read_liberty -lib` or `read_verilog "
            "-lib` declare them), which {} instantiates and kelmora does not simulate: cell_mapping maps it onto "
            "a cell type kelmora simulates, or {}",
            type, where, kFlows);
    if (module != nullptr)
        return fmt(
            "`{}` is a module of the netlist, which {} instantiates: the netlist is not flattened; run "
            "`flatten` before `write_json`, as flows/synth does",
            type, where);
    if (!type.starts_with("$"))
        return fmt(
            "{} is of type `{}`, neither a cell type kelmora simulates nor a module of the netlist: "
            "cell_mapping={\"{}\": (\"$_AND_\", {\"I0\": \"A\", ...})} maps a type of your own onto one it "
            "simulates, or {}",
            where, type, type, kFlows);
    if (type.starts_with("$mem"))
        return fmt("{} is a memory: {}, memories as flip-flops and logic (`memory -nomap`, `memory_map`)", where,
                   kFlows);
    // Checked before the flip-flop patterns, so a type matching both gets the latch note; $sr and
    // $_SR_ count as latches here.
    if (contains_any(type, {"latch", "LATCH", "$sr", "$_SR_"}))
        return fmt(
            "{} is a latch, which kelmora does not simulate (flows/synth stops at one and names it): a "
            "combinational `always` block that assigns each of its outputs on every path makes none",
            where);
    if (contains_any(type, {"dff", "DFF", "$ff", "$_FF_"}))
        return fmt(
            "{} is a flip-flop of a type kelmora does not simulate: {}, flip-flops onto `$dff`, `$adffe` and "
            "`$aldff` (word) or `$_DFF_P_` and `$_SDFF_PP0_` (gate)",
            where, kFlows);
    return fmt("{} is a Yosys cell type kelmora does not simulate: {}", where, kFlows);
}

}  // namespace kelmora
