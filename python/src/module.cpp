// The module kelmora: single-phase initialisation, one module object for the
// whole process, refused in any interpreter but the first.
#include <atomic>
#include <cstdint>

#include "module_texts.hpp"
#include "objects.hpp"
#include "pyref.hpp"

namespace kelmora::py {

namespace {

PyModuleDef g_module_def = {
    PyModuleDef_HEAD_INIT,
    "kelmora",
    "",
    0,  // no per-module state; 0 (not -1) so a re-import calls us again and gets the same object
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

std::atomic<std::int64_t> g_first_interpreter{-1};
PyMutex g_init_lock{};
PyObject* g_module = nullptr;

int add_class(PyObject* module, const char* name, PyTypeObject* type) {
    if (type == nullptr) return -1;
    PyObject* mdict = PyModule_GetDict(module);
    PyObject* all = nullptr;
    const int found = PyDict_GetItemStringRef(mdict, "__all__", &all);
    if (found < 0) return -1;
    Ref all_ref(all);
    if (found == 0) {
        all_ref = Ref(PyList_New(0));
        if (!all_ref || PyDict_SetItemString(mdict, "__all__", all_ref.get()) < 0) return -1;
    }
    if (!PyList_Check(all_ref.get())) {
        PyErr_SetString(PyExc_TypeError, "'__all__' of the module is not a list");
        return -1;
    }
    Ref text(PyUnicode_FromString(name));
    if (!text || PyList_Append(all_ref.get(), text.get()) < 0) return -1;
    return PyModule_AddObjectRef(module, name, reinterpret_cast<PyObject*>(type));
}

int add_module_classes(PyObject* module) {
    if (add_class(module, "PortConfig", port_config_type()) < 0) return -1;
    if (add_class(module, "Ports", ports_type()) < 0) return -1;
    if (add_class(module, "HardwareDesign", hardware_design_type()) < 0) return -1;
    return PyModule_AddStringConstant(module, "__version__", KELMORA_VERSION);
}

PyObject* init_module() {
    PyInterpreterState* interp = PyInterpreterState_Get();
    const std::int64_t id = PyInterpreterState_GetID(interp);
    if (id < 0) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
        return nullptr;
    }
    std::int64_t expected = -1;
    if (!g_first_interpreter.compare_exchange_strong(expected, id) && expected != id) {
        PyErr_SetString(PyExc_ImportError,
                        "kelmora does not support sub-interpreters: it can only be imported in the first "
                        "interpreter that imported it");
        return nullptr;
    }

    // Creating the classes can run a collection, and a finalizer could import
    // us again on this thread: refuse that rather than wait on ourselves.
    thread_local bool t_initialising = false;
    if (t_initialising) {
        PyErr_SetString(PyExc_ImportError, "kelmora is being imported on this thread already");
        return nullptr;
    }
    // Waiting here detaches the thread state, so another importing thread
    // can finish creating the module.
    PyMutex_Lock(&g_init_lock);
    t_initialising = true;
    if (g_module == nullptr) {
        Ref module(PyModule_Create(&g_module_def));
        if (module && add_module_classes(module.get()) == 0) {
            install_fork_handler();
            g_module = module.release();
        }
    }
    PyObject* result = g_module != nullptr ? Py_NewRef(g_module) : nullptr;
    t_initialising = false;
    PyMutex_Unlock(&g_init_lock);
    return result;
}

}  // namespace

}  // namespace kelmora::py

PyMODINIT_FUNC PyInit_kelmora(void) { return kelmora::py::init_module(); }
