/*
 * Builds one note for a DesignError raised while evaluating a built design and attaches it to the
 * pending exception through add_notes. A missing clock or reset gets a suggested config entry that
 * names a likely port; a design that never settles gets an explanation of oscillating
 * combinational loops; a missing net gets the range of valid ids; a missing port gets the closest
 * port name, when closest_name finds one. Every other kind returns without adding a note.
 */
#include "evaluation_notes.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "closest_name.hpp"
#include "kelmora/fmt.hpp"
#include "kelmora/netlist/diagnosis.hpp"

namespace kelmora::py {

namespace {

// The config entry that would configure the missing role, and the one-bit
// input ports there are to choose from.
std::string missing_role_note(const Design& d, DesignError::Kind kind) {
    const bool clock = kind == DesignError::Kind::MissingClock;
    const std::string_view role = clock ? "clock" : "reset";
    std::vector<std::string_view> candidates;
    // The port whose single net is the other role's net is left out of the candidates, so the
    // example never suggests giving the reset port the clock role as well.
    const std::optional<NetRef>& other = clock ? d.reset_net : d.clock_net;
    bool taken = false;  // a port that has the other role
    for (const auto& [name, info] : d.port_map) {
        // Only one-bit inputs qualify: outputs and any port with rows * cols other than 1 are
        // skipped.
        if (info.is_output || info.rows * info.cols != 1) continue;
        const auto ids = port_nets(d, name);
        // taken only changes the wording when no candidate remains, e.g. a design whose sole
        // one-bit input is the reset reads "no other one-bit input port".
        if (other && ids && ids->size() == 1 && (*ids)[0] == other->id) {
            taken = true;
            continue;
        }
        candidates.push_back(name);
    }
    // Sorting puts the listed ports in name order and makes the example the first keyword match by
    // name.
    std::sort(candidates.begin(), candidates.end());
    // The example names the port a reader most likely means.
    const auto keyword = [&](std::string_view name) {
        return clock ? name.find("clk") != std::string_view::npos || name.find("clock") != std::string_view::npos
                     : name.find("rst") != std::string_view::npos || name.find("reset") != std::string_view::npos;
    };
    const auto it = std::find_if(candidates.begin(), candidates.end(), keyword);
    // With candidates {"a", "sys_clk"} the example is "sys_clk"; with no name containing a keyword
    // it falls back to the literal "clk" or "rst", whether or not such a port exists.
    const std::string_view example = it != candidates.end() ? *it : (clock ? "clk" : "rst");
    const std::string choice = !candidates.empty() ? fmt("its one-bit input ports: {}", quoted_list(candidates))
                               : taken             ? std::string("the top module has no other one-bit input port")
                                                   : std::string("the top module has no one-bit input port");
    return fmt(
        "the design was built without a {}: config={\"{}\": PortConfig({}=True, polarity=1)} makes the "
        "port `{}` the {}, active high ({})",
        role, example, role, example, role, choice);
}

}  // namespace

void add_evaluation_notes(const Design& d, const DesignError& e) {
    std::string note;
    switch (e.kind) {
        case DesignError::Kind::MissingClock:
        case DesignError::Kind::MissingReset: note = missing_role_note(d, e.kind); break;
        case DesignError::Kind::NotSettled:
            note =
                "nets were still changing: a combinational loop (a path from a cell's output back to its own "
                "input with no flip-flop on it) that oscillates, such as a ring of an odd number of inverters, "
                "never settles; Yosys' `check` names such loops, and flows/synth refuses a netlist with one";
            break;
        case DesignError::Kind::MissingNet:
            // With net_count 12 this reads "the design's nets are 0 to 11".
            note = fmt("the design's nets are 0 to {}, the bit numbers of the netlist's JSON", d.signals.net_count - 1);
            break;
        case DesignError::Kind::MissingPort: {
            std::vector<std::string_view> ports;
            for (const auto& [name, info] : d.port_map) ports.push_back(name);
            const auto closest = closest_name(e.text, ports);
            // No close enough name: the exception keeps no added note.
            if (!closest) return;
            note = fmt("the closest port name is `{}`", *closest);
            break;
        }
        default: return;
    }
    const std::string notes[] = {std::move(note)};
    add_notes(notes);
}

}  // namespace kelmora::py
