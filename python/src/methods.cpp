// The simulation methods of HardwareDesign. Each runs: argument matching,
// receiver check, borrow, argument conversion, the kernel operation,
// release of the borrow (the guards release it on every path).
#include <optional>
#include <string>
#include <variant>

#include "kelmora/netlist/hier_name.hpp"
#include "objects.hpp"
#include "pyref.hpp"

namespace kelmora::py {

namespace {

PyObject* none() { Py_RETURN_NONE; }

PyObject* finish(const Result<void>& r) { return r ? none() : raise_design_error(r.error()); }

// `cycles`: None (or left out) is one cycle.
bool convert_cycles(PyObject* o, std::optional<std::uint32_t>& out) {
    out.reset();
    if (o == nullptr || o == Py_None) return true;
    const auto v = convert_u32(o, "cycles");
    if (!v) return false;
    out = *v;
    return true;
}

using ClockedDriver = Result<void> (*)(Design&, std::optional<std::uint32_t>, const CancelHook&);

PyObject* run_clocked(const char* full_name, ClockedDriver driver, PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kParams[] = {"cycles"};
    PyObject* given[1];
    if (!match_args(full_name, args, kwargs, kParams, 0, given)) return nullptr;
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    ExclusiveBorrow borrow(hd->borrow);
    if (!borrow.ok()) return nullptr;
    std::optional<std::uint32_t> cycles;
    if (!convert_cycles(given[0], cycles)) return nullptr;
    return guard([&]() -> PyObject* { return finish(driver(*hd->design, cycles, python_cancel_hook())); });
}

std::optional<ToggleCategory> parse_category(const std::string& text) {
    if (text == "rising") return ToggleCategory::Rising;
    if (text == "falling") return ToggleCategory::Falling;
    if (text == "total") return ToggleCategory::Total;
    return std::nullopt;
}

Ref text_of(const std::string& s) {
    return Ref(PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape"));
}

// Scope path -> {leaf -> count}, or scope path -> the scope's total.
PyObject* toggles_to_dict(const GroupedToggles& groups, bool by_net) {
    Ref result(PyDict_New());
    if (!result) return nullptr;
    for (const auto& [scope, leaves] : groups) {
        Ref key = text_of(join_scope(scope));
        if (!key) return nullptr;
        Ref value;
        if (by_net) {
            value = Ref(PyDict_New());
            if (!value) return nullptr;
            for (const auto& [leaf, count] : leaves) {
                Ref leaf_key = text_of(leaf);
                Ref n(PyLong_FromUnsignedLongLong(count));
                if (!leaf_key || !n || PyDict_SetItem(value.get(), leaf_key.get(), n.get()) < 0) return nullptr;
            }
        } else {
            std::uint64_t total = 0;
            for (const auto& entry : leaves) total += entry.second;  // modulo 2^64
            value = Ref(PyLong_FromUnsignedLongLong(total));
            if (!value) return nullptr;
        }
        if (PyDict_SetItem(result.get(), key.get(), value.get()) < 0) return nullptr;
    }
    return result.release();
}

}  // namespace

PyObject* hd_reset(PyObject* self, PyObject*) {
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    ExclusiveBorrow borrow(hd->borrow);
    if (!borrow.ok()) return nullptr;
    return guard([&]() -> PyObject* {
        reset_design(*hd->design);
        return none();
    });
}

PyObject* hd_eval(PyObject* self, PyObject*) {
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    ExclusiveBorrow borrow(hd->borrow);
    if (!borrow.ok()) return nullptr;
    return guard([&]() -> PyObject* { return finish(settle(*hd->design, python_cancel_hook())); });
}

PyObject* hd_eval_clocked(PyObject* self, PyObject* args, PyObject* kwargs) {
    return run_clocked("HardwareDesign.eval_clocked()", eval_clocked, self, args, kwargs);
}

PyObject* hd_eval_reset_clocked(PyObject* self, PyObject* args, PyObject* kwargs) {
    return run_clocked("HardwareDesign.eval_reset_clocked()", eval_reset_clocked, self, args, kwargs);
}

PyObject* hd_stick_signal(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kParams[] = {"net", "val"};
    PyObject* given[2];
    if (!match_args("HardwareDesign.stick_signal()", args, kwargs, kParams, 2, given)) return nullptr;
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    ExclusiveBorrow borrow(hd->borrow);
    if (!borrow.ok()) return nullptr;
    const auto net = convert_u64(given[0], "net");
    if (!net) return nullptr;
    const auto val = convert_u8(given[1], "val");
    if (!val) return nullptr;
    return guard([&]() -> PyObject* {
        const auto r = stick_signal(*hd->design, *net, *val);
        if (r) return none();
        if (const auto* bit = std::get_if<BitError>(&r.error())) return raise_bit_error(*bit);
        return raise_design_error(std::get<DesignError>(r.error()));
    });
}

PyObject* hd_unstick_signal(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kParams[] = {"net"};
    PyObject* given[1];
    if (!match_args("HardwareDesign.unstick_signal()", args, kwargs, kParams, 1, given)) return nullptr;
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    ExclusiveBorrow borrow(hd->borrow);
    if (!borrow.ok()) return nullptr;
    const auto net = convert_u64(given[0], "net");
    if (!net) return nullptr;
    return guard([&]() -> PyObject* { return finish(unstick_signal(*hd->design, *net)); });
}

PyObject* hd_is_port_input(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kParams[] = {"name"};
    PyObject* given[1];
    if (!match_args("HardwareDesign.is_port_input()", args, kwargs, kParams, 1, given)) return nullptr;
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    SharedBorrow borrow(hd->borrow);
    if (!borrow.ok()) return nullptr;
    const auto name = convert_text(given[0], "name");
    if (!name) return nullptr;
    return guard([&]() -> PyObject* {
        const auto output = port_is_output(*hd->design, *name);
        if (!output) return raise_design_error(output.error());
        return PyBool_FromLong(*output ? 0 : 1);
    });
}

PyObject* hd_toggle_count(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kParams[] = {"category", "by_net"};
    PyObject* given[2];
    if (!match_args("HardwareDesign.toggle_count()", args, kwargs, kParams, 0, given)) return nullptr;
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    SharedBorrow borrow(hd->borrow);
    if (!borrow.ok()) return nullptr;
    std::string category = "total";
    if (given[0] != nullptr) {
        auto text = convert_text(given[0], "category");
        if (!text) return nullptr;
        category = std::move(*text);
    }
    bool by_net = true;
    if (given[1] != nullptr) {
        const auto flag = convert_flag(given[1], "by_net");
        if (!flag) return nullptr;
        by_net = *flag;
    }
    return guard([&]() -> PyObject* {
        const auto cat = parse_category(category);
        if (!cat) {
            // The text exactly as passed, even where it is no valid UTF-8.
            return PyErr_Format(PyExc_ValueError, "Invalid toggle category `%U`", given[0]);
        }
        return toggles_to_dict(group_toggles(*hd->design, *cat), by_net);
    });
}

}  // namespace kelmora::py
