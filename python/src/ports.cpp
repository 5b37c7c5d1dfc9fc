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
    PyObject** names[] = {&refs.s_dtype, &refs.s_str, &refs.s_view, &refs.s_copyto,
                          &refs.s_uint8, &refs.s_uint16, &refs.s_uint32};
    const char* texts[] = {"dtype", "str", "view", "copyto", "uint8", "uint16", "uint32"};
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
    PyObject* NumpyRefs::*view;  // dtype to view the array as first, or null
};

// NumPy writes the one-byte void type "|V1"; "<V1" is accepted as well.
constexpr Converter kConverters[] = {
    {"|b1", Elem::Bool, nullptr}, {"|u1", Elem::U8, nullptr},  {"<u2", Elem::U16, nullptr},
    {"<u4", Elem::U32, nullptr},  {"<u8", Elem::U64, nullptr}, {"|i1", Elem::I8, nullptr},
    {"<i2", Elem::I16, nullptr},  {"<i4", Elem::I32, nullptr}, {"<i8", Elem::I64, nullptr},
    {"<V1", Elem::U8, &NumpyRefs::s_uint8},   {"|V1", Elem::U8, &NumpyRefs::s_uint8},
    {"<f2", Elem::U16, &NumpyRefs::s_uint16}, {"<f4", Elem::U32, &NumpyRefs::s_uint32},
};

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
    ~ArrayBuffer() {
        if (held_) PyBuffer_Release(&view_);
    }

    // The array type check: a NumPy array, 1-D, of exactly the element type.
    // A writable buffer of a read-only array is an internal failure, like a
    // refused exclusive borrow of the array.
    bool acquire(const NumpyRefs& np, PyObject* array, Elem e, bool writable) {
        const ElemInfo info = elem_info(e);
        if (!PyObject_TypeCheck(array, reinterpret_cast<PyTypeObject*>(np.ndarray))) return mismatch(info);
        if (PyObject_GetBuffer(array, &view_, PyBUF_RECORDS_RO) != 0) {
            PyErr_Clear();
            return mismatch(info);
        }
        held_ = true;
        if (view_.ndim != 1 || view_.itemsize != info.size || !format_matches(view_.format, info.formats))
            return mismatch(info);
        if (writable && view_.readonly) throw InternalFailure("array is not writeable");
        return true;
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
    static bool mismatch(const ElemInfo& info) {
        PyErr_Format(PyExc_TypeError, "expected a one-dimensional numpy array of %s", info.name);
        return false;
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

bool attribute_error(const DesignError& e) {
    PyErr_SetString(PyExc_AttributeError, e.message().c_str());
    return false;
}

// Writes the array's bits onto the port's nets (bits past the nets are
// never built: they would be dropped).
bool set_port_from_array(const NumpyRefs& np, Design& d, const std::string& name, PyObject* array) {
    DtypeText text;
    if (!dtype_text(np, array, text)) return false;
    const auto shape = port_shape(d, name);
    if (!shape) return attribute_error(shape.error());
    const std::uint64_t w = (*shape)[1];

    const Converter* conv = find_converter(text);
    if (conv == nullptr || !fits(name, *shape, text)) return false;
    Ref target = converter_target(np, *conv, array);
    if (!target) return false;
    ArrayBuffer buf;
    if (!buf.acquire(np, target.get(), conv->elem, false)) return false;
    if (conv->elem != Elem::Bool && w == 0) throw InternalFailure("attempt to divide by zero");

    const NetIds* ids = d.port_map.contains(name) ? net_ids_of(d, name) : nullptr;
    if (ids == nullptr) return attribute_error(DesignError::named(DesignError::Kind::MissingPort, name));

    // Reused between calls: no Python code runs while it is in use.
    static std::vector<std::uint8_t> bits;
    read_elements(buf, conv->elem, w, bits, ids->size());
    write_net_bits(d, *ids, bits);
    return true;
}

// Packs the port's current net values into its array in place.
bool refresh_output(const NumpyRefs& np, Design& d, const std::string& name, PyObject* array) {
    DtypeText text;
    if (!dtype_text(np, array, text)) return false;
    const auto shape = port_shape(d, name);
    if (!shape) return attribute_error(shape.error());
    const std::uint64_t w = (*shape)[1];
    const auto port = read_port(d, name);
    if (!port) return attribute_error(port.error());

    const Converter* conv = find_converter(text);
    if (conv == nullptr || !fits(name, *shape, text)) return false;
    Ref target = converter_target(np, *conv, array);
    if (!target) return false;
    ArrayBuffer buf;
    if (!buf.acquire(np, target.get(), conv->elem, true)) return false;
    write_elements(buf, conv->elem, w, port->first);
    return true;
}

std::optional<std::string> utf8_name(PyObject* name) {
    Py_ssize_t n = 0;
    const char* data = PyUnicode_AsUTF8AndSize(name, &n);
    if (data == nullptr) return std::nullopt;
    return std::string(data, static_cast<std::size_t>(n));
}

class PortsBorrow {
public:
    explicit PortsBorrow(PortsObject* p) : flag_(p->borrow.try_shared() ? &p->borrow : nullptr) {}
    ~PortsBorrow() {
        if (flag_ != nullptr) flag_->release_shared();
    }
    PortsBorrow(const PortsBorrow&) = delete;
    PortsBorrow& operator=(const PortsBorrow&) = delete;
    bool ok() const { return flag_ != nullptr; }

private:
    BorrowFlag* flag_;
};

// The owning design, exclusively borrowed for port access; a conflict is an
// internal failure there, not the methods' RuntimeError.
class DesignBorrow {
public:
    explicit DesignBorrow(PortsObject* p) {
        if (p->design == nullptr) throw InternalFailure("Ports object has no design");
        keep_ = Ref::borrow(p->design);  // NumPy code runs meanwhile; the design must outlive it
        hd_ = reinterpret_cast<HardwareDesignObject*>(keep_.get());
        if (!hd_->borrow.try_exclusive()) throw InternalFailure("Already borrowed");
    }
    ~DesignBorrow() { hd_->borrow.release_exclusive(); }
    DesignBorrow(const DesignBorrow&) = delete;
    DesignBorrow& operator=(const DesignBorrow&) = delete;
    Design& design() const { return *hd_->design; }

private:
    Ref keep_;
    HardwareDesignObject* hd_ = nullptr;
};

bool contains(const std::unordered_set<std::string>* set, const std::string& name) {
    return set != nullptr && set->contains(name);
}

PyObject* ports_getattro(PyObject* self, PyObject* name) {
    auto* ports = reinterpret_cast<PortsObject*>(self);
    PyObject* result = guard([&]() -> PyObject* {
        PortsBorrow borrow(ports);
        if (!borrow.ok()) throw InternalFailure("Already mutably borrowed");
        Ref value(PyObject_GenericGetAttr(self, name));
        if (!value) return nullptr;
        const auto key = utf8_name(name);
        if (!key) {
            // Not UTF-8, so no port name: an ordinary attribute.
            PyErr_Clear();
            return value.release();
        }
        if (!contains(ports->outputs, *key)) return value.release();

        const NumpyRefs* np = numpy_refs();
        if (np == nullptr) return nullptr;
        DesignBorrow design(ports);
        if (!refresh_output(*np, design.design(), *key, value.get())) return nullptr;
        return value.release();
    });
    // Whatever AttributeError a read meets, the user sees the bare name.
    if (result == nullptr && PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        PyErr_SetObject(PyExc_AttributeError, name);
    }
    return result;
}

int ports_setattro(PyObject* self, PyObject* name, PyObject* value) {
    auto* ports = reinterpret_cast<PortsObject*>(self);
    if (value == nullptr) {
        PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
        return -1;
    }
    const bool ok = guard([&]() -> bool {
        PortsBorrow borrow(ports);
        if (!borrow.ok()) throw InternalFailure("Already mutably borrowed");
        const auto key = utf8_name(name);
        if (!key) {
            PyErr_Clear();
            PyErr_Format(PyExc_AttributeError, "Port `%U` doesn't exist", name);
            return false;
        }
        if (contains(ports->outputs, *key)) {
            PyErr_SetString(PyExc_AttributeError, fmt("Cannot set output port `{}`", *key).c_str());
            return false;
        }
        if (!contains(ports->inputs, *key)) {
            PyErr_SetString(PyExc_AttributeError, fmt("Port `{}` doesn't exist", *key).c_str());
            return false;
        }
        Ref stored(PyObject_GenericGetAttr(self, name));
        if (!stored) return false;
        const NumpyRefs* np = numpy_refs();
        if (np == nullptr) return false;
        Ref copyto(PyObject_GetAttr(np->numpy, np->s_copyto));
        if (!copyto) return false;
        PyObject* args[] = {stored.get(), value};
        Ref copied(PyObject_Vectorcall(copyto.get(), args, 2, nullptr));
        if (!copied) return false;

        DesignBorrow design(ports);
        return set_port_from_array(*np, design.design(), *key, stored.get());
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

PortsObject* new_ports_object(PyObject* design) {
    PyTypeObject* type = ports_type();
    if (type == nullptr) return nullptr;
    auto* ports = reinterpret_cast<PortsObject*>(type->tp_alloc(type, 0));
    if (ports == nullptr) return nullptr;
    new (&ports->borrow) BorrowFlag{};
    ports->dict = nullptr;
    ports->design = nullptr;
    ports->inputs = nullptr;
    ports->outputs = nullptr;
    try {
        ports->inputs = new std::unordered_set<std::string>();
        ports->outputs = new std::unordered_set<std::string>();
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
