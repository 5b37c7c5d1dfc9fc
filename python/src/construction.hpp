// The converted constructor arguments of HardwareDesign and the construction
// that turns them into a design object.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kelmora/cell/build_cells.hpp"
#include "objects.hpp"
#include "pyref.hpp"

namespace kelmora::py {

// One `config` entry; the PortConfig stays borrowed shared while it lives.
struct ConfigEntry {
    std::string name;
    Ref object;
    SharedBorrow borrow;
    PortConfigObject* config() const { return reinterpret_cast<PortConfigObject*>(object.get()); }
};

struct ConstructArgs {
    std::string netlist_path;
    std::string torder_path;
    std::vector<ConfigEntry> config;
    std::optional<std::string> hierarchy_separator;
    std::optional<std::string> top_module;
    std::optional<CellMappingMap> cell_mapping;
};

// The new HardwareDesign object (of class `type`), or nullptr with the
// exception set. Releases the config borrows before it returns.
PyObject* build_design(PyTypeObject* type, ConstructArgs& args);

// The file's whole contents, or the error text: "<strerror> (os error N)",
// or "file name contained an unexpected NUL byte". Reads stop at half of
// memory_limit_bytes() (kelmora/load/host_memory.hpp).
std::expected<std::string, std::string> read_whole_file(const std::string& path);

}  // namespace kelmora::py
