// The error values of the core, each variant with one fixed message, and the
// one exception type for internal failures.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <expected>
#include <string>
#include <variant>
#include <vector>

namespace kelmora {

// Failure of read_netlist: message plus the position where reading stopped.
struct JsonError {
    std::string message;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    // "{message} at line {line} column {column}", or the bare message when line is 0.
    std::string text() const;
};

struct CellError {
    enum class Kind : std::uint8_t { Unsupported, NotFound, Direction };
    Kind kind;
    std::string payload;
    std::string message() const;
};

struct PortError {
    enum class Kind : std::uint8_t { Direction, Conversion, Shape };
    Kind kind;
    std::string direction;                     // Direction
    std::array<std::uint64_t, 2> requested{};  // Shape
    std::array<std::uint64_t, 2> actual{};     // Shape
    std::string message() const;

    static PortError Dir(std::string text) { return {Kind::Direction, std::move(text), {}, {}}; }
    static PortError Shape(std::array<std::uint64_t, 2> req, std::array<std::uint64_t, 2> act) {
        return {Kind::Shape, {}, req, act};
    }
};

struct BitError {
    enum class Kind : std::uint8_t { Char, Int };
    Kind kind;
    std::string shown;  // the character, or the integer in decimal
    std::string message() const;
};

// A net store too large to make: one for every id up to max_id, each of
// bytes_per_net bytes, against the memory available now.
struct StoreError {
    std::uint64_t max_id = 0;
    std::uint64_t bytes_per_net = 0;
    std::uint64_t available = 0;
    std::string message() const;
};

struct DesignError {
    enum class Kind : std::uint8_t {
        TopModule,      // "Missing top module"
        MissingCell,    // "Cell `{}` doesn't exist"
        MissingModule,  // "No modules given"
        TopoOrder,      // "Module `{}` missing from topological order"
        Cell,           // the CellError's message
        Port,           // the PortError's message
        MissingReset,   // "No reset configured"
        MissingClock,   // "No clock configured"
        MissingSignal,  // "Signal `{}` doesn't exist"
        MissingNet,     // "Net `{}` doesn't exist"
        MissingPort,    // "Port `{}` doesn't exist"
        Netlist,        // the JsonError's text
        DoubleAssign,   // "Signal cannot be configured as both a reset and clock"
        // Beyond the fixed variants: a design whose passes never stop
        // changing nets, and a run stopped by the caller's cancellation hook
        // (the hook has already recorded why, e.g. a pending Python signal).
        NotSettled,   // "Design did not settle after {} passes"
        Interrupted,  // "Interrupted"
        // Loading a design: the order file's text could not be had (the
        // reader's own text), was no UTF-8, or its net store cannot be made.
        Read,         // the reader's text
        InvalidUtf8,  // "stream did not contain valid UTF-8"
        NetStore,     // the StoreError's message
        // A cell_mapping whose renames do not fit a cell it maps: a pin
        // left out, two pins onto one, a pin the target needs and nothing
        // becomes. The text names the source type and the pin.
        CellMapping,  // the text
    };
    Kind kind;
    std::string text;          // cell, module, signal or port name
    std::uint64_t number = 0;  // net id, pass count
    std::variant<std::monostate, CellError, PortError, JsonError, StoreError> inner;
    // What the reader needs to find the mistake (what was looked for, where,
    // what would work), shown below the message; never part of it, so the
    // fixed messages stay what callers match.
    std::vector<std::string> notes{};

    std::string message() const;
    DesignError&& note(std::string line) && {
        notes.push_back(std::move(line));
        return std::move(*this);
    }

    static DesignError simple(Kind k) { return {k, {}, 0, {}}; }
    static DesignError named(Kind k, std::string name) { return {k, std::move(name), 0, {}}; }
    static DesignError net(std::uint64_t id) { return {Kind::MissingNet, {}, id, {}}; }
    static DesignError port(PortError e) { return {Kind::Port, {}, 0, std::move(e)}; }
    static DesignError cell(CellError e) { return {Kind::Cell, {}, 0, std::move(e)}; }
    static DesignError netlist(JsonError e) { return {Kind::Netlist, {}, 0, std::move(e)}; }
    static DesignError store(StoreError e) { return {Kind::NetStore, {}, 0, e}; }
};

template <class T>
using Result = std::expected<T, DesignError>;

// A violated internal invariant, or input the core has no error value for
// ("no entry found for key", "index out of bounds: ...", "attempt to divide
// by zero", ...). The operation ends where it is met; nothing is rolled back.
class InternalFailure : public std::exception {
public:
    explicit InternalFailure(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

[[noreturn]] void fail_missing_key();                                  // "no entry found for key"
[[noreturn]] void fail_index(std::uint64_t len, std::uint64_t index);  // "index out of bounds: ..."

}  // namespace kelmora
