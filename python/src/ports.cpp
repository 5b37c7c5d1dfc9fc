// The Ports class: one NumPy array per port in the instance dictionary.
// Assigning an input port copies into its array and writes the array's
// bits onto the port's nets; reading an output port refreshes its array in
// place from the nets. NumPy is reached through Python calls and the buffer
// protocol only, so the module builds without NumPy's C headers.
#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "bit_convert.hpp"
#include "closest_name.hpp"
#include "design_lock.hpp"
#include "kelmora/fmt.hpp"
#include "module_texts.hpp"
#include "objects.hpp"
#include "port_checks.hpp"
#include "pyref.hpp"

namespace kelmora::py {

namespace {

// Objects every port access needs, made once (under the interpreter lock)
// so the per-call path does no imports and no name interning.
struct NumpyRefs {
    PyObject* ndarray = nullptr;
    PyObject* numpy = nullptr;
    PyObject* s_dtype = nullptr;
    PyObject* s_str = nullptr;
    PyObject* s_view = nullptr;
    PyObject* s_copyto = nullptr;
    PyObject* s_copy = nullptr;
    PyObject* s_uint8 = nullptr;
    PyObject* s_uint16 = nullptr;
    PyObject* s_uint32 = nullptr;
};

const NumpyRefs* numpy_refs() {
    static NumpyRefs refs;
    static bool ready = false;
    if (ready) return &refs;
    Ref numpy(PyImport_ImportModule("numpy"));
    if (!numpy) return nullptr;
    Ref ndarray(PyObject_GetAttrString(numpy.get(), "ndarray"));
    if (!ndarray) return nullptr;
    if (!PyType_Check(ndarray.get())) {
        PyErr_SetString(PyExc_TypeError, "numpy.ndarray is not a type");
        return nullptr;
    }
    PyObject** names[] = {&refs.s_dtype, &refs.s_str,   &refs.s_view,   &refs.s_copyto,
                          &refs.s_copy,  &refs.s_uint8, &refs.s_uint16, &refs.s_uint32};
    const char* texts[] = {"dtype", "str", "view", "copyto", "copy", "uint8", "uint16", "uint32"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (*names[i] == nullptr) *names[i] = PyUnicode_InternFromString(texts[i]);
        if (*names[i] == nullptr) return nullptr;
    }
    refs.numpy = numpy.release();
    refs.ndarray = ndarray.release();
    ready = true;
    return &refs;
}

enum class Elem : std::uint8_t { Bool, U8, U16, U32, U64, I8, I16, I32, I64 };

struct Converter {
    std::string_view text;  // the dtype's `str`
    Elem elem;
    PyObject* NumpyRefs::* view;  // dtype to view the array as first, or null
};

// NumPy writes the one-byte void type "|V1"; "<V1" is accepted as well.
constexpr Converter kConverters[] = {
    {"|b1", Elem::Bool, nullptr},
    {"|u1", Elem::U8, nullptr},
    {"<u2", Elem::U16, nullptr},
    {"<u4", Elem::U32, nullptr},
    {"<u8", Elem::U64, nullptr},
    {"|i1", Elem::I8, nullptr},
    {"<i2", Elem::I16, nullptr},
    {"<i4", Elem::I32, nullptr},
    {"<i8", Elem::I64, nullptr},
    {"<V1", Elem::U8, &NumpyRefs::s_uint8},
    {"|V1", Elem::U8, &NumpyRefs::s_uint8},
    {"<f2", Elem::U16, &NumpyRefs::s_uint16},
    {"<f4", Elem::U32, &NumpyRefs::s_uint32},
};

// The messages of port_checks.cpp name the same element types.
static_assert([] {
    if (std::size(kConverters) != kElementTypes.size()) return false;
    for (std::size_t i = 0; i < kElementTypes.size(); ++i)
        if (kConverters[i].text != kElementTypes[i].text) return false;
    return true;
}());

struct ElemInfo {
    const char* name;
    Py_ssize_t size;
    const char* formats;  // struct-module codes NumPy may export for it
};

ElemInfo elem_info(Elem e) {
    switch (e) {
        case Elem::Bool: return {"bool", 1, "?"};
        case Elem::U8: return {"uint8", 1, "B"};
        case Elem::U16: return {"uint16", 2, "H"};
        case Elem::U32: return {"uint32", 4, "I"};
        case Elem::U64: return {"uint64", 8, "LQ"};
        case Elem::I8: return {"int8", 1, "b"};
        case Elem::I16: return {"int16", 2, "h"};
        case Elem::I32: return {"int32", 4, "i"};
        case Elem::I64: return {"int64", 8, "lq"};
    }
    return {"?", 0, ""};
}

bool format_matches(const char* format, const char* accepted) {
    if (format == nullptr) return false;
    std::string_view f(format);
    if (!f.empty() && (f[0] == '@' || f[0] == '=' || f[0] == '<')) f.remove_prefix(1);
    return f.size() == 1 && std::string_view(accepted).find(f[0]) != std::string_view::npos;
}

// The element-type text of an array: the text of `array.dtype.str`.
struct DtypeText {
    Ref str;
    std::string_view text;
};

bool dtype_text(const NumpyRefs& np, PyObject* array, DtypeText& out) {
    Ref dtype(PyObject_GetAttr(array, np.s_dtype));
    if (!dtype) return false;
    out.str = Ref(PyObject_GetAttr(dtype.get(), np.s_str));
    if (!out.str) return false;
    if (!PyUnicode_Check(out.str.get())) {
        raise_cast_error(out.str.get(), "str");
        return false;
    }
    Py_ssize_t n = 0;
    const char* data = PyUnicode_AsUTF8AndSize(out.str.get(), &n);
    if (data == nullptr) return false;
    out.text = std::string_view(data, static_cast<std::size_t>(n));
    return true;
}

const Converter* find_converter(const DtypeText& t) {
    for (const Converter& c : kConverters)
        if (c.text == t.text) return &c;
    PyErr_Format(PyExc_ValueError, "Unsupported item type: %U", t.str.get());
    return nullptr;
}

// An element type too narrow for the port's elements: a port without a
// config entry is checked here, on its first use, not when it is built.
bool fits(const std::string& name, const Shape& shape, const DtypeText& t) {
    const auto error = element_fit_error(name, shape[0], shape[1], t.text);
    if (error) PyErr_SetString(PyExc_ValueError, error->c_str());
    return !error;
}

// The array a converter works on: the array itself, or its view as the
// converter's unsigned type (which shares the array's memory).
Ref converter_target(const NumpyRefs& np, const Converter& c, PyObject* array) {
    if (c.view == nullptr) return Ref::borrow(array);
    return Ref(PyObject_CallMethodOneArg(array, np.s_view, np.*c.view));
}

// A typed, one-dimensional view of an ndarray's memory, released with it.
class ArrayBuffer {
public:
    ArrayBuffer() = default;
    ArrayBuffer(const ArrayBuffer&) = delete;
    ArrayBuffer& operator=(const ArrayBuffer&) = delete;
    ~ArrayBuffer() { release(); }

    enum class Got : std::uint8_t { Ok, Mismatch, ReadOnly };

    // The array type check: a NumPy array, 1-D, of exactly the element type
    // (Mismatch with the TypeError set). ReadOnly, with nothing set, when a
    // writable buffer was asked of a read-only array.
    Got acquire(const NumpyRefs& np, PyObject* array, Elem e, bool writable) {
        release();
        const ElemInfo info = elem_info(e);
        if (!PyObject_TypeCheck(array, reinterpret_cast<PyTypeObject*>(np.ndarray))) return mismatch(info);
        if (PyObject_GetBuffer(array, &view_, PyBUF_RECORDS_RO) != 0) {
            PyErr_Clear();
            return mismatch(info);
        }
        held_ = true;
        if (view_.ndim != 1 || view_.itemsize != info.size || !format_matches(view_.format, info.formats))
            return mismatch(info);
        if (writable && view_.readonly) return Got::ReadOnly;
        return Got::Ok;
    }

    void release() {
        if (held_) PyBuffer_Release(&view_);
        held_ = false;
    }

    template <class T>
    ElementView<const T> elements() const {
        return {static_cast<const std::byte*>(view_.buf), static_cast<std::size_t>(view_.shape[0]), view_.strides[0]};
    }
    template <class T>
    ElementView<T> mut_elements() const {
        return {static_cast<std::byte*>(view_.buf), static_cast<std::size_t>(view_.shape[0]), view_.strides[0]};
    }

private:
    static Got mismatch(const ElemInfo& info) {
        PyErr_Format(PyExc_TypeError, "expected a one-dimensional numpy array of %s", info.name);
        return Got::Mismatch;
    }

    Py_buffer view_{};
    bool held_ = false;
};

void read_elements(const ArrayBuffer& buf, Elem e, std::uint64_t w, std::vector<std::uint8_t>& out,
                   std::uint64_t max_bits) {
    switch (e) {
        case Elem::Bool: return bool_array_to_bits(buf.elements<std::uint8_t>(), out, max_bits);
        case Elem::U8: return array_to_bits<std::uint8_t>(buf.elements<std::uint8_t>(), w, out, max_bits);
        case Elem::U16: return array_to_bits<std::uint16_t>(buf.elements<std::uint16_t>(), w, out, max_bits);
        case Elem::U32: return array_to_bits<std::uint32_t>(buf.elements<std::uint32_t>(), w, out, max_bits);
        case Elem::U64: return array_to_bits<std::uint64_t>(buf.elements<std::uint64_t>(), w, out, max_bits);
        case Elem::I8: return array_to_bits<std::int8_t>(buf.elements<std::int8_t>(), w, out, max_bits);
        case Elem::I16: return array_to_bits<std::int16_t>(buf.elements<std::int16_t>(), w, out, max_bits);
        case Elem::I32: return array_to_bits<std::int32_t>(buf.elements<std::int32_t>(), w, out, max_bits);
        case Elem::I64: return array_to_bits<std::int64_t>(buf.elements<std::int64_t>(), w, out, max_bits);
    }
}

void write_elements(const ArrayBuffer& buf, Elem e, std::uint64_t w, std::span<const std::uint8_t> bits) {
    switch (e) {
        case Elem::Bool: return bits_to_bool_array(bits, buf.mut_elements<std::uint8_t>());
        case Elem::U8: return bits_to_array<std::uint8_t>(bits, w, buf.mut_elements<std::uint8_t>());
        case Elem::U16: return bits_to_array<std::uint16_t>(bits, w, buf.mut_elements<std::uint16_t>());
        case Elem::U32: return bits_to_array<std::uint32_t>(bits, w, buf.mut_elements<std::uint32_t>());
        case Elem::U64: return bits_to_array<std::uint64_t>(bits, w, buf.mut_elements<std::uint64_t>());
        case Elem::I8: return bits_to_array<std::int8_t>(bits, w, buf.mut_elements<std::int8_t>());
        case Elem::I16: return bits_to_array<std::int16_t>(bits, w, buf.mut_elements<std::int16_t>());
        case Elem::I32: return bits_to_array<std::int32_t>(bits, w, buf.mut_elements<std::int32_t>());
        case Elem::I64: return bits_to_array<std::int64_t>(bits, w, buf.mut_elements<std::int64_t>());
    }
}

// The array a port access converts: its element kind and the object whose
// buffer holds the elements (the array, or its view as unsigned).
struct Target {
    const Converter* conv = nullptr;
    Ref object;
};

bool resolve_target(const NumpyRefs& np, const std::string& name, const PortBinding& p, PyObject* array, Target& out) {
    DtypeText text;
    if (!dtype_text(np, array, text)) return false;
    out.conv = find_converter(text);
    if (out.conv == nullptr || !fits(name, Shape{p.rows, p.cols}, text)) return false;
    out.object = converter_target(np, *out.conv, array);
    return static_cast<bool>(out.object);
}

// A NumPy array made read-only (by the user, or a replacement of the stored
// one): true when asking it for a writable buffer fails.
bool read_only_array(const NumpyRefs& np, PyObject* array) {
    if (!PyObject_TypeCheck(array, reinterpret_cast<PyTypeObject*>(np.ndarray))) return false;
    Py_buffer view;
    if (PyObject_GetBuffer(array, &view, PyBUF_WRITABLE) == 0) {
        PyBuffer_Release(&view);
        return false;
    }
    PyErr_Clear();
    return true;
}

// The port's bits onto its nets, or its nets into its bits: a port whose
// bits are all nets of the store maps bit k to nets[k], others go through
// `at` (see PortBinding).
void write_port_bits(Design& d, const PortBinding& p, std::span<const std::uint8_t> bits) {
    if (p.at.empty()) return write_net_bits(d, p.nets, bits);
    std::vector<std::uint8_t> picked;
    std::size_t n = 0;
    while (n < p.at.size() && p.at[n] < bits.size()) ++n;
    picked.reserve(n);
    for (std::size_t k = 0; k < n; ++k) picked.push_back(bits[p.at[k]]);
    write_net_bits(d, std::span(p.nets).first(n), picked);
}

void read_port_bits(const Design& d, const PortBinding& p, std::vector<std::uint8_t>& bits) {
    if (p.at.empty()) return read_net_bits(d, p.nets, bits);
    std::vector<std::uint8_t> values;
    read_net_bits(d, p.nets, values);
    bits.assign(p.width, 0);
    for (std::size_t k = 0; k < p.at.size(); ++k) bits[p.at[k]] = values[k];
}

HardwareDesignObject* design_of(PortsObject* ports) {
    if (ports->design == nullptr) throw InternalFailure("Ports object has no design");
    return reinterpret_cast<HardwareDesignObject*>(ports->design);
}

// Writes the stored array's bits onto the port's nets (bits past the nets
// are never built: they would be dropped). The design is locked only for
// the write itself, after the Python calls.
bool set_port_from_array(const NumpyRefs& np, PortsObject* ports, const std::string& name, const PortBinding& p,
                         PyObject* array) {
    Target t;
    if (!resolve_target(np, name, p, array, t)) return false;
    ArrayBuffer buf;
    if (buf.acquire(np, t.object.get(), t.conv->elem, false) != ArrayBuffer::Got::Ok) return false;
    if (t.conv->elem != Elem::Bool && p.cols == 0) throw InternalFailure("attempt to divide by zero");
    std::vector<std::uint8_t> bits;
    read_elements(buf, t.conv->elem, p.cols, bits, p.width);
    buf.release();
    DesignAccess access(design_of(ports), DesignAccess::Kind::Exclusive);
    if (!access.ok()) return false;
    write_port_bits(access.design(), p, bits);
    return true;
}

// Packs the port's current net values into its array in place and returns
// the array; a read-only array is first replaced by a writable copy, which
// becomes the stored array.
PyObject* refresh_output(const NumpyRefs& np, PortsObject* ports, PyObject* name, const std::string& key,
                         const PortBinding& p, Ref array) {
    Target t;
    if (!resolve_target(np, key, p, array.get(), t)) return nullptr;
    ArrayBuffer buf;
    auto got = buf.acquire(np, t.object.get(), t.conv->elem, true);
    bool fresh = false;
    if (got == ArrayBuffer::Got::ReadOnly) {
        buf.release();
        array = Ref(PyObject_CallMethodNoArgs(array.get(), np.s_copy));
        if (!array || !resolve_target(np, key, p, array.get(), t)) return nullptr;
        got = buf.acquire(np, t.object.get(), t.conv->elem, true);
        fresh = true;
    }
    if (got == ArrayBuffer::Got::ReadOnly)
        return PyErr_Format(PyExc_RuntimeError, "Port `%U`: its stored array cannot be made writable", name);
    if (got != ArrayBuffer::Got::Ok) return nullptr;
    std::vector<std::uint8_t> bits;
    {
        DesignAccess access(design_of(ports), DesignAccess::Kind::Exclusive);
        if (!access.ok()) return nullptr;
        read_port_bits(access.design(), p, bits);
    }
    write_elements(buf, t.conv->elem, p.cols, bits);
    buf.release();
    if (fresh && (ports->dict == nullptr || PyDict_SetItem(ports->dict, name, array.get()) < 0)) {
        if (!PyErr_Occurred()) throw InternalFailure("Ports object has no dict");
        return nullptr;
    }
    return array.release();
}

std::optional<std::string> utf8_name(PyObject* name) {
    Py_ssize_t n = 0;
    const char* data = PyUnicode_AsUTF8AndSize(name, &n);
    if (data == nullptr) return std::nullopt;
    return std::string(data, static_cast<std::size_t>(n));
}

const PortBinding* find_port(const PortsObject* ports, std::string_view name) {
    if (ports->table == nullptr) return nullptr;
    const auto it = ports->table->find(name);
    return it == ports->table->end() ? nullptr : &it->second;
}

// The AttributeError of a name that is no attribute carries the object and
// the name, so that Python's traceback suggests the closest port.
void name_missing_attribute(PyObject* self, PyObject* name) {
    PyObject* exc = PyErr_GetRaisedException();
    if (PyObject_SetAttrString(exc, "name", name) < 0 || PyObject_SetAttrString(exc, "obj", self) < 0) PyErr_Clear();
    PyErr_SetRaisedException(exc);
}

// The closest input port to a name that is none, for the note of a write.
std::string closest_input_note(const PortsObject* ports, std::string_view name) {
    std::vector<std::string_view> inputs;
    if (ports->table != nullptr)
        for (const auto& [port, binding] : *ports->table)
            if (!binding.is_output) inputs.push_back(port);
    const auto closest = closest_name(name, inputs);
    if (!closest) return "the top module has no input port";
    return fmt("the closest input port name is `{}`", *closest);
}

PyObject* ports_getattro(PyObject* self, PyObject* name) {
    auto* ports = reinterpret_cast<PortsObject*>(self);
    bool no_such_attribute = false;
    PyObject* result = guard([&]() -> PyObject* {
        SharedBorrow borrow(ports->borrow);
        if (!borrow.ok()) return nullptr;
        Ref value(PyObject_GenericGetAttr(self, name));
        if (!value) {
            no_such_attribute = PyErr_ExceptionMatches(PyExc_AttributeError);
            return nullptr;
        }
        const auto key = utf8_name(name);
        if (!key) {
            // Not UTF-8, so no port name: an ordinary attribute.
            PyErr_Clear();
            return value.release();
        }
        const PortBinding* port = find_port(ports, *key);
        if (port == nullptr || !port->is_output) return value.release();

        const NumpyRefs* np = numpy_refs();
        if (np == nullptr) return nullptr;
        return refresh_output(*np, ports, name, *key, *port, std::move(value));
    });
    // Whatever AttributeError a read meets, the user sees the bare name.
    if (result == nullptr && PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        PyErr_SetObject(PyExc_AttributeError, name);
        if (no_such_attribute) name_missing_attribute(self, name);
    }
    return result;
}

// NumPy's refusal of a value names neither the port nor a value that fits.
void note_refused_value(PyObject* stored, std::string_view port, const PortBinding& p) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_ValueError) &&
        !PyErr_ExceptionMatches(PyExc_OverflowError))
        return;
    PyObject* exc = PyErr_GetRaisedException();
    Ref dtype(PyObject_GetAttrString(stored, "dtype"));
    Ref name(dtype ? PyObject_GetAttrString(dtype.get(), "name") : nullptr);
    const char* text = name && PyUnicode_Check(name.get()) ? PyUnicode_AsUTF8(name.get()) : nullptr;
    PyErr_Clear();
    PyErr_SetRaisedException(exc);
    if (text == nullptr) return;
    const std::string note[] = {
        p.rows == 1 ? fmt("the input port `{}` holds one numpy.{} element of {} bits: assign an int in its range, "
                          "or an array of one numpy.{}",
                          port, text, p.cols, text)
                    : fmt("the input port `{}` holds {} numpy.{} elements of {} bits each: assign "
                          "numpy.array([...], dtype=numpy.{}) with {} elements",
                          port, p.rows, text, p.cols, text, p.rows)};
    add_notes(note);
}

int ports_setattro(PyObject* self, PyObject* name, PyObject* value) {
    auto* ports = reinterpret_cast<PortsObject*>(self);
    if (value == nullptr) {
        PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
        return -1;
    }
    const bool ok = guard([&]() -> bool {
        SharedBorrow borrow(ports->borrow);
        if (!borrow.ok()) return false;
        const auto key = utf8_name(name);
        if (!key) {
            PyErr_Clear();
            PyErr_Format(PyExc_AttributeError, "Port `%U` doesn't exist", name);
            return false;
        }
        const PortBinding* port = find_port(ports, *key);
        if (port != nullptr && port->is_output) {
            PyErr_SetString(PyExc_AttributeError, fmt("Cannot set output port `{}`", *key).c_str());
            return false;
        }
        if (port == nullptr) {
            PyErr_SetString(PyExc_AttributeError, fmt("Port `{}` doesn't exist", *key).c_str());
            const std::string note[] = {closest_input_note(ports, *key)};
            add_notes(note);
            return false;
        }
        Ref stored(PyObject_GenericGetAttr(self, name));
        if (!stored) return false;
        const NumpyRefs* np = numpy_refs();
        if (np == nullptr) return false;
        // A stored array made read-only gives way to a writable copy.
        const bool fresh = read_only_array(*np, stored.get());
        if (fresh) {
            stored = Ref(PyObject_CallMethodNoArgs(stored.get(), np->s_copy));
            if (!stored) return false;
        }
        Ref copyto(PyObject_GetAttr(np->numpy, np->s_copyto));
        if (!copyto) return false;
        PyObject* args[] = {stored.get(), value};
        Ref copied(PyObject_Vectorcall(copyto.get(), args, 2, nullptr));
        if (!copied) {
            note_refused_value(stored.get(), *key, *port);
            return false;
        }
        if (fresh && (ports->dict == nullptr || PyDict_SetItem(ports->dict, name, stored.get()) < 0)) {
            if (!PyErr_Occurred()) throw InternalFailure("Ports object has no dict");
            return false;
        }
        return set_port_from_array(*np, ports, *key, *port, stored.get());
    });
    return ok ? 0 : -1;
}

PyMemberDef ports_members[] = {
    {"__dictoffset__", Py_T_PYSSIZET, offsetof(PortsObject, dict), Py_READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyGetSetDef ports_getset[] = {
    {"__dict__", PyObject_GenericGetDict, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot ports_slots[] = {
    {Py_tp_doc, const_cast<char*>(KELMORA_DOC_Ports)},
    {Py_tp_dealloc, reinterpret_cast<void*>(ports_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(ports_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(ports_clear)},
    {Py_tp_getattro, reinterpret_cast<void*>(ports_getattro)},
    {Py_tp_setattro, reinterpret_cast<void*>(ports_setattro)},
    {Py_tp_members, ports_members},
    {Py_tp_getset, ports_getset},
    {0, nullptr},
};

PyType_Spec ports_spec = {
    "builtins.Ports",
    static_cast<int>(sizeof(PortsObject)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
    ports_slots,
};

}  // namespace

PyTypeObject* ports_type() {
    static PyTypeObject* type = nullptr;
    if (type == nullptr) type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&ports_spec));
    return type;
}

std::optional<NetIds> port_nets(const Design& d, const std::string& name) {
    const Port* port = d.flat.top().ports.find(name);
    if (port == nullptr) return std::nullopt;
    auto ids = bits_to_net_ids(port->bits);
    if (!ids) return std::nullopt;
    return std::move(*ids);
}

void bind_port(PortsObject* ports, const Design& d, const std::string& name) {
    const Port* port = d.flat.top().ports.find(name);
    const auto info = d.port_map.find(name);
    if (port == nullptr || info == d.port_map.end() || ports->table == nullptr)
        throw InternalFailure(fmt("port `{}` is missing from the design", name));
    PortBinding b;
    b.is_output = info->second.is_output;
    b.rows = info->second.rows;
    b.cols = info->second.cols;
    b.width = port->bits.size();
    b.nets.reserve(port->bits.size());
    bool holes = false;
    for (std::uint64_t k = 0; k < port->bits.size(); ++k) {
        const BitVal bit = port->bits[k];
        std::optional<std::uint64_t> id;
        if (!bit.is_const) {
            if (bit.net < d.signals.net_count) id = bit.net;
        } else if (bit.const_bit() == ConstBit::Zero || bit.const_bit() == ConstBit::One) {
            id = bit.net;  // nets 0 and 1
        }
        if (!id) {
            if (!holes) {
                for (std::uint64_t j = 0; j < k; ++j) b.at.push_back(j);
                holes = true;
            }
            continue;
        }
        b.nets.push_back(*id);
        if (holes) b.at.push_back(k);
    }
    ports->table->insert_or_assign(name, std::move(b));
}

PortsObject* new_ports_object(PyObject* design) {
    PyTypeObject* type = ports_type();
    if (type == nullptr) return nullptr;
    auto* ports = reinterpret_cast<PortsObject*>(type->tp_alloc(type, 0));
    if (ports == nullptr) return nullptr;
    new (&ports->borrow) BorrowFlag{};
    ports->dict = nullptr;
    ports->design = nullptr;
    ports->table = nullptr;
    try {
        ports->table = new PortTable();
    } catch (const std::bad_alloc&) {
        Py_DECREF(ports);
        PyErr_NoMemory();
        return nullptr;
    }
    ports->dict = PyDict_New();
    if (ports->dict == nullptr) {
        Py_DECREF(ports);
        return nullptr;
    }
    Py_INCREF(design);
    ports->design = design;
    return ports;
}

}  // namespace kelmora::py
