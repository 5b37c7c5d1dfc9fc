/*
 * Gives each port direction its lowercase name; a value outside the three enumerators falls back
 * to "input".
 */
#include "kelmora/netlist/netlist.hpp"

namespace kelmora {

std::string_view direction_name(PortDirection d) {
    switch (d) {
        case PortDirection::Input: return "input";
        case PortDirection::Output: return "output";
        case PortDirection::Inout: return "inout";
    }
    return "input";
}

}  // namespace kelmora
