// The class HardwareDesign: its method table and its constructor's argument
// conversion (the construction itself is in design_construction.cpp).
#include <cstddef>

#include "construction.hpp"
#include "method_descriptor.hpp"
#include "module_texts.hpp"

namespace kelmora::py {

namespace {

// Raises the cast error, then wraps it with the argument's name; always returns nullptr.
PyObject* wrap_cast_error(PyObject* o, const char* expected, const char* argname) {
    raise_cast_error(o, expected);
    wrap_arg_error(argname);
    return nullptr;
}

// Each entry needs a text key and a PortConfig value and keeps a reference to that value plus a
// SharedBorrow of its borrow flag for as long as the entry lives. Entries are appended in dict
// order; a failure returns false with the exception set and may leave earlier entries in out.
bool convert_config(PyObject* o, std::vector<ConfigEntry>& out) {
    if (!PyDict_Check(o)) {
        wrap_cast_error(o, "dict", "config");
        return false;
    }
    PyTypeObject* pc_type = port_config_type();
    if (pc_type == nullptr) return false;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(o, &pos, &key, &value)) {
        auto name = convert_text(key, "config");
        if (!name) return false;
        if (!PyObject_TypeCheck(value, pc_type)) {
            wrap_cast_error(value, "PortConfig", "config");
            return false;
        }
        auto* pc = reinterpret_cast<PortConfigObject*>(value);
        SharedBorrow borrow(pc->borrow);
        // A PortConfig whose borrow is refused stops the conversion with that exception set.
        if (!borrow.ok()) return false;
        out.push_back(ConfigEntry{std::move(*name), Ref::borrow(value), std::move(borrow)});
    }
    return true;
}

// An absent argument or None leaves out empty and succeeds; otherwise out holds the text, or stays
// empty with the exception set.
bool convert_optional_text(PyObject* o, const char* argname, std::optional<std::string>& out) {
    if (o == nullptr || o == Py_None) return true;
    out = convert_text(o, argname);
    return out.has_value();
}

// An entry is a 2-tuple (target_type, renames). renames None leaves port_renames unset; a dict
// maps each pin name to its new name.
std::optional<CellMapping> convert_cell_mapping_entry(PyObject* value) {
    if (!PyTuple_Check(value)) {
        wrap_cast_error(value, "tuple", "cell_mapping");
        return std::nullopt;
    }
    const Py_ssize_t len = PyTuple_GET_SIZE(value);
    if (len != 2) {
        // A 3-tuple, for instance, reads "expected tuple of length 2, but got tuple of length 3".
        PyErr_Format(PyExc_ValueError, "expected tuple of length 2, but got tuple of length %zd", len);
        return std::nullopt;
    }
    CellMapping mapping;
    auto target = convert_text(PyTuple_GET_ITEM(value, 0), "cell_mapping");
    if (!target) return std::nullopt;
    mapping.target_type = std::move(*target);
    PyObject* renames = PyTuple_GET_ITEM(value, 1);
    if (renames != Py_None) {
        if (!PyDict_Check(renames)) {
            wrap_cast_error(renames, "dict", "cell_mapping");
            return std::nullopt;
        }
        auto& map = mapping.port_renames.emplace();
        PyObject* k = nullptr;
        PyObject* v = nullptr;
        Py_ssize_t pos = 0;
        while (PyDict_Next(renames, &pos, &k, &v)) {
            auto from = convert_text(k, "cell_mapping");
            if (!from) return std::nullopt;
            auto to = convert_text(v, "cell_mapping");
            if (!to) return std::nullopt;
            // Should two keys convert to the same text, the later one wins.
            map.insert_or_assign(std::move(*from), std::move(*to));
        }
    }
    return mapping;
}

// out is set only after every entry has converted, so a failure leaves it unchanged.
bool convert_cell_mapping(PyObject* o, std::optional<CellMappingMap>& out) {
    if (o == nullptr || o == Py_None) return true;
    if (!PyDict_Check(o)) {
        wrap_cast_error(o, "dict", "cell_mapping");
        return false;
    }
    CellMappingMap map;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(o, &pos, &key, &value)) {
        auto name = convert_text(key, "cell_mapping");
        if (!name) return false;
        auto mapping = convert_cell_mapping_entry(value);
        if (!mapping) return false;
        map.insert_or_assign(std::move(*name), std::move(*mapping));
    }
    out = std::move(map);
    return true;
}

// Matches six names positionally or by keyword, then converts each argument in order and returns
// at the first failure, so that argument is the one reported.
PyObject* hardware_design_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guard([&]() -> PyObject* {
        static const char* const kNames[] = {"netlist_path",        "torder_path", "config",
                                             "hierarchy_separator", "top_module",  "cell_mapping"};
        Matched<6> a;
        // The first three names are the ones the signature gives no default.
        if (!match_args("HardwareDesign.__new__()", args, kwargs, kNames, 3, a.ref)) return nullptr;
        // Before anything is borrowed: the collection may run finalizers.
        collect_if_designs_pile_up();

        ConstructArgs c;
        auto netlist_path = convert_path(a[0], "netlist_path");
        if (!netlist_path) return nullptr;
        c.netlist_path = std::move(*netlist_path);
        auto torder_path = convert_path(a[1], "torder_path");
        if (!torder_path) return nullptr;
        c.torder_path = std::move(*torder_path);
        if (!convert_config(a[2], c.config)) return nullptr;
        if (!convert_optional_text(a[3], "hierarchy_separator", c.hierarchy_separator)) return nullptr;
        if (!convert_optional_text(a[4], "top_module", c.top_module)) return nullptr;
        if (!convert_cell_mapping(a[5], c.cell_mapping)) return nullptr;
        return build_design(type, c);
    });
}

// Casting through a plain void function pointer type stores a METH_KEYWORDS function in the
// PyCFunction slot without a direct cast between incompatible function types.
PyCFunction with_keywords(PyCFunctionWithKeywords f) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

PyMethodDef kMethods[] = {
    {"reset", hd_reset, METH_NOARGS, "reset($self)\n--\n\n" KELMORA_DOC_HardwareDesign_reset},
    {"eval", hd_eval, METH_NOARGS, "eval($self)\n--\n\n" KELMORA_DOC_HardwareDesign_eval},
    {"eval_clocked", with_keywords(hd_eval_clocked), METH_VARARGS | METH_KEYWORDS,
     "eval_clocked($self, cycles=None)\n--\n\n" KELMORA_DOC_HardwareDesign_eval_clocked},
    {"eval_reset_clocked", with_keywords(hd_eval_reset_clocked), METH_VARARGS | METH_KEYWORDS,
     "eval_reset_clocked($self, cycles=None)\n--\n\n" KELMORA_DOC_HardwareDesign_eval_reset_clocked},
    {"stick_signal", with_keywords(hd_stick_signal), METH_VARARGS | METH_KEYWORDS,
     "stick_signal($self, net, val)\n--\n\n" KELMORA_DOC_HardwareDesign_stick_signal},
    {"unstick_signal", with_keywords(hd_unstick_signal), METH_VARARGS | METH_KEYWORDS,
     "unstick_signal($self, net)\n--\n\n" KELMORA_DOC_HardwareDesign_unstick_signal},
    {"is_port_input", with_keywords(hd_is_port_input), METH_VARARGS | METH_KEYWORDS,
     "is_port_input($self, name)\n--\n\n" KELMORA_DOC_HardwareDesign_is_port_input},
    {"toggle_count", with_keywords(hd_toggle_count), METH_VARARGS | METH_KEYWORDS,
     "toggle_count($self, category=\"total\", by_net=True)\n--\n\n" KELMORA_DOC_HardwareDesign_toggle_count},
    {"netlist", hd_netlist, METH_NOARGS, "netlist($self)\n--\n\n" KELMORA_DOC_HardwareDesign_netlist},
    {"netlist_graph", hd_netlist_graph, METH_NOARGS,
     "netlist_graph($self)\n--\n\n" KELMORA_DOC_HardwareDesign_netlist_graph},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kGetSet[] = {
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// These two members are how a type made from a spec declares where its instances keep their
// __dict__ and weak reference list.
PyMemberDef kMembers[] = {
    {"__dictoffset__", Py_T_PYSSIZET, static_cast<Py_ssize_t>(offsetof(HardwareDesignObject, dict)), Py_READONLY,
     nullptr},
    {"__weaklistoffset__", Py_T_PYSSIZET, static_cast<Py_ssize_t>(offsetof(HardwareDesignObject, weakreflist)),
     Py_READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyTypeObject* make_type() {
    PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>("HardwareDesign(netlist_path, torder_path, config, hierarchy_separator=None, "
                                      "top_module=None, cell_mapping=None)\n--\n\n" KELMORA_DOC_HardwareDesign)},
        {Py_tp_new, reinterpret_cast<void*>(hardware_design_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(hardware_design_dealloc)},
        {Py_tp_traverse, reinterpret_cast<void*>(hardware_design_traverse)},
        {Py_tp_clear, reinterpret_cast<void*>(hardware_design_clear)},
        {Py_tp_getset, kGetSet},
        {Py_tp_members, kMembers},
        {0, nullptr},
    };
    // Mutable only until the methods are in place.
    PyType_Spec spec{"builtins.HardwareDesign", static_cast<int>(sizeof(HardwareDesignObject)), 0,
                     Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC, slots};
    Ref type(PyType_FromSpec(&spec));
    if (!type) return nullptr;
    auto* t = reinterpret_cast<PyTypeObject*>(type.get());
    // Methods are attached one by one through new_method_descriptor, which needs the type still
    // mutable for PyObject_SetAttrString; any failure drops the new type.
    for (PyMethodDef* def = kMethods; def->ml_name != nullptr; ++def) {
        Ref descr(new_method_descriptor(t, def));
        if (!descr || PyObject_SetAttrString(type.get(), def->ml_name, descr.get()) < 0) return nullptr;
    }
    // The type becomes immutable only after the methods are set; PyType_Modified then invalidates
    // cached attribute lookups.
    t->tp_flags |= Py_TPFLAGS_IMMUTABLETYPE;
    PyType_Modified(t);
    return reinterpret_cast<PyTypeObject*>(type.release());
}

}  // namespace

PyTypeObject* hardware_design_type() {
    // Built on first call and cached; a failed build leaves it null so a later call tries again.
    static PyTypeObject* type = nullptr;
    if (type == nullptr) type = make_type();
    return type;
}

}  // namespace kelmora::py
