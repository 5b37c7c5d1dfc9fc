// How failures of the core reach Python: RuntimeError with the error's
// message (MemoryError for a net store too large to make), pending Python exceptions as they are, internal failures as
// an exception class that ordinary `except Exception` handlers let pass.
#include <cstdio>

#include "objects.hpp"
#include "pyref.hpp"

namespace kelmora::py {

PyObject* internal_error_type() {
    static PyObject* type = nullptr;
    if (type == nullptr) {
        // Derived from BaseException directly, so that a violated invariant is
        // not swallowed by code that catches Exception.
        type = PyErr_NewExceptionWithDoc("kelmora.InternalFailure",
                                         "A violated internal invariant of the simulator; the call was aborted.",
                                         PyExc_BaseException, nullptr);
    }
    return type;
}

namespace {

void set_runtime_error(const std::string& text) { PyErr_SetString(PyExc_RuntimeError, text.c_str()); }

// "file:line" of the innermost Python frame, for the diagnostic.
std::string python_caller() {
    PyFrameObject* frame = PyThreadState_GetFrame(PyThreadState_Get());
    if (frame == nullptr) return "<no Python frame>";
    Ref frame_ref(reinterpret_cast<PyObject*>(frame));
    Ref code(reinterpret_cast<PyObject*>(PyFrame_GetCode(frame)));
    std::string where = "<unknown>";
    if (code) {
        Ref file(PyObject_GetAttrString(code.get(), "co_filename"));
        if (!file) {
            PyErr_Clear();
        } else if (PyUnicode_Check(file.get())) {
            if (const char* s = PyUnicode_AsUTF8(file.get())) {
                where = s;
            } else {
                PyErr_Clear();
            }
        }
    }
    return where + ":" + std::to_string(PyFrame_GetLineNumber(frame));
}

}  // namespace

void add_notes(std::span<const std::string> notes) {
    if (notes.empty()) return;
    PyObject* exc = PyErr_GetRaisedException();
    if (exc == nullptr) return;
    for (const std::string& note : notes) {
        Ref text(PyUnicode_DecodeUTF8(note.data(), static_cast<Py_ssize_t>(note.size()), "replace"));
        Ref done(text ? PyObject_CallMethod(exc, "add_note", "O", text.get()) : nullptr);
        if (!done) {
            // The error itself matters more than its notes.
            PyErr_Clear();
            break;
        }
    }
    PyErr_SetRaisedException(exc);
}

PyObject* raise_design_error(const DesignError& e) {
    if (e.kind == DesignError::Kind::Interrupted) {
        // The cancel hook stopped the run because PyErr_CheckSignals raised.
        if (!PyErr_Occurred()) set_runtime_error(e.message());
        return nullptr;
    }
    if (e.kind == DesignError::Kind::NetStore) {
        PyErr_SetString(PyExc_MemoryError, e.message().c_str());
    } else if (e.kind == DesignError::Kind::CellMapping) {
        // The caller's own mistake in an argument.
        PyErr_SetString(PyExc_ValueError, e.message().c_str());
    } else {
        set_runtime_error(e.message());
    }
    add_notes(e.notes);
    return nullptr;
}

PyObject* raise_bit_error(const BitError& e) {
    set_runtime_error(e.message());
    return nullptr;
}

PyObject* raise_internal(const InternalFailure& f) {
    std::fprintf(stderr, "kelmora: internal failure at %s: %s\n", python_caller().c_str(), f.text().c_str());
    std::fflush(stderr);
    PyObject* type = internal_error_type();
    if (type == nullptr) return nullptr;
    Ref text(PyUnicode_DecodeUTF8(f.text().data(), static_cast<Py_ssize_t>(f.text().size()), "replace"));
    if (!text) return nullptr;
    PyErr_SetObject(type, text.get());
    return nullptr;
}

HardwareDesignObject* as_design(PyObject* self) {
    PyTypeObject* type = hardware_design_type();
    if (type == nullptr) return nullptr;
    if (self == nullptr || !PyObject_TypeCheck(self, type)) {
        if (self == nullptr) {
            PyErr_SetString(PyExc_TypeError, "'NoneType' object cannot be cast as 'HardwareDesign'");
        } else {
            raise_cast_error(self, "HardwareDesign");
        }
        return nullptr;
    }
    return reinterpret_cast<HardwareDesignObject*>(self);
}

}  // namespace kelmora::py
