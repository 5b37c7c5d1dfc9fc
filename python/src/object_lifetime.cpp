// Reclaiming HardwareDesign and Ports objects. A design's __dict__ holds its
// Ports object and the Ports object holds the design, so both classes take
// part in cycle collection; otherwise no design would ever be freed.
#include "objects.hpp"

namespace kelmora::py {

namespace {

// Only instances of heap types hold a reference to their type, so only those visit it.
bool is_heap_type(PyObject* self) { return PyType_HasFeature(Py_TYPE(self), Py_TPFLAGS_HEAPTYPE) != 0; }

// A floor of 33,554,432 bytes (32 MiB) for the collection threshold.
constexpr std::uint64_t kMinCollectBytes = std::uint64_t{32} << 20;
// Guarded by the interpreter lock.
std::uint64_t g_live_design_bytes = 0;
std::uint64_t g_collect_at = kMinCollectBytes;

}  // namespace

// Collects only when live design bytes reach the threshold and automatic collection is on. The
// next threshold is twice the surviving bytes, with a 32 MiB floor: 20 MiB surviving gives 40 MiB,
// and 10 MiB gives 32 MiB.
void collect_if_designs_pile_up() {
    if (g_live_design_bytes < g_collect_at || PyGC_IsEnabled() == 0) return;
    PyGC_Collect();
    const std::uint64_t live = g_live_design_bytes;
    g_collect_at = live > kMinCollectBytes / 2 ? 2 * live : kMinCollectBytes;
}

// The footprint is stored in the object so that dealloc subtracts exactly what was added. A null
// design counts as 0.
void count_design_bytes(HardwareDesignObject* hd) {
    hd->footprint = hd->design != nullptr ? design_footprint(*hd->design) : 0;
    g_live_design_bytes += hd->footprint;
}

int hardware_design_traverse(PyObject* self, visitproc visit, void* arg) {
    auto* hd = reinterpret_cast<HardwareDesignObject*>(self);
    if (is_heap_type(self)) Py_VISIT(Py_TYPE(self));
    Py_VISIT(hd->dict);
    return 0;
}

int hardware_design_clear(PyObject* self) {
    auto* hd = reinterpret_cast<HardwareDesignObject*>(self);
    Py_CLEAR(hd->dict);
    return 0;
}

// The object is untracked first so the collector never visits it half torn down, and weak
// references are cleared while its fields are still valid.
void hardware_design_dealloc(PyObject* self) {
    auto* hd = reinterpret_cast<HardwareDesignObject*>(self);
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    if (hd->weakreflist != nullptr) PyObject_ClearWeakRefs(self);
    Py_CLEAR(hd->dict);
    g_live_design_bytes -= hd->footprint;
    hd->footprint = 0;
    delete hd->design;
    hd->design = nullptr;
    type->tp_free(self);
    if ((type->tp_flags & Py_TPFLAGS_HEAPTYPE) != 0) Py_DECREF(type);
}

// The design reference is visited because it closes the cycle through the design's __dict__.
int ports_traverse(PyObject* self, visitproc visit, void* arg) {
    auto* po = reinterpret_cast<PortsObject*>(self);
    if (is_heap_type(self)) Py_VISIT(Py_TYPE(self));
    Py_VISIT(po->dict);
    Py_VISIT(po->design);
    return 0;
}

int ports_clear(PyObject* self) {
    auto* po = reinterpret_cast<PortsObject*>(self);
    Py_CLEAR(po->dict);
    Py_CLEAR(po->design);
    return 0;
}

// The table is plain C++ and is deleted here; the type is read before tp_free for the same reason
// as in hardware_design_dealloc.
void ports_dealloc(PyObject* self) {
    auto* po = reinterpret_cast<PortsObject*>(self);
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    Py_CLEAR(po->dict);
    Py_CLEAR(po->design);
    delete po->table;
    po->table = nullptr;
    type->tp_free(self);
    if ((type->tp_flags & Py_TPFLAGS_HEAPTYPE) != 0) Py_DECREF(type);
}

}  // namespace kelmora::py
