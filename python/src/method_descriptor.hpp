// Method descriptors for HardwareDesign that bind to any receiver, so the
// method itself checks its receiver and reports the module's own
// "'{}' object cannot be cast as '{}'" text (the interpreter's method
// descriptors refuse a foreign receiver with their own words first).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kelmora::py {

// A descriptor for def (METH_NOARGS or METH_VARARGS | METH_KEYWORDS) on the
// class owner; def must outlive the process. New reference or nullptr.
PyObject* new_method_descriptor(PyTypeObject* owner, PyMethodDef* def);

}  // namespace kelmora::py
