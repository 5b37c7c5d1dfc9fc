/*
 * Turns each error record's kind and payload into its message text, and provides two helpers that
 * throw InternalFailure for a missing map key or an out-of-range index. DesignError::message
 * switches on its kind. For the kinds that wrap another error, it forwards to the JsonError,
 * CellError, PortError or StoreError held in its variant.
 */
#include "kelmora/errors.hpp"

#include "kelmora/fmt.hpp"

namespace kelmora {

std::string JsonError::text() const {
    if (line == 0) return message;
    return fmt("{} at line {} column {}", message, line, column);
}

std::string CellError::message() const {
    switch (kind) {
        case Kind::Unsupported: return fmt("Unsupported cell `{}`", payload);
        case Kind::NotFound: return fmt("Cell `{}` not found in netlist", payload);
        case Kind::Direction: return fmt("Direction `{}` not supported", payload);
    }
    return {};
}

std::string PortError::message() const {
    switch (kind) {
        case Kind::Direction: return fmt("Direction `{}` not supported", direction);
        case Kind::Conversion: return "couldn't convert port to type";
        case Kind::Shape:
            // Shapes are two-element arrays; requested [4, 1] against actual [8, 1] gives
            // "incompatible shapes: requested=[4, 1], actual=[8, 1]".
            return fmt("incompatible shapes: requested=[{}, {}], actual=[{}, {}]", requested[0], requested[1],
                       actual[0], actual[1]);
    }
    return {};
}

std::string BitError::message() const { return fmt("Couldn't convert `{}` to a Bit, must be 0 or 1", shown); }

std::string StoreError::message() const {
    // A max_id of UINT64_MAX would need 2^64 entries, a count no 64-bit value can hold, so it gets
    // its own message instead of a byte figure.
    if (max_id == UINT64_MAX) return fmt("net id {} is too large: the net store cannot hold 2^64 nets", max_id);
    __extension__ using Wide = unsigned __int128;  // the product may not fit 64 bits
    // Ids run from 0 to max_id, hence max_id + 1 entries, and widening before adding 1 keeps that
    // sum from wrapping; max_id 999 with 8 bytes per net gives 8000 bytes.
    const Wide bytes = (static_cast<Wide>(max_id) + 1) * bytes_per_net;
    return fmt("net id {} needs a net store of {} bytes, more than half of the {} bytes of memory available", max_id,
               bytes, available);
}

std::string DesignError::message() const {
    switch (kind) {
        case Kind::TopModule: return "Missing top module";
        case Kind::MissingCell: return fmt("Cell `{}` doesn't exist", text);
        case Kind::MissingModule: return "No modules given";
        case Kind::TopoOrder: return fmt("Module `{}` missing from topological order", text);
        // std::get throws std::bad_variant_access if inner holds another alternative, so kind and
        // inner must be set together.
        case Kind::Cell: return std::get<CellError>(inner).message();
        case Kind::Port: return std::get<PortError>(inner).message();
        case Kind::MissingReset: return "No reset configured";
        case Kind::MissingClock: return "No clock configured";
        case Kind::MissingSignal: return fmt("Signal `{}` doesn't exist", text);
        // MissingNet and NotSettled print the numeric field rather than the text field.
        case Kind::MissingNet: return fmt("Net `{}` doesn't exist", number);
        case Kind::MissingPort: return fmt("Port `{}` doesn't exist", text);
        case Kind::Netlist: return std::get<JsonError>(inner).text();
        case Kind::DoubleAssign: return "Signal cannot be configured as both a reset and clock";
        case Kind::NotSettled: return fmt("Design did not settle after {} passes", number);
        case Kind::Interrupted: return "Interrupted";
        // Read and CellMapping carry their whole message in text and return it as is.
        case Kind::Read: return text;
        case Kind::CellMapping: return text;
        case Kind::InvalidUtf8: return "stream did not contain valid UTF-8";
        case Kind::NetStore: return std::get<StoreError>(inner).message();
    }
    return {};
}

// Both helpers throw on every call. Callers such as FlatNetlist::top rely on that and dereference
// without a further null check.
void fail_missing_key() { throw InternalFailure("no entry found for key"); }

void fail_index(std::uint64_t len, std::uint64_t index) {
    throw InternalFailure(fmt("index out of bounds: the len is {} but the index is {}", len, index));
}

}  // namespace kelmora
