// A method descriptor that, unlike the interpreter's, leaves the receiver
// check to the method: HardwareDesign.eval(object()) then fails with the
// module's cast error. Bound access gives an ordinary built-in method.
#include "method_descriptor.hpp"

#include <cstring>
#include <string_view>

#include "pyref.hpp"

namespace kelmora::py {

namespace {

struct MethodDescrObject {
    PyObject_HEAD
    PyMethodDef* def;
    PyTypeObject* owner;  // strong
    PyObject* qualname;   // "{Class}.{method}"
};

// Ends the signature line at the head of ml_doc. The text from its first '(' up to this marker is
// the text signature, and the text after it is the docstring. For example,
// "eval($self)\n--\n\nSettle." gives "($self)" and "Settle.".
constexpr std::string_view kSigEnd = "\n--\n\n";

// Valid only for objects made by descr_type, whose memory has the MethodDescrObject layout.
MethodDescrObject* cast(PyObject* self) { return reinterpret_cast<MethodDescrObject*>(self); }

// Class access (obj null or None) hands back the descriptor itself as a new reference. Instance
// access binds def to obj as an ordinary built-in method without checking that obj is an owner
// instance, so the receiver check is left to the method.
PyObject* descr_get(PyObject* self, PyObject* obj, PyObject*) {
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyCFunction_NewEx(cast(self)->def, obj, nullptr);
}

// Runs when the descriptor is called with the receiver as first positional argument. The
// METHOD_DESCRIPTOR flag also routes obj.method() here. For example,
// HardwareDesign.eval_clocked(d, 3) calls the function with receiver d and the tuple (3,).
PyObject* descr_call(PyObject* self, PyObject* args, PyObject* kwargs) {
    MethodDescrObject* d = cast(self);
    const Py_ssize_t n = PyTuple_GET_SIZE(args);
    // With no positional argument there is no receiver to pass, so the call fails before the
    // method is reached.
    if (n < 1) {
        PyErr_Format(PyExc_TypeError, "unbound method %U() needs an argument", d->qualname);
        return nullptr;
    }
    PyObject* receiver = PyTuple_GET_ITEM(args, 0);
    if ((d->def->ml_flags & METH_NOARGS) != 0) {
        if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0) {
            PyErr_Format(PyExc_TypeError, "%U() takes no keyword arguments", d->qualname);
            return nullptr;
        }
        // The count excludes the receiver: eval(d, 1) reports "(1 given)".
        if (n != 1) {
            PyErr_Format(PyExc_TypeError, "%U() takes no arguments (%zd given)", d->qualname, n - 1);
            return nullptr;
        }
        return d->def->ml_meth(receiver, nullptr);
    }
    // A new tuple of the arguments after the receiver; the Ref drops it once the method returns or
    // if slicing failed.
    Ref rest(PyTuple_GetSlice(args, 1, n));
    if (!rest) return nullptr;
    // ml_meth is stored as a PyCFunction. For the keyword convention it is converted, through a
    // generic function pointer type, to the three-argument form the method was defined with.
    auto* meth = reinterpret_cast<PyCFunctionWithKeywords>(reinterpret_cast<void (*)()>(d->def->ml_meth));
    return meth(receiver, rest.get(), kwargs);
}

// The type pointer is read before tp_free, because the object's memory is gone afterwards. The
// reference each heap-type instance holds on its type is dropped last.
void descr_dealloc(PyObject* self) {
    MethodDescrObject* d = cast(self);
    PyTypeObject* type = Py_TYPE(self);
    Py_CLEAR(d->owner);
    Py_CLEAR(d->qualname);
    type->tp_free(self);
    Py_DECREF(type);
}

// Produces, for example, "<method 'eval' of 'HardwareDesign' objects>". The owner's qualified name
// is looked up on each call.
PyObject* descr_repr(PyObject* self) {
    MethodDescrObject* d = cast(self);
    Ref owner_name(PyType_GetQualName(d->owner));
    if (!owner_name) return nullptr;
    return PyUnicode_FromFormat("<method '%s' of '%U' objects>", d->def->ml_name, owner_name.get());
}

// A missing ml_doc becomes an empty view, so both getters treat no doc and empty doc alike.
std::string_view doc_of(const MethodDescrObject* d) {
    return d->def->ml_doc != nullptr ? std::string_view(d->def->ml_doc) : std::string_view();
}

PyObject* get_name(PyObject* self, void*) { return PyUnicode_FromString(cast(self)->def->ml_name); }
PyObject* get_qualname(PyObject* self, void*) { return Py_NewRef(cast(self)->qualname); }
PyObject* get_objclass(PyObject* self, void*) { return Py_NewRef(reinterpret_cast<PyObject*>(cast(self)->owner)); }

// Drops everything up to and including the signature marker; without the marker the whole doc is
// kept. An empty remainder reads as None.
PyObject* get_doc(PyObject* self, void*) {
    std::string_view doc = doc_of(cast(self));
    const auto end = doc.find(kSigEnd);
    if (end != std::string_view::npos) doc.remove_prefix(end + kSigEnd.size());
    if (doc.empty()) Py_RETURN_NONE;
    return PyUnicode_FromStringAndSize(doc.data(), static_cast<Py_ssize_t>(doc.size()));
}

// A signature exists only when a '(' comes before the marker. The result runs from that '(' up to
// the marker, so the method name in front is left out.
PyObject* get_text_signature(PyObject* self, void*) {
    const std::string_view doc = doc_of(cast(self));
    const auto open = doc.find('(');
    const auto end = doc.find(kSigEnd);
    if (open == std::string_view::npos || end == std::string_view::npos || open > end) Py_RETURN_NONE;
    const std::string_view sig = doc.substr(open, end - open);
    return PyUnicode_FromStringAndSize(sig.data(), static_cast<Py_ssize_t>(sig.size()));
}

// Every entry is read-only (no setter), and the table ends with an all-null sentinel.
PyGetSetDef kGetSet[] = {
    {"__name__", get_name, nullptr, nullptr, nullptr},
    {"__qualname__", get_qualname, nullptr, nullptr, nullptr},
    {"__doc__", get_doc, nullptr, nullptr, nullptr},
    {"__text_signature__", get_text_signature, nullptr, nullptr, nullptr},
    {"__objclass__", get_objclass, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The type is built on first use and cached for the rest of the process. A failed build leaves the
// cache null, so the next call tries again.
PyTypeObject* descr_type() {
    static PyTypeObject* type = nullptr;
    if (type != nullptr) return type;
    PyType_Slot slots[] = {
        {Py_tp_descr_get, reinterpret_cast<void*>(descr_get)},
        {Py_tp_call, reinterpret_cast<void*>(descr_call)},
        {Py_tp_dealloc, reinterpret_cast<void*>(descr_dealloc)},
        {Py_tp_repr, reinterpret_cast<void*>(descr_repr)},
        {Py_tp_getset, kGetSet},
        {0, nullptr},
    };
    // METHOD_DESCRIPTOR: calling it with the instance first equals binding
    // and calling, so obj.method() skips making a bound method.
    PyType_Spec spec{"kelmora.method", static_cast<int>(sizeof(MethodDescrObject)), 0,
                     Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION |
                         Py_TPFLAGS_METHOD_DESCRIPTOR,
                     slots};
    type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    return type;
}

}  // namespace

// The qualified name is built before allocating, so an early failure leaves nothing to free. The
// owner gains a new reference and the qualname's ownership moves from the Ref into the object. For
// example, owner HardwareDesign and def eval give "HardwareDesign.eval".
PyObject* new_method_descriptor(PyTypeObject* owner, PyMethodDef* def) {
    PyTypeObject* type = descr_type();
    if (type == nullptr) return nullptr;
    Ref owner_name(PyType_GetQualName(owner));
    if (!owner_name) return nullptr;
    Ref qualname(PyUnicode_FromFormat("%U.%s", owner_name.get(), def->ml_name));
    if (!qualname) return nullptr;
    PyObject* obj = type->tp_alloc(type, 0);
    if (obj == nullptr) return nullptr;
    MethodDescrObject* d = cast(obj);
    d->def = def;
    d->owner = reinterpret_cast<PyTypeObject*>(Py_NewRef(reinterpret_cast<PyObject*>(owner)));
    d->qualname = qualname.release();
    return obj;
}

}  // namespace kelmora::py
