// Building a HardwareDesign from its two files and its port configuration,
// step by step; the first failure ends it and frees everything made so far.
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

#include "construction.hpp"
#include "construction_notes.hpp"
#include "file_reading.hpp"
#include "kelmora/fmt.hpp"
#include "kelmora/load/load_design.hpp"
#include "kelmora/threads_setting.hpp"
#include "kernel_call.hpp"
#include "port_checks.hpp"

namespace kelmora::py {

namespace {

PyObject* raise_text(PyObject* type, const std::string& text) {
    PyErr_SetString(type, text.c_str());
    return nullptr;
}

Ref py_text(std::string_view s) {
    return Ref(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

// The ports configured as clock and as reset so far.
struct RolePorts {
    std::optional<std::string> clock, reset;
};

// What port configuration has to tell beyond its errors, given to Python
// once the design and its Ports are no longer borrowed: the notes of the
// error that ended it, and the warnings of a configuration that works.
struct PortReport {
    std::vector<std::string> notes;
    std::vector<std::string> warnings;
};

bool is_input_net(const Design& d, std::uint64_t id) {
    for (const auto& [name, port] : d.flat.top().ports) {
        if (port.direction != PortDirection::Input) continue;
        for (const BitVal& bit : port.bits)
            if (!bit.is_const && bit.net == id) return true;
    }
    return false;
}

// Clock and reset roles of one port; false with the exception set.
bool configure_roles(Design& d, const std::string& name, const PortConfigObject& pc, bool is_output, RolePorts& roles,
                     PortReport& report) {
    const std::string_view role = pc.clock ? "clock" : "reset";
    if (!pc.polarity) {
        raise_text(PyExc_ValueError, "No polarity given");
        report.notes.push_back(
            fmt("the port `{}` is configured as the {}: give its active level, polarity=1 "
                "(active high) or polarity=0 (active low)",
                name, role));
        return false;
    }
    const std::uint8_t polarity = *pc.polarity;
    if (polarity >= 2) {
        raise_bit_error(BitError{BitError::Kind::Int, std::to_string(polarity)});
        report.notes.push_back(
            fmt("the polarity of the port `{}` (the {}) is its active level: 1 (active high) or 0 (active low)", name,
                role));
        return false;
    }
    // The port's own bits, as for port access.
    const auto ids = port_nets(d, name);
    if (!ids) {
        raise_text(PyExc_AttributeError, fmt("No net `{}`", name));
        report.notes.push_back(fmt("a bit of the port `{}` is an \"x\" or \"z\" constant, on no net", name));
        return false;
    }
    if (ids->size() != 1) {
        raise_text(PyExc_AttributeError, ">1 clock or reset bits");
        report.notes.push_back(
            ids->empty()
                ? fmt("the port `{}` has no bits; a clock or reset is a port of one bit", name)
                : fmt("the port `{}` is {} bits wide; a clock or reset is a port of one bit", name, ids->size()));
        return false;
    }
    const std::uint64_t id = (*ids)[0];
    // The design drives an output's net, and each settle would undo the
    // clock edges and reset levels driven onto it; an output that is an
    // input's net passed through is that input.
    if (is_output && !is_input_net(d, id)) {
        raise_text(PyExc_ValueError,
                   fmt("Port `{}` is an output port of the top module: the {} must be an input port", name, role));
        return false;
    }
    auto assign = [&](std::optional<NetRef>& role_net, const std::optional<NetRef>& other, std::string_view other_role,
                      const std::optional<std::string>& other_port) {
        if (id >= d.signals.net_count) {
            raise_design_error(DesignError::net(id));
            return false;
        }
        if (other && other->id == id) {
            raise_design_error(DesignError::simple(DesignError::Kind::DoubleAssign));
            report.notes.push_back(pc.clock && pc.reset ? fmt("the port `{}` has both clock=True and reset=True", name)
                                                        : fmt("the port `{}` is on net {}, the net of the {} port `{}`",
                                                              name, id, other_role, other_port.value_or("?")));
            return false;
        }
        role_net = NetRef{id, polarity};
        return true;
    };
    if (pc.reset && !(assign(d.reset_net, d.clock_net, "clock", roles.clock) && take_role(roles.reset, name, "reset")))
        return false;
    if (pc.clock && !(assign(d.clock_net, d.reset_net, "reset", pc.reset ? std::optional(name) : roles.reset) &&
                      take_role(roles.clock, name, "clock")))
        return false;
    return true;
}

// One port: its roles and shape, then its zero-filled array.
bool configure_port(Design& d, const std::string& name, const PortConfigObject* pc, RolePorts& roles, PyObject* numpy,
                    PortsObject* ports, PyObject* ports_dict, PortReport& report) {
    const auto is_output = port_is_output(d, name);
    if (!is_output) {
        raise_design_error(is_output.error());
        return false;
    }
    Ref kwargs(PyDict_New());
    if (!kwargs) return false;
    std::uint64_t count = 0;
    if (pc != nullptr) {
        if ((pc->clock || pc->reset) && !configure_roles(d, name, *pc, *is_output, roles, report)) return false;
        const std::uint64_t r = pc->shape[0];
        const std::uint64_t c = pc->shape[1];
        const std::uint64_t width = d.port_map.at(name).cols;
        if (r != 1) {
            raise_text(PyExc_ValueError, fmt("Only 1D shapes supported: [{}, {}]", r, c));
            report.notes.push_back(shape_note(name, width));
            return false;
        }
        const auto shape = port_shape(d, name);
        if (!shape) {
            raise_design_error(shape.error());
            return false;
        }
        if (c == 0) {
            raise_text(PyExc_ValueError,
                       fmt("Port `{}`: shape (1, 0) has no elements; the second number is the element count, "
                           "at least 1",
                           name));
            return false;
        }
        if (auto set = set_port_shape(d, name, Shape{c, (*shape)[1] / c}); !set) {
            raise_design_error(set.error());
            report.notes.push_back(shape_note(name, width));
            return false;
        }
        if (PyDict_SetItemString(kwargs.get(), "dtype", pc->dtype) < 0) return false;
        count = c;
    } else {
        Ref uint(PyObject_GetAttrString(numpy, "uint"));
        if (!uint || PyDict_SetItemString(kwargs.get(), "dtype", uint.get()) < 0) return false;
        count = d.port_map.at(name).rows;
    }
    Ref zeros(PyObject_GetAttrString(numpy, "zeros"));
    if (!zeros) return false;
    Ref n(PyLong_FromUnsignedLongLong(count));
    if (!n) return false;
    Ref args(PyTuple_Pack(1, n.get()));
    if (!args) return false;
    Ref array(PyObject_Call(zeros.get(), args.get(), kwargs.get()));
    if (!array) return false;
    // A port left to the default type is checked when first used instead,
    // so that a wide port nobody touches does not stop the build.
    if (pc != nullptr) {
        const PortInfo& info = d.port_map.at(name);
        const ElementType* type = check_element_type(name, info.rows, info.cols, array.get());
        if (type == nullptr) return false;
        if (auto warning = bool_width_warning(name, info.rows, info.cols, *type))
            report.warnings.push_back(std::move(*warning));
    }
    Ref key = py_text(name);
    if (!key || PyDict_SetItem(ports_dict, key.get(), array.get()) < 0) return false;
    bind_port(ports, d, name);
    return true;
}

// Reading, parsing and building, with the interpreter lock released; Ctrl-C
// stops a read that waits and the load between its steps.
Result<Design> load_files(const ConstructArgs& a, std::uint64_t read_limit, DebugLines debug,
                          std::optional<ReadFailure>& read_failure, InputFile& failed_file) {
    KernelCall call(KernelCall::Release::Now);
    auto bytes = read_whole_file(a.netlist_path, read_limit, call.hook());
    if (!bytes) {
        read_failure = std::move(bytes.error());
        failed_file = InputFile::Netlist;
        return std::unexpected(DesignError::simple(DesignError::Kind::Interrupted));
    }
    LoadOptions options;
    options.top_module = a.top_module;
    options.hierarchy_separator = a.hierarchy_separator;
    options.cell_mapping = a.cell_mapping ? &*a.cell_mapping : nullptr;
    options.debug = debug;
    options.available_memory = &capped_available_memory;
    options.cancel = call.hook();
    const auto read_order = [&]() -> std::expected<std::string, std::string> {
        auto text = read_whole_file(a.torder_path, read_limit, call.hook());
        if (!text) {
            read_failure = text.error();
            failed_file = InputFile::Order;
            return std::unexpected(std::move(text.error().text));
        }
        return std::string(text->view());
    };
    return load_design(bytes->view(), [&] { bytes->clear(); }, read_order, options);
}

}  // namespace

PyObject* build_design(PyTypeObject* type, ConstructArgs& a) {
    // The netlist file, then everything the core does: parsing, the order
    // file (read when the netlist has parsed), flattening, the cells, the
    // net store, the port map and the Design.
    const auto limit = memory_setting();
    if (!limit) return raise_text(PyExc_ValueError, limit.error());
    set_memory_cap(*limit);
    // A file larger than half of what is free now could not be parsed.
    const std::uint64_t read_limit = capped_available_memory() / 2;
    // Read here, with the interpreter lock held: os.environ writes from
    // other threads hold it too, and getenv during one of them is unsafe.
    const DebugLines debug = read_debug_env();
    const ThreadsSetting threads = read_threads_setting();
    std::optional<ReadFailure> read_failure;
    InputFile failed_file = InputFile::Netlist;
    auto loaded = [&] {
        const ScopedThreadsSetting scoped(threads);
        return load_files(a, read_limit, debug, read_failure, failed_file);
    }();
    if (read_failure && !read_failure->interrupted) return raise_read_failure(a, failed_file, *read_failure);
    if (read_failure) return raise_design_error(DesignError::simple(DesignError::Kind::Interrupted));
    if (!loaded) return raise_load_error(a, std::move(loaded.error()));
    auto design = std::make_unique<Design>(std::move(*loaded));
    if (!warn_order_coverage(a, design->flat)) return nullptr;
    std::vector<std::string> modules;
    modules.reserve(design->flat.scopes.size());
    for (const ScopePath& path : design->flat.scopes) modules.push_back(join_scope(path));

    // The Python object.
    Ref obj(type->tp_alloc(type, 0));
    if (!obj) return nullptr;
    auto* hd = reinterpret_cast<HardwareDesignObject*>(obj.get());
    new (&hd->borrow) BorrowFlag();
    new (&hd->lock) DesignLock();
    hd->dict = nullptr;
    hd->weakreflist = nullptr;
    hd->design = design.release();
    count_design_bytes(hd);
    Ref dict(PyObject_GenericGetDict(obj.get(), nullptr));
    if (!dict) return nullptr;

    Ref numpy(PyImport_ImportModule("numpy"));
    if (!numpy) return nullptr;
    if (!warn_unknown_config(a.config, hd->design->port_map)) return nullptr;

    Ref ports_ref;
    PortReport report;
    bool configured = false;
    {
        // The Ports object and the port configuration, with the
        // design and its Ports out of reach of code that numpy runs.
        ExclusiveBorrow design_borrow(hd->borrow);
        if (!design_borrow.ok()) return nullptr;
        ports_ref = Ref(reinterpret_cast<PyObject*>(new_ports_object(obj.get())));
        if (!ports_ref) return nullptr;
        auto* ports = reinterpret_cast<PortsObject*>(ports_ref.get());
        Ref ports_dict =
            ports->dict != nullptr ? Ref::borrow(ports->dict) : Ref(PyObject_GenericGetDict(ports_ref.get(), nullptr));
        if (!ports_dict) return nullptr;
        ExclusiveBorrow ports_borrow(ports->borrow);
        if (!ports_borrow.ok()) return nullptr;

        std::unordered_map<std::string_view, const PortConfigObject*> config;
        for (const ConfigEntry& e : a.config) config.insert_or_assign(e.name, e.config());
        Design& d = *hd->design;
        std::vector<std::string> names;
        names.reserve(d.port_map.size());
        for (const auto& [name, info] : d.port_map) names.push_back(name);
        RolePorts roles;
        configured = true;
        for (const std::string& name : names) {
            const auto it = config.find(name);
            const PortConfigObject* pc = it != config.end() ? it->second : nullptr;
            if (!configure_port(d, name, pc, roles, numpy.get(), ports, ports_dict.get(), report)) {
                configured = false;
                break;
            }
        }
    }
    if (!configured) {
        add_notes(report.notes);
        return nullptr;
    }
    a.config.clear();
    for (const std::string& warning : report.warnings)
        if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) < 0) return nullptr;

    if (PyDict_SetItemString(dict.get(), "ports", ports_ref.get()) < 0) return nullptr;
    Ref list(PyList_New(static_cast<Py_ssize_t>(modules.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        Ref text = py_text(modules[i]);
        if (!text) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), text.release());
    }
    if (PyDict_SetItemString(dict.get(), "modules", list.get()) < 0) return nullptr;
    return obj.release();
}

}  // namespace kelmora::py
