// The class PortConfig: the requested shape, element type and clock/reset
// role of one port.
#include <cstddef>
#include <new>
#include <utility>

#include "module_texts.hpp"
#include "objects.hpp"
#include "pyref.hpp"

namespace kelmora::py {

namespace {

// Fails if the class cannot be created (its exception stays set), or with the cast TypeError if
// self is not a PortConfig.
PortConfigObject* as_port_config(PyObject* self) {
    PyTypeObject* type = port_config_type();
    if (type == nullptr) return nullptr;
    if (!PyObject_TypeCheck(self, type)) {
        raise_cast_error(self, "PortConfig");
        return nullptr;
    }
    return reinterpret_cast<PortConfigObject*>(self);
}

PyObject* port_config_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guard([&]() -> PyObject* {
        static const char* const kNames[] = {"shape", "dtype", "clock", "reset", "polarity"};
        Matched<5> a;
        // All five parameters are optional. Every argument is converted before the object is
        // allocated, so a bad value allocates nothing.
        if (!match_args("PortConfig.__new__()", args, kwargs, kNames, 0, a.ref)) return nullptr;

        Shape shape{1, 1};
        if (a[0] != nullptr) {
            const auto s = extract_shape(a[0], "shape");
            if (!s) return nullptr;
            shape = *s;
        }
        Ref dtype;
        // dtype is kept as given, with no check here. None counts as left out and, like a missing
        // dtype, becomes numpy.uint; numpy is imported only in that case.
        if (a[1] != nullptr && a[1] != Py_None) dtype = Ref::borrow(a[1]);
        bool clock = false;
        bool reset = false;
        if (a[2] != nullptr) {
            const auto f = convert_flag(a[2], "clock");
            if (!f) return nullptr;
            clock = *f;
        }
        if (a[3] != nullptr) {
            const auto f = convert_flag(a[3], "reset");
            if (!f) return nullptr;
            reset = *f;
        }
        std::optional<std::uint8_t> polarity;
        // None leaves polarity unset, as leaving it out does; any other value must convert to a
        // u8.
        if (a[4] != nullptr && a[4] != Py_None) {
            const auto p = convert_u8(a[4], "polarity");
            if (!p) return nullptr;
            polarity = *p;
        }
        if (!dtype) {
            Ref numpy(PyImport_ImportModule("numpy"));
            if (!numpy) return nullptr;
            dtype = Ref(PyObject_GetAttrString(numpy.get(), "uint"));
            if (!dtype) return nullptr;
        }

        // tp_alloc zeroes the memory but runs no C++ constructor, so the BorrowFlag and the
        // optional are built in place. The release hands dtype's strong reference to the object.
        PyObject* obj = type->tp_alloc(type, 0);
        if (obj == nullptr) return nullptr;
        auto* pc = reinterpret_cast<PortConfigObject*>(obj);
        new (&pc->borrow) BorrowFlag();
        pc->shape[0] = shape[0];
        pc->shape[1] = shape[1];
        pc->dtype = dtype.release();
        new (&pc->polarity) std::optional<std::uint8_t>(polarity);
        pc->clock = clock;
        pc->reset = reset;
        return obj;
    });
}

// The two placement-built members are trivially destructible, so only dtype needs releasing. An
// instance of a heap type holds a reference to its type, which is dropped after tp_free.
void port_config_dealloc(PyObject* self) {
    auto* pc = reinterpret_cast<PortConfigObject*>(self);
    PyTypeObject* type = Py_TYPE(self);
    Py_CLEAR(pc->dtype);
    type->tp_free(self);
    Py_DECREF(type);
}

// A setter receives a null value for `del`, and every PortConfig attribute refuses it.
int refuse_delete() {
    PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
    return -1;
}

// Runs store(pc) under an exclusive borrow once the value is converted.
template <class F>
int store_field(PyObject* self, F&& store) {
    // Callers convert the value before this, outside the borrow, so Python code run by a
    // conversion meets no held borrow. The exclusive borrow is refused, with the RuntimeError set,
    // while any other borrow of this config is held.
    PortConfigObject* pc = as_port_config(self);
    if (pc == nullptr) return -1;
    ExclusiveBorrow borrow(pc->borrow);
    if (!borrow.ok()) return -1;
    store(pc);
    return 0;
}

template <class F>
PyObject* read_field(PyObject* self, F&& read) {
    // Shared borrows may overlap each other but not an exclusive one. The borrow ends when read
    // returns.
    PortConfigObject* pc = as_port_config(self);
    if (pc == nullptr) return nullptr;
    SharedBorrow borrow(pc->borrow);
    if (!borrow.ok()) return nullptr;
    return read(pc);
}

PyObject* get_shape(PyObject* self, void*) {
    return read_field(self, [](PortConfigObject* pc) {
        // Both dimensions are u64, so they are built as unsigned long long ("K") and none is
        // truncated.
        return Py_BuildValue("(KK)", static_cast<unsigned long long>(pc->shape[0]),
                             static_cast<unsigned long long>(pc->shape[1]));
    });
}

int set_shape(PyObject* self, PyObject* value, void*) {
    if (value == nullptr) return refuse_delete();
    // The shape is converted before the borrow; extract_shape refuses a tuple whose length is not
    // two.
    const auto shape = extract_shape(value, "shape");
    if (!shape) return -1;
    return store_field(self, [&](PortConfigObject* pc) {
        pc->shape[0] = (*shape)[0];
        pc->shape[1] = (*shape)[1];
    });
}

PyObject* get_dtype(PyObject* self, void*) {
    return read_field(self, [](PortConfigObject* pc) { return Py_NewRef(pc->dtype); });
}

int set_dtype(PyObject* self, PyObject* value, void*) {
    if (value == nullptr) return refuse_delete();
    // Any object, None included, is kept as given; the old one is released
    // only after the borrow ends, since its finalizer may run Python code.
    Ref old;
    const int r =
        store_field(self, [&](PortConfigObject* pc) { old = Ref(std::exchange(pc->dtype, Py_NewRef(value))); });
    return r;
}

PyObject* get_clock(PyObject* self, void*) {
    return read_field(self, [](PortConfigObject* pc) { return PyBool_FromLong(pc->clock); });
}

int set_clock(PyObject* self, PyObject* value, void*) {
    if (value == nullptr) return refuse_delete();
    const auto flag = convert_flag(value, "clock");
    if (!flag) return -1;
    return store_field(self, [&](PortConfigObject* pc) { pc->clock = *flag; });
}

PyObject* get_reset(PyObject* self, void*) {
    return read_field(self, [](PortConfigObject* pc) { return PyBool_FromLong(pc->reset); });
}

int set_reset(PyObject* self, PyObject* value, void*) {
    if (value == nullptr) return refuse_delete();
    const auto flag = convert_flag(value, "reset");
    if (!flag) return -1;
    return store_field(self, [&](PortConfigObject* pc) { pc->reset = *flag; });
}

PyObject* get_polarity(PyObject* self, void*) {
    return read_field(self, [](PortConfigObject* pc) -> PyObject* {
        // An unset polarity reads as None, and a set one as an int from 0 to 255.
        if (!pc->polarity) Py_RETURN_NONE;
        return PyLong_FromLong(*pc->polarity);
    });
}

int set_polarity(PyObject* self, PyObject* value, void*) {
    if (value == nullptr) return refuse_delete();
    // Assigning None clears polarity; any other value must convert to a u8.
    std::optional<std::uint8_t> polarity;
    if (value != Py_None) {
        const auto p = convert_u8(value, "polarity");
        if (!p) return -1;
        polarity = *p;
    }
    return store_field(self, [&](PortConfigObject* pc) { pc->polarity = polarity; });
}

// The all-null entry ends the table. Every field has both a getter and a setter.
PyGetSetDef kGetSet[] = {
    {"shape", get_shape, set_shape, KELMORA_DOC_PortConfig_shape, nullptr},
    {"dtype", get_dtype, set_dtype, KELMORA_DOC_PortConfig_dtype, nullptr},
    {"clock", get_clock, set_clock, KELMORA_DOC_PortConfig_clock, nullptr},
    {"reset", get_reset, set_reset, KELMORA_DOC_PortConfig_reset, nullptr},
    {"polarity", get_polarity, set_polarity, KELMORA_DOC_PortConfig_polarity, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* port_config_type() {
    // The class is built once and cached. A failed build caches nothing, so the next call tries
    // again.
    static PyTypeObject* type = nullptr;
    if (type != nullptr) return type;
    // The doc lines up to the "--" line form CPython's text signature for the constructor.
    PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>("PortConfig(shape=..., dtype=None, clock=False, reset=False, "
                                      "polarity=None)\n--\n\n" KELMORA_DOC_PortConfig)},
        {Py_tp_new, reinterpret_cast<void*>(port_config_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(port_config_dealloc)},
        {Py_tp_getset, kGetSet},
        {0, nullptr},
    };
    // There is no per-item size. Py_TPFLAGS_IMMUTABLETYPE forbids setting the class's attributes,
    // and without Py_TPFLAGS_BASETYPE the class cannot be subclassed.
    PyType_Spec spec{"builtins.PortConfig", static_cast<int>(sizeof(PortConfigObject)), 0,
                     Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
    type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    return type;
}

}  // namespace kelmora::py
