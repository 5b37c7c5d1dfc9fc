/*
 * Turns construction's failures into Python errors and warnings that name the file involved and
 * the argument it came from. raise_read_failure and raise_load_error set the exception and attach
 * their notes, through add_notes or raise_design_error. Both return nullptr, so a caller can
 * return their result directly. Paths are shown the way Python would print them, as the repr of
 * their file-system decoding.
 */
#include "construction_notes.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "kelmora/fmt.hpp"
#include "kelmora/netlist/diagnosis.hpp"

namespace kelmora::py {

namespace {

// The path as Python shows it: the repr of its file-system decoding.
std::string shown_path(const std::string& path) {
    // If decoding or repr fails, the error is cleared and the raw bytes are quoted instead, so
    // building a message never leaves a stray exception behind: "a.json" becomes 'a.json'.
    Ref text(PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size())));
    Ref repr(text ? PyObject_Repr(text.get()) : nullptr);
    const char* utf8 = repr ? PyUnicode_AsUTF8(repr.get()) : nullptr;
    if (utf8 == nullptr) {
        PyErr_Clear();
        return "'" + path + "'";
    }
    return utf8;
}

std::string file_text(const ConstructArgs& a, InputFile which) {
    return which == InputFile::Netlist ? fmt("the netlist file {} (netlist_path)", shown_path(a.netlist_path))
                                       : fmt("the order file {} (torder_path)", shown_path(a.torder_path));
}

// The buffer doubles from 4096 bytes only on ERANGE. The size check comes before the resize, so
// the last attempt uses 2097152 bytes. Any other failure, or a failure at that size, returns an
// empty string, and the caller then drops its note.
std::string working_directory() {
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return {};
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

}  // namespace

PyObject* raise_read_failure(const ConstructArgs& a, InputFile which, const ReadFailure& failure) {
    PyErr_SetString(PyExc_RuntimeError, failure.text.c_str());
    std::vector<std::string> notes{"while reading " + file_text(a, which)};
    const std::string& path = which == InputFile::Netlist ? a.netlist_path : a.torder_path;
    const char* argument = which == InputFile::Netlist ? "netlist_path" : "torder_path";
    // The working-directory note is added only for a missing file whose path does not start with
    // "/".
    if (failure.error_number == ENOENT && !path.starts_with("/")) {
        const std::string cwd = working_directory();
        if (!cwd.empty()) notes.push_back(fmt("the path is relative to the working directory {}", shown_path(cwd)));
    }
    if (failure.error_number == EISDIR)
        notes.push_back(
            fmt("hint: {} names a directory; flows/synth writes OUTDIR/TOP.json and OUTDIR/TOP.torder into "
                "the directory it is given",
                argument));
    add_notes(notes);
    return nullptr;
}

// An interruption gets no file note, since it is not about either file. Invalid UTF-8 is blamed on
// the order file, and any kind not listed is reported "in" the netlist file. The file note goes
// before the error's own notes.
PyObject* raise_load_error(const ConstructArgs& a, DesignError e) {
    std::string first;
    switch (e.kind) {
        case DesignError::Kind::Interrupted: return raise_design_error(e);
        case DesignError::Kind::Netlist: first = "while reading " + file_text(a, InputFile::Netlist); break;
        case DesignError::Kind::InvalidUtf8: first = "while reading " + file_text(a, InputFile::Order); break;
        case DesignError::Kind::TopModule:
            first = fmt("in {} and {}", file_text(a, InputFile::Netlist), file_text(a, InputFile::Order));
            break;
        case DesignError::Kind::CellMapping:
            first = "while applying cell_mapping to the cells of " + file_text(a, InputFile::Netlist);
            break;
        default: first = "in " + file_text(a, InputFile::Netlist); break;
    }
    e.notes.insert(e.notes.begin(), std::move(first));
    return raise_design_error(e);
}

// No text means nothing to warn about. PyErr_WarnEx returns -1 when a warnings filter turns the
// warning into an error.
bool warn_order_coverage(const ConstructArgs& a, const FlatNetlist& flat) {
    const auto text = order_coverage_text(flat.order_coverage, flat.top_name);
    if (!text) return true;
    const std::string message = file_text(a, InputFile::Order) + " " + *text;
    return PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1) == 0;
}

}  // namespace kelmora::py
