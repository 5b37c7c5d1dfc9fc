// The simulation methods of HardwareDesign. Each runs: argument matching,
// receiver check, the design's lock and borrow, argument conversion, the
// kernel operation, release of the borrow and the lock (the guards release
// them on every path). The evaluations release the interpreter lock while
// the kernel runs.
#include <optional>
#include <string>
#include <variant>

#include "design_lock.hpp"
#include "evaluation_notes.hpp"
#include "kelmora/netlist/hier_name.hpp"
#include "kernel_call.hpp"
#include "objects.hpp"
#include "pyref.hpp"

namespace kelmora::py {

namespace {

using Access = DesignAccess::Kind;

// Py_RETURN_NONE contains a return statement, so it is wrapped here to be usable as an expression.
PyObject* none() { Py_RETURN_NONE; }

// Turns a void kernel result into None or a pending exception. The evaluation notes are added
// after raise_design_error, once the exception is already set.
PyObject* finish(const Design& d, const Result<void>& r) {
    if (r) return none();
    raise_design_error(r.error());
    add_evaluation_notes(d, r.error());
    return nullptr;
}

// `cycles`: None (or left out) is one cycle.
bool convert_cycles(PyObject* o, std::optional<std::uint32_t>& out) {
    // Cleared first, so an absent or None argument always leaves out empty.
    out.reset();
    if (o == nullptr || o == Py_None) return true;
    const auto v = convert_u32(o, "cycles");
    if (!v) return false;
    out = *v;
    return true;
}

using ClockedDriver = Result<void> (*)(Design&, std::optional<std::uint32_t>, const CancelHook&);

// Shared by eval_clocked and eval_reset_clocked; full_name is the name their argument errors
// report. Arguments are matched before the receiver is checked, and cycles is converted only after
// exclusive access is held. run_kernel gives the lock back before finish runs, so finish raises
// with the interpreter lock held.
PyObject* run_clocked(const char* full_name, ClockedDriver driver, PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kParams[] = {"cycles"};
    Matched<1> given;
    if (!match_args(full_name, args, kwargs, kParams, 0, given.ref)) return nullptr;
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    DesignAccess access(hd, Access::Exclusive);
    if (!access.ok()) return nullptr;
    std::optional<std::uint32_t> cycles;
    if (!convert_cycles(given[0], cycles)) return nullptr;
    return guard([&]() -> PyObject* {
        return finish(access.design(),
                      run_kernel([&](const CancelHook& hook) { return driver(access.design(), cycles, hook); }));
    });
}

// Exact, case-sensitive match; any other text yields nullopt, which hd_toggle_count reports as a
// ValueError.
std::optional<ToggleCategory> parse_category(const std::string& text) {
    if (text == "rising") return ToggleCategory::Rising;
    if (text == "falling") return ToggleCategory::Falling;
    if (text == "total") return ToggleCategory::Total;
    return std::nullopt;
}

// surrogateescape turns bytes that are not valid UTF-8 into lone surrogates instead of failing. An
// empty Ref means decoding failed.
Ref text_of(const std::string& s) {
    return Ref(PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape"));
}

// Scope path -> {leaf -> count}, or scope path -> the scope's total.
PyObject* toggles_to_dict(const GroupedToggles& groups, bool by_net) {
    // On any failure the Refs free the partly built dicts, and nullptr is returned with the
    // exception set.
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
                // Evaluated left to right, so an earlier failed conversion stops before the dict
                // insert.
                if (!leaf_key || !n || PyDict_SetItem(value.get(), leaf_key.get(), n.get()) < 0) return nullptr;
            }
        } else {
            std::uint64_t total = 0;
            // For example, leaves {a: 3, b: 4} make the scope's value 7.
            for (const auto& entry : leaves) total += entry.second;  // modulo 2^64
            value = Ref(PyLong_FromUnsignedLongLong(total));
            if (!value) return nullptr;
        }
        if (PyDict_SetItem(result.get(), key.get(), value.get()) < 0) return nullptr;
    }
    return result.release();
}

}  // namespace

// Takes no arguments. reset_design is not run through run_kernel, so the interpreter lock stays
// held throughout.
PyObject* hd_reset(PyObject* self, PyObject*) {
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    DesignAccess access(hd, Access::Exclusive);
    if (!access.ok()) return nullptr;
    return guard([&]() -> PyObject* {
        reset_design(access.design());
        return none();
    });
}

// Settling runs under run_kernel, so the lock is released from the kernel's first poll on and
// re-taken before finish.
PyObject* hd_eval(PyObject* self, PyObject*) {
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    DesignAccess access(hd, Access::Exclusive);
    if (!access.ok()) return nullptr;
    return guard([&]() -> PyObject* {
        return finish(access.design(),
                      run_kernel([&](const CancelHook& hook) { return settle(access.design(), hook); }));
    });
}

PyObject* hd_eval_clocked(PyObject* self, PyObject* args, PyObject* kwargs) {
    return run_clocked("HardwareDesign.eval_clocked()", eval_clocked, self, args, kwargs);
}

PyObject* hd_eval_reset_clocked(PyObject* self, PyObject* args, PyObject* kwargs) {
    return run_clocked("HardwareDesign.eval_reset_clocked()", eval_reset_clocked, self, args, kwargs);
}

// Both parameters are positional-or-keyword. net must fit 64 bits and val 8 bits, or the
// conversions fail.
PyObject* hd_stick_signal(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kParams[] = {"net", "val"};
    Matched<2> given;
    if (!match_args("HardwareDesign.stick_signal()", args, kwargs, kParams, 2, given.ref)) return nullptr;
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    DesignAccess access(hd, Access::Exclusive);
    if (!access.ok()) return nullptr;
    const auto net = convert_u64(given[0], "net");
    if (!net) return nullptr;
    const auto val = convert_u8(given[1], "val");
    if (!val) return nullptr;
    return guard([&]() -> PyObject* {
        const auto r = stick_signal(access.design(), *net, *val);
        if (r) return none();
        // A BitError is raised on its own, without evaluation notes. Any other error is read as a
        // DesignError and gets the notes.
        if (const auto* bit = std::get_if<BitError>(&r.error())) return raise_bit_error(*bit);
        const auto& e = std::get<DesignError>(r.error());
        raise_design_error(e);
        add_evaluation_notes(access.design(), e);
        return nullptr;
    });
}

PyObject* hd_unstick_signal(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kParams[] = {"net"};
    Matched<1> given;
    if (!match_args("HardwareDesign.unstick_signal()", args, kwargs, kParams, 1, given.ref)) return nullptr;
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    DesignAccess access(hd, Access::Exclusive);
    if (!access.ok()) return nullptr;
    const auto net = convert_u64(given[0], "net");
    if (!net) return nullptr;
    return guard([&]() -> PyObject* { return finish(access.design(), unstick_signal(access.design(), *net)); });
}

// Shared access is enough, since nothing is written.
PyObject* hd_is_port_input(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kParams[] = {"name"};
    Matched<1> given;
    if (!match_args("HardwareDesign.is_port_input()", args, kwargs, kParams, 1, given.ref)) return nullptr;
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    DesignAccess access(hd, Access::Shared);
    if (!access.ok()) return nullptr;
    std::optional<std::string> name;
    if (!convert_name(given[0], "name", name)) return nullptr;
    // A name that converted to no text is reported as a missing port, quoting the object that was
    // passed.
    if (!name) return PyErr_Format(PyExc_RuntimeError, "Port `%U` doesn't exist", given[0]);
    return guard([&]() -> PyObject* {
        const auto output = port_is_output(access.design(), *name);
        if (!output) {
            raise_design_error(output.error());
            add_evaluation_notes(access.design(), output.error());
            return nullptr;
        }
        // The kernel answers "is output", so the result is inverted: an output port gives False.
        return PyBool_FromLong(*output ? 0 : 1);
    });
}

// Both parameters are optional and default to category "total" and by_net true.
PyObject* hd_toggle_count(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kParams[] = {"category", "by_net"};
    Matched<2> given;
    if (!match_args("HardwareDesign.toggle_count()", args, kwargs, kParams, 0, given.ref)) return nullptr;
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    DesignAccess access(hd, Access::Shared);
    if (!access.ok()) return nullptr;
    std::optional<std::string> category = "total";
    // Only a passed category is converted. The conversion may leave category empty, which then
    // falls into the invalid-category error below.
    if (given[0] != nullptr && !convert_name(given[0], "category", category)) return nullptr;
    bool by_net = true;
    if (given[1] != nullptr) {
        const auto flag = convert_flag(given[1], "by_net");
        if (!flag) return nullptr;
        by_net = *flag;
    }
    // Null both when there is no text and when the text names no category.
    const auto cat = category ? parse_category(*category) : std::nullopt;
    if (!cat) {
        // The text exactly as passed, even where it has no UTF-8 form.
        return PyErr_Format(PyExc_ValueError, "Invalid toggle category `%U`", given[0]);
    }
    return guard([&]() -> PyObject* {
        // The grouping is read under shared access, before the release below.
        const GroupedToggles groups = group_toggles(access.design(), *cat);
        access.release();  // the counts are copied; building the dict needs no design
        return toggles_to_dict(groups, by_net);
    });
}

}  // namespace kelmora::py
