// Matching call arguments to parameters, and the argument conversions, with
// the TypeError texts users see.
#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

#include "closest_name.hpp"
#include "kelmora/fmt.hpp"
#include "objects.hpp"
#include "pyref.hpp"

namespace kelmora::py {

namespace {

void type_error(const std::string& text) { PyErr_SetString(PyExc_TypeError, text.c_str()); }

// Example: {a, b} gives 'a' and 'b'; {a, b, c} gives 'a', 'b', and 'c'; a single name gives 'a';
// an empty list gives an empty string.
std::string quoted_list(std::span<const char* const> names) {
    std::string out;
    const std::size_t n = names.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
            if (n == 2) {
                out += " and ";
            } else if (i + 1 == n) {
                out += ", and ";
            } else {
                out += ", ";
            }
        }
        out += '\'';
        out += names[i];
        out += '\'';
    }
    return out;
}

// The index of the parameter called `key`, or -1; key is a str.
Py_ssize_t param_index(PyObject* key, std::span<const char* const> names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Names are compared in order and the first match wins.
        if (PyUnicode_CompareWithASCIIString(key, names[i]) == 0) return static_cast<Py_ssize_t>(i);
    }
    return -1;
}

// Converts a pending exception of a non-integer argument into the TypeError
// wrapping rule; the caller returns nullopt afterwards.
std::optional<std::int64_t> index_as_i64(PyObject* o, const char* argname) {
    // Accepts ints and objects with __index__. Anything else, such as a float, raises TypeError,
    // which wrap_arg_error prefixes with the argument name.
    Ref idx(PyNumber_Index(o));
    if (!idx) {
        wrap_arg_error(argname);
        return std::nullopt;
    }
    // A C long, as the interpreter converts: its own OverflowError beyond 64 bits.
    const long v = PyLong_AsLong(idx.get());
    // A result of -1 is also a valid value, so only a pending exception marks failure.
    if (v == -1 && PyErr_Occurred()) {
        wrap_arg_error(argname);
        return std::nullopt;
    }
    return static_cast<std::int64_t>(v);
}

template <class T>
std::optional<T> convert_small_unsigned(PyObject* o, const char* argname) {
    const auto v = index_as_i64(o, argname);
    if (!v) return std::nullopt;
    // Negatives and values above T's maximum are rejected. Example: 256 for uint8. The
    // OverflowError is set directly and is not passed to wrap_arg_error.
    if (*v < 0 || static_cast<std::uint64_t>(*v) > std::numeric_limits<T>::max()) {
        PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
        return std::nullopt;
    }
    return static_cast<T>(*v);
}

// The parameters there are, and the one a mistyped keyword most likely
// means: the first that starts with it, else the closest.
std::string keyword_note(std::string_view key, std::span<const char* const> names) {
    const std::vector<std::string_view> params(names.begin(), names.end());
    if (params.empty()) return "it takes no arguments";
    // An empty key matches no prefix and falls through to closest_name.
    const auto prefixed = std::find_if(params.begin(), params.end(),
                                       [&](std::string_view p) { return !key.empty() && p.starts_with(key); });
    const std::string meant = prefixed != params.end() ? std::string(*prefixed) : *closest_name(key, params);
    // Example: key "wid" with parameters width and depth gives "its parameters are 'width' and
    // 'depth'; the closest to 'wid' is 'width'".
    return fmt("its {} {}; the closest to '{}' is '{}'", names.size() == 1 ? "parameter is" : "parameters are",
               quoted_list(names), key, meant);
}

}  // namespace

// Fills out[i] with the argument for names[i]. The first `required` names must be given, and later
// slots stay empty when omitted. out needs at least names.size() slots. On false an exception is
// pending, either a TypeError built here or one raised while formatting a key.
bool match_args(const char* full_name, PyObject* args, PyObject* kwargs, std::span<const char* const> names,
                std::size_t required, std::span<Ref> out) {
    const std::size_t n = names.size();
    // Reset first, because an empty slot is what marks a parameter as not given.
    for (std::size_t i = 0; i < n; ++i) out[i] = Ref();

    // A null args means no positional arguments.
    const auto given = static_cast<std::size_t>(args != nullptr ? PyTuple_GET_SIZE(args) : 0);
    // Example: with required 1 and n 2, three arguments give "f takes from 1 to 2 positional
    // arguments but 3 were given".
    if (given > n) {
        const char* verb = given == 1 ? "was" : "were";
        if (required == n) {
            type_error(fmt("{} takes {} positional arguments but {} {} given", full_name, n, given, verb));
        } else {
            type_error(fmt("{} takes from {} to {} positional arguments but {} {} given", full_name, required, n, given,
                           verb));
        }
        return false;
    }
    for (std::size_t i = 0; i < given; ++i) out[i] = Ref::borrow(PyTuple_GET_ITEM(args, static_cast<Py_ssize_t>(i)));

    if (kwargs != nullptr) {
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        Py_ssize_t pos = 0;
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
            // A key that is not a str never matches, so it is reported as an unexpected keyword.
            const Py_ssize_t idx = PyUnicode_Check(key) ? param_index(key, names) : -1;
            if (idx < 0) {
                const Ref keep = Ref::borrow(key);  // str() may run code that drops the dict's entry
                Ref text(PyObject_Str(key));
                if (!text) return false;
                const char* k = PyUnicode_AsUTF8(text.get());
                if (k == nullptr) return false;
                type_error(fmt("{} got an unexpected keyword argument '{}'", full_name, k));
                // The note lists the parameters and the name most likely meant.
                const std::string note[] = {keyword_note(k, names)};
                add_notes(note);
                return false;
            }
            const auto i = static_cast<std::size_t>(idx);
            // A keyword naming a slot already filled by position is an error. Two keywords cannot
            // name the same slot, since dict keys are unique.
            if (i < given) {
                type_error(fmt("{} got multiple values for argument '{}'", full_name, names[i]));
                return false;
            }
            out[i] = Ref::borrow(value);
        }
    }

    // Only the first `required` slots are checked, in order. Example: "f missing 2 required
    // positional arguments: 'a' and 'b'".
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < required; ++i) {
        if (!out[i]) missing.push_back(names[i]);
    }
    if (!missing.empty()) {
        type_error(fmt("{} missing {} required positional {}: {}", full_name, missing.size(),
                       missing.size() == 1 ? "argument" : "arguments", quoted_list(missing)));
        return false;
    }
    return true;
}

// Only an exception of exactly TypeError is rewrapped, because Py_IS_TYPE does not match
// subclasses; any other exception is put back unchanged. Example: a TypeError with text T becomes
// TypeError("argument 'x': T"), keeping the old cause. If a step fails, that step's error stays
// pending and the original is dropped when `first` goes out of scope.
void wrap_arg_error(const char* argname) {
    PyObject* exc = PyErr_GetRaisedException();
    if (exc == nullptr) return;
    if (!Py_IS_TYPE(exc, reinterpret_cast<PyTypeObject*>(PyExc_TypeError))) {
        PyErr_SetRaisedException(exc);
        return;
    }
    Ref first(exc);
    Ref text(PyObject_Str(first.get()));
    if (!text) return;
    Ref msg(PyUnicode_FromFormat("argument '%s': %U", argname, text.get()));
    if (!msg) return;
    Ref wrapped(PyObject_CallOneArg(PyExc_TypeError, msg.get()));
    if (!wrapped) return;
    if (PyObject* cause = PyException_GetCause(first.get())) PyException_SetCause(wrapped.get(), cause);
    PyErr_SetRaisedException(wrapped.release());
}

// Always returns nullptr, so callers can return its result directly. Example text: "'int' object
// cannot be cast as 'str'".
PyObject* raise_cast_error(PyObject* obj, const char* expected) {
    Ref name(PyType_GetQualName(Py_TYPE(obj)));
    if (!name) return nullptr;
    PyErr_Format(PyExc_TypeError, "'%U' object cannot be cast as '%s'", name.get(), expected);
    return nullptr;
}

// Accepts only str. The explicit size keeps embedded NULs. A str that cannot be encoded to UTF-8
// raises UnicodeEncodeError, which wrap_arg_error leaves unwrapped.
std::optional<std::string> convert_text(PyObject* o, const char* argname) {
    if (!PyUnicode_Check(o)) {
        raise_cast_error(o, "str");
        wrap_arg_error(argname);
        return std::nullopt;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(o, &size);
    if (data == nullptr) {
        wrap_arg_error(argname);
        return std::nullopt;
    }
    return std::string(data, static_cast<std::size_t>(size));
}

// Three outcomes: false with an exception set, true with `out` holding the UTF-8 text, or true
// with `out` empty for a str that cannot be encoded to UTF-8.
bool convert_name(PyObject* o, const char* argname, std::optional<std::string>& out) {
    out.reset();
    if (!PyUnicode_Check(o)) {
        raise_cast_error(o, "str");
        wrap_arg_error(argname);
        return false;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(o, &size);
    if (data == nullptr) {
        // Only UnicodeEncodeError is swallowed; any other failure stays pending.
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
        PyErr_Clear();
        return true;
    }
    out.emplace(data, static_cast<std::size_t>(size));
    return true;
}

// Recognises NumPy's boolean scalar by type name "bool_" or "bool" and module "numpy", without
// importing NumPy. Failed lookups are cleared and count as no.
bool is_numpy_bool(PyObject* o) {
    PyTypeObject* t = Py_TYPE(o);
    Ref name(PyType_GetName(t));
    if (!name) {
        PyErr_Clear();
        return false;
    }
    if (PyUnicode_CompareWithASCIIString(name.get(), "bool_") != 0 &&
        PyUnicode_CompareWithASCIIString(name.get(), "bool") != 0)
        return false;
    Ref module(PyType_GetModuleName(t));
    if (!module) {
        PyErr_Clear();
        return false;
    }
    return PyUnicode_Check(module.get()) && PyUnicode_CompareWithASCIIString(module.get(), "numpy") == 0;
}

std::optional<bool> convert_flag(PyObject* o, const char* argname) {
    // True and False are singletons, so identity gives the value.
    if (PyBool_Check(o)) return o == Py_True;
    if (!is_numpy_bool(o)) {
        raise_cast_error(o, "bool");
        wrap_arg_error(argname);
        return std::nullopt;
    }
    // The truth value comes from the type's nb_bool slot, and a negative result means it raised.
    PyNumberMethods* nb = Py_TYPE(o)->tp_as_number;
    if (nb == nullptr || nb->nb_bool == nullptr) {
        Ref name(PyType_GetQualName(Py_TYPE(o)));
        if (name)
            PyErr_Format(PyExc_TypeError, "object of type '%U' does not define a '__bool__' conversion", name.get());
        wrap_arg_error(argname);
        return std::nullopt;
    }
    const int truth = nb->nb_bool(o);
    if (truth < 0) {
        wrap_arg_error(argname);
        return std::nullopt;
    }
    return truth != 0;
}

std::optional<std::uint8_t> convert_u8(PyObject* o, const char* argname) {
    return convert_small_unsigned<std::uint8_t>(o, argname);
}

std::optional<std::uint32_t> convert_u32(PyObject* o, const char* argname) {
    return convert_small_unsigned<std::uint32_t>(o, argname);
}

// Converts directly to unsigned long long, so negatives and values above 2^64-1 raise
// OverflowError from the interpreter. That error passes through wrap_arg_error unchanged.
std::optional<std::uint64_t> convert_u64(PyObject* o, const char* argname) {
    Ref idx(PyNumber_Index(o));
    if (!idx) {
        wrap_arg_error(argname);
        return std::nullopt;
    }
    const unsigned long long v = PyLong_AsUnsignedLongLong(idx.get());
    // 2^64-1 converts to the same all-ones value as the error return, so the pending exception
    // decides.
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        wrap_arg_error(argname);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(v);
}

// Accepts str, bytes or os.PathLike through PyOS_FSPath. A str is encoded with the filesystem
// encoding and bytes are used as they are, so the result is the raw path bytes.
std::optional<std::string> convert_path(PyObject* o, const char* argname) {
    Ref path(PyOS_FSPath(o));
    if (!path) {
        wrap_arg_error(argname);
        return std::nullopt;
    }
    Ref bytes;
    if (PyUnicode_Check(path.get())) {
        bytes = Ref(PyUnicode_EncodeFSDefault(path.get()));
        if (!bytes) {
            wrap_arg_error(argname);
            return std::nullopt;
        }
    } else {
        bytes = std::move(path);
    }
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) < 0) {
        wrap_arg_error(argname);
        return std::nullopt;
    }
    return std::string(data, static_cast<std::size_t>(size));
}

// Requires a tuple of exactly two integers in 0..2^64-1. A non-tuple gets a wrapped TypeError plus
// the note, and a wrong length gets an unwrapped ValueError plus the note. Element errors come
// from convert_u64 without the note.
std::optional<Shape> extract_shape(PyObject* o, const char* argname) {
    static const std::string kShapeNote[] = {
        "a port's shape is a tuple (1, n): n elements of equal width, least significant first, with n dividing "
        "the port's width"};
    if (!PyTuple_Check(o)) {
        raise_cast_error(o, "tuple");
        wrap_arg_error(argname);
        add_notes(kShapeNote);
        return std::nullopt;
    }
    const Py_ssize_t len = PyTuple_GET_SIZE(o);
    if (len != 2) {
        PyErr_Format(PyExc_ValueError, "expected tuple of length 2, but got tuple of length %zd", len);
        add_notes(kShapeNote);
        return std::nullopt;
    }
    Shape shape{};
    for (Py_ssize_t i = 0; i < 2; ++i) {
        const auto v = convert_u64(PyTuple_GET_ITEM(o, i), argname);
        if (!v) return std::nullopt;
        shape[static_cast<std::size_t>(i)] = *v;
    }
    return shape;
}

}  // namespace kelmora::py
