// The module's object layouts and the helpers every Python-facing source
// shares: borrow flags, argument matching, conversions, error raising.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "claims.hpp"
#include "kelmora/errors.hpp"
#include "kelmora/kernel/design.hpp"
#include "pyref.hpp"

namespace kelmora::py {

// 0 free, n > 0 shared borrows, -1 one exclusive borrow.
struct BorrowFlag {
    std::atomic<std::intptr_t> v{0};
    bool try_shared();
    void release_shared();
    bool try_exclusive();
    void release_exclusive();
};

struct LockWaiter;

// A design's lock (design_lock.hpp). Guarded by the interpreter lock; all
// zero is a free lock.
struct DesignLock {
    const ThreadRecord* holder = nullptr;
    std::uint64_t depth = 0;     // nested holds of the holder
    LockWaiter* head = nullptr;  // waiting threads, first come first
    LockWaiter* tail = nullptr;
};

struct PortConfigObject {
    PyObject_HEAD
    BorrowFlag borrow;
    std::uint64_t shape[2];
    PyObject* dtype;  // strong reference
    std::optional<std::uint8_t> polarity;
    bool clock;
    bool reset;
};

struct HardwareDesignObject {
    PyObject_HEAD
    BorrowFlag borrow;
    DesignLock lock;
    PyObject* dict;
    PyObject* weakreflist;
    Design* design;           // owned
    std::uint64_t footprint;  // bytes of `design` counted among the live designs' memory
};

// A port as its stored array sees it, fixed at construction: bound to the
// nets of the port's own bits, never looked up again by a name (net names
// lose their whitespace and may collide with a port's).
struct PortBinding {
    bool is_output = false;
    std::uint64_t rows = 1;   // array elements
    std::uint64_t cols = 0;   // bits per array element
    std::uint64_t width = 0;  // bits of the port
    NetIds nets;
    // Empty when bit k is on nets[k] for every k. Otherwise the bit index of
    // each entry of nets: a bit that is "x" or "z", or beyond the net store,
    // has no net; a write drops it and a read gives 0.
    std::vector<std::uint64_t> at;
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using PortTable = std::unordered_map<std::string, PortBinding, TextHash, std::equal_to<>>;

struct PortsObject {
    PyObject_HEAD
    BorrowFlag borrow;
    PyObject* dict;
    PyObject* design;  // the owning HardwareDesign
    PortTable* table;  // owned: the ports by name, inputs and outputs
};

// Class objects, created once on first need (nullptr with an exception set on failure).
PyTypeObject* port_config_type();
PyTypeObject* ports_type();
PyTypeObject* hardware_design_type();
// The BaseException subclass for internal failures.
PyObject* internal_error_type();

// RAII borrow guards; ok() false means the borrow was refused and the
// RuntimeError "Already borrowed" / "Already mutably borrowed" is set.
// Each held borrow is a claim (claims.hpp), so a fork's child can release
// the borrows of threads it did not inherit. Movable, not copyable.
class SharedBorrow {
public:
    explicit SharedBorrow(BorrowFlag& f);
    ~SharedBorrow();
    SharedBorrow(SharedBorrow&& o) noexcept : flag_(o.flag_), claim_(std::move(o.claim_)) { o.flag_ = nullptr; }
    SharedBorrow& operator=(SharedBorrow&&) = delete;
    bool ok() const { return flag_ != nullptr; }

private:
    BorrowFlag* flag_;
    ClaimLink claim_;
};
class ExclusiveBorrow {
public:
    explicit ExclusiveBorrow(BorrowFlag& f);
    ~ExclusiveBorrow();
    ExclusiveBorrow(ExclusiveBorrow&& o) noexcept : flag_(o.flag_), claim_(std::move(o.claim_)) { o.flag_ = nullptr; }
    ExclusiveBorrow& operator=(ExclusiveBorrow&&) = delete;
    bool ok() const { return flag_ != nullptr; }

private:
    BorrowFlag* flag_;
    ClaimLink claim_;
};

// Argument matching: fills out[i] with a strong reference to the value of
// parameter i, or an empty one when left out. Strong, because converting one
// argument may run code (__index__, __fspath__) that empties the caller's
// keyword dict and so frees the others. Returns false with the TypeError of
// the matching table set. full_name is e.g. "HardwareDesign.eval_clocked()".
bool match_args(const char* full_name, PyObject* args, PyObject* kwargs, std::span<const char* const> names,
                std::size_t required, std::span<Ref> out);

// The matched arguments of a call with N parameters.
template <std::size_t N>
struct Matched {
    Ref ref[N];
    PyObject* operator[](std::size_t i) const { return ref[i].get(); }
};

// Conversions. On failure they return nullopt / false with the exception
// set, already wrapped as "argument '{}': {}" where the rules say so.
std::optional<std::string> convert_text(PyObject* o, const char* argname);
// A name to look something up by: as convert_text, but a str without a
// UTF-8 form (a lone surrogate), which can name nothing, leaves `out` empty
// and no exception. False only for the TypeError of a non-str.
bool convert_name(PyObject* o, const char* argname, std::optional<std::string>& out);
std::optional<bool> convert_flag(PyObject* o, const char* argname);
std::optional<std::uint8_t> convert_u8(PyObject* o, const char* argname);
std::optional<std::uint32_t> convert_u32(PyObject* o, const char* argname);
std::optional<std::uint64_t> convert_u64(PyObject* o, const char* argname);
// str, bytes or os.PathLike, as the file-system encoding's bytes (NULs kept:
// opening the file refuses them).
std::optional<std::string> convert_path(PyObject* o, const char* argname);
// A tuple of exactly two u64 (ValueError for another length).
std::optional<Shape> extract_shape(PyObject* o, const char* argname);
// Turns a pending TypeError (exactly that class) into
// TypeError("argument '{argname}': {text}"), keeping its cause.
void wrap_arg_error(const char* argname);
// True for numpy.bool_ scalars (type named "bool_" or "bool" in module "numpy").
bool is_numpy_bool(PyObject* o);

// Receiver check: TypeError "'{}' object cannot be cast as '{}'" unless self is a HardwareDesign.
HardwareDesignObject* as_design(PyObject* self);

// Adds each note to the pending exception (BaseException.add_note), shown
// under its message; str() of the exception stays the fixed text.
void add_notes(std::span<const std::string> notes);

// Raising. Each returns nullptr so callers can `return raise_...(...)`.
PyObject* raise_design_error(const DesignError& e);  // RuntimeError with the message and its notes (NetStore:
                                                     // MemoryError; Interrupted: keeps the pending exception)
PyObject* raise_bit_error(const BitError& e);
PyObject* raise_internal(const InternalFailure& f);  // diagnostic on stderr, then the BaseException subclass
PyObject* raise_cast_error(PyObject* obj, const char* expected);  // TypeError "'{}' object cannot be cast as '{}'"

// Runs f() and turns an escaping InternalFailure (or std::bad_alloc, or any
// other std::exception, as an internal failure) into the Python exception;
// returns f's result, or on failure nullptr (pointer results) / -1 (int).
template <class F>
auto guard(F&& f) -> decltype(f()) {
    using R = decltype(f());
    try {
        return f();
    } catch (const InternalFailure& e) {
        raise_internal(e);
    } catch (const std::bad_alloc&) {
        PyErr_SetString(PyExc_MemoryError, "kelmora ran out of memory");
    } catch (const std::exception& e) {
        raise_internal(InternalFailure(e.what()));
    }
    if constexpr (std::is_same_v<R, int>) {
        return -1;
    } else {
        return R{};
    }
}

// --- Methods of HardwareDesign (hardware_design.cpp builds the table) ---
PyObject* hd_reset(PyObject* self, PyObject* noargs);
PyObject* hd_eval(PyObject* self, PyObject* noargs);
PyObject* hd_eval_clocked(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* hd_eval_reset_clocked(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* hd_stick_signal(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* hd_unstick_signal(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* hd_is_port_input(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* hd_toggle_count(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* hd_netlist(PyObject* self, PyObject* noargs);
PyObject* hd_netlist_graph(PyObject* self, PyObject* noargs);

// Makes the Ports object for a new design (no ports yet, dict ready).
PortsObject* new_ports_object(PyObject* design);
// Enters port `name` of the design's top module, its shape final, bound to
// its own bits.
void bind_port(PortsObject* ports, const Design& d, const std::string& name);
// The nets of the port's own bits, in bit order; nullopt when one is "x" or "z".
std::optional<NetIds> port_nets(const Design& d, const std::string& name);

// --- Cycle collection (object_lifetime.cpp) ---
// A design and its Ports refer to each other (design -> __dict__ -> Ports ->
// design), so both are GC types, or a dropped pair would never be freed.
// ports_type() must use Py_TPFLAGS_HAVE_GC with these three slots, and
// new_ports_object must allocate through tp_alloc (which tracks the object).
// After ports_clear, PortsObject::design and ::dict may be nullptr: code
// reached from a finalizer must check design before using it.
int ports_traverse(PyObject* self, visitproc visit, void* arg);
int ports_clear(PyObject* self);
void ports_dealloc(PyObject* self);
int hardware_design_traverse(PyObject* self, visitproc visit, void* arg);
int hardware_design_clear(PyObject* self);
void hardware_design_dealloc(PyObject* self);

// The collector counts objects, not bytes: a loop that drops large designs
// would pile up hundreds of them between collections. Construction calls
// collect_if_designs_pile_up() first; it runs a collection once the live
// designs hold twice what they held after the last one (at least 32 MiB).
void collect_if_designs_pile_up();
void count_design_bytes(HardwareDesignObject* hd);  // sets hd->footprint

}  // namespace kelmora::py
