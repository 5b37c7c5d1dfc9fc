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

// KELMORA_MEMORY_LIMIT, a number of bytes that caps the memory construction
// plans with (file reads, the net store): for tests, and for sharing a
// machine. None when unset, the error text when it is no such number.
// Reads the environment: call it with the interpreter lock held.
std::expected<std::optional<std::uint64_t>, std::string> memory_setting();
// Makes capped_available_memory() on this thread honour the setting.
void set_memory_cap(std::optional<std::uint64_t> cap);
// available_memory_bytes() (kelmora/load/host_memory.hpp), capped by the
// setting last given to set_memory_cap on this thread.
std::uint64_t capped_available_memory();

}  // namespace kelmora::py
