// The cell kinds, one row each: tag, type names, pins with their roles and,
// for a single-bit combinational kind, its formula. The registrations and
// constructors (cell library), the gate truth tables and the pin walks of
// the kernel are derived from these rows; a new kind is a row here and its
// evaluation in the kernel (CONTRIBUTING.md has the checklist).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelmora {

namespace tag {
// Tags 0..79: ASAP7 functions, 80..95: Yosys single-bit cells, 96..125:
// word-level cells. The values are stored in every SimCell, so a new kind
// takes the next free number of its family's range only when that range
// has room; otherwise it goes at the end.
// clang-format off: ten to a line, so a tag's number can be read off.
enum Tag : std::uint8_t {
    // ASAP7 functions, named by their library stems (BUFx: the BUF and HB cells).
    BUFx, INV, AND2, AND3, AND4, AND5, FA, HA, MAJI, MAJ,
    NAND2, NAND3, NAND4, NAND5, NOR2, NOR3, NOR4, NOR5, OR2, OR3,
    OR4, OR5, TIEHI, TIELO, XNOR2, XOR2, O2A1O1I, OA211, OA21, OA221,
    OA222, OA22, OA31, OA331, OA332, OA333, OA33, OAI211, OAI21, OAI221,
    OAI222, OAI22, OAI311, OAI31, OAI321, OAI322, OAI32, OAI331, OAI332, OAI333,
    OAI33, A2O1A1I, A2O1A1O1I, AO211, AO21, AO221, AO222, AO22, AO31, AO322,
    AO32, AO331, AO332, AO333, AO33, AOI211, AOI21, AOI221, AOI222, AOI22,
    AOI311, AOI31, AOI321, AOI322, AOI32, AOI331, AOI332, AOI333, AOI33, DFFHQN,
    // Yosys single-bit cells: $_BUF_ is BUF, $_DFF_P_ is DFF_P, and so on.
    BUF, NOT, AND, ANDNOT, NAND, NOR, OR, ORNOT, XNOR, XOR,
    AOI3, MUX, NMUX, OAI3, DFF_P, SDFF_PP0,
    // Yosys word-level cells: $add is Add, $reduce_or (and $reduce_bool) ReduceOr.
    Add, Div, Eq, Ge, Gt, Le, Lt, Mod, Mul, Neg,
    Ne, Sub, Aldff, Adffe, Bmux, LogicAnd, LogicNot, LogicOr, Mux, Not,
    Pmux, Pos, And, Or, Xor, ReduceAnd, ReduceOr, Dff, Shl, Shr,
    kCount
};
// clang-format on
inline constexpr bool is_single_bit(std::uint8_t t) { return t < Add; }
}  // namespace tag

// Slots of the word-level layouts (see SimCell::w). A word pin's list slot
// follows from its name; single nets take w.net[0], [1], [2] in pin order.
namespace slot {
// lists
inline constexpr int A = 0, B = 1, Y = 2, S = 3;             // operands, $mux, $bmux, $pmux (S list)
inline constexpr int D = 0, AD = 1, Q = 2, RESET_VALUE = 3;  // flip-flops; reset_value bits (0/1) live in the pool too
// single nets
inline constexpr int CLK = 0, MUX_S = 0, ALOAD = 1, ARST = 1, EN = 2;

inline constexpr std::uint8_t kNone = 0xFF;
// The list slot of a word pin, by its name; kNone for a name without one.
constexpr std::uint8_t of_list(std::string_view name) {
    if (name == "A") return A;
    if (name == "B") return B;
    if (name == "Y") return Y;
    if (name == "S") return S;
    if (name == "D") return D;
    if (name == "AD") return AD;
    if (name == "Q") return Q;
    return kNone;
}
}  // namespace slot

// What a pin is to the evaluation of its cell.
enum class PinRole : std::uint8_t {
    Input,    // read by a combinational cell
    Output,   // written by a combinational cell
    Control,  // clock, load or reset of a flip-flop: compared with its state bytes
    Data,     // D, AD, EN, R, Q of a flip-flop: used only at an edge
};

enum class Family : std::uint8_t { Asap7, YosysGate, Word };

inline constexpr std::string_view kAsap7Suffix = "_ASAP7_75t_R";

// Up to ten pin names, written space-separated; in a word-level row a
// trailing "*" marks a single net (the rest are lists of nets).
struct PinNames {
    std::array<std::string_view, 10> names{};
    std::array<bool, 10> single{};
    std::uint8_t count = 0;

    consteval PinNames(const char* spaced) {
        std::string_view rest(spaced);
        while (!rest.empty()) {
            const std::size_t sp = rest.find(' ');
            std::string_view name = rest.substr(0, sp);
            if (!name.empty()) {
                const bool one = name.back() == '*';
                if (one) name.remove_suffix(1);
                names[count] = name;
                single[count++] = one;
            }
            if (sp == std::string_view::npos) break;
            rest.remove_prefix(sp + 1);
        }
    }
};

// What a word-level kind does with a parameter it reads.
enum class ParamUse : std::uint8_t { Signed, Polarity, ResetValue, Width };

struct ParamRead {
    std::string_view name;
    bool required = false;
    ParamUse use = ParamUse::Signed;
};

// Parameters read in the order written; "!" marks a required one. *_SIGNED
// makes the cell signed, the *_POLARITY ones fill pol[0], pol[1], pol[2] in
// order; ARST_VALUE and WIDTH make the reset value of $adffe.
struct ParamNames {
    std::array<ParamRead, 5> reads{};
    std::uint8_t count = 0;

    consteval ParamNames(const char* spaced) {
        const PinNames words(spaced);
        for (std::size_t i = 0; i < words.count; ++i) {
            std::string_view n = words.names[i];
            ParamRead& r = reads[count++];
            r.required = n.back() == '!';
            if (r.required) n.remove_suffix(1);
            r.name = n;
            if (n.ends_with("_SIGNED"))
                r.use = ParamUse::Signed;
            else if (n.ends_with("_POLARITY"))
                r.use = ParamUse::Polarity;
            else if (n == "ARST_VALUE")
                r.use = ParamUse::ResetValue;
            else if (n == "WIDTH")
                r.use = ParamUse::Width;
            else
                throw "a parameter the constructors have no use for";  // not a constant: fails to compile
        }
    }
};

// A single-bit combinational kind's outputs for its inputs packed in pin
// order (input k is bit k): bit 0 the first output, bit 1 the second.
using Formula = unsigned (*)(unsigned inputs);

// The formulas the rows name.
namespace formula {
constexpr unsigned in(unsigned x, int k) { return (x >> k) & 1u; }
constexpr unsigned buf(unsigned x) { return in(x, 0); }
constexpr unsigned inv(unsigned x) { return in(x, 0) ^ 1u; }
template <int N>
constexpr unsigned and_(unsigned x) {
    return x == (1u << N) - 1u;
}
template <int N>
constexpr unsigned nand(unsigned x) {
    return x != (1u << N) - 1u;
}
constexpr unsigned or_(unsigned x) { return x != 0; }
constexpr unsigned nor(unsigned x) { return x == 0; }
constexpr unsigned xor2(unsigned x) { return in(x, 0) ^ in(x, 1); }
constexpr unsigned xnor2(unsigned x) { return xor2(x) ^ 1u; }
constexpr unsigned maj(unsigned x) { return (in(x, 0) & in(x, 1)) | (in(x, 0) & in(x, 2)) | (in(x, 1) & in(x, 2)); }
constexpr unsigned maji(unsigned x) { return maj(x) ^ 1u; }
// ASAP7's adders have inverted outputs: SN the inverted sum, CON the inverted carry.
constexpr unsigned full_adder(unsigned x) { return ((in(x, 0) ^ in(x, 1) ^ in(x, 2)) ^ 1u) | ((maj(x) ^ 1u) << 1); }
constexpr unsigned half_adder(unsigned x) { return (xor2(x) ^ 1u) | (((in(x, 0) & in(x, 1)) ^ 1u) << 1); }
constexpr unsigned tie_hi(unsigned) { return 1; }
constexpr unsigned tie_lo(unsigned) { return 0; }

// AND-OR and OR-AND over consecutive pin groups of the given sizes: the
// inner operation within a group, the outer one across groups.
template <int... G>
constexpr unsigned ao(unsigned x) {
    unsigned acc = 0;
    int pos = 0;
    for (const int size : {G...}) {
        const unsigned mask = ((1u << size) - 1u) << pos;
        acc |= (x & mask) == mask;
        pos += size;
    }
    return acc;
}
template <int... G>
constexpr unsigned oa(unsigned x) {
    unsigned acc = 1;
    int pos = 0;
    for (const int size : {G...}) {
        const unsigned mask = ((1u << size) - 1u) << pos;
        acc &= (x & mask) != 0;
        pos += size;
    }
    return acc;
}
template <int... G>
constexpr unsigned aoi(unsigned x) {
    return ao<G...>(x) ^ 1u;
}
template <int... G>
constexpr unsigned oai(unsigned x) {
    return oa<G...>(x) ^ 1u;
}

constexpr unsigned o2a1o1i(unsigned x) { return ((((in(x, 0) | in(x, 1)) & in(x, 2)) | in(x, 3)) ^ 1u); }
constexpr unsigned a2o1a1i(unsigned x) { return ((((in(x, 0) & in(x, 1)) | in(x, 2)) & in(x, 3)) ^ 1u); }
constexpr unsigned a2o1a1o1i(unsigned x) { return (((((in(x, 0) & in(x, 1)) | in(x, 2)) & in(x, 3)) | in(x, 4)) ^ 1u); }
constexpr unsigned andnot(unsigned x) { return in(x, 0) & (in(x, 1) ^ 1u); }
constexpr unsigned ornot(unsigned x) { return in(x, 0) | (in(x, 1) ^ 1u); }
constexpr unsigned aoi3(unsigned x) { return (((in(x, 0) & in(x, 1)) | in(x, 2)) ^ 1u); }
constexpr unsigned oai3(unsigned x) { return (((in(x, 0) | in(x, 1)) & in(x, 2)) ^ 1u); }
constexpr unsigned mux(unsigned x) { return in(x, 2) ? in(x, 1) : in(x, 0); }
constexpr unsigned nmux(unsigned x) { return mux(x) ^ 1u; }
}  // namespace formula

struct CellKind {
    tag::Tag tag;
    Family family;
    // Type names in CellRegistration::names form; ASAP7 names take kAsap7Suffix.
    std::string_view names;
    // In the order the constructor looks them up, which is also the order
    // of a single-bit cell's pins[]: inputs, then outputs.
    PinNames inputs;
    PinNames outputs;
    bool flip_flop = false;
    // Flip-flops: how many leading inputs are Control pins; every other pin
    // of a flip-flop is Data.
    std::uint8_t controls = 0;
    Formula formula = nullptr;  // single-bit combinational kinds
    ParamNames params{""};      // word-level kinds
    // Whether the constructor prints "Parsing connections: ..." in debug mode.
    bool prints_connections = true;
    // Word-level kinds that compute on numbers (arithmetic, comparison,
    // bitwise, shifts): one evaluator, which extends the operands to the
    // context width and may need limbs of scratch.
    bool numeric = false;
    // The polarity bytes a single-bit flip-flop is built with.
    std::array<std::uint8_t, 3> fixed_pol{};

    constexpr bool is_single_bit() const { return family != Family::Word; }
    // The single-bit combinational kinds, all made with a formula (building
    // the gate tables calls each at compile time). Tested this way, not by
    // comparing `formula` with null, which a sanitizer build cannot do at
    // compile time (it keeps null checks of function addresses).
    constexpr bool has_formula() const { return is_single_bit() && !flip_flop; }
    constexpr std::uint8_t pin_count() const { return static_cast<std::uint8_t>(inputs.count + outputs.count); }
    constexpr std::string_view pin_name(std::size_t k) const {
        return k < inputs.count ? inputs.names[k] : outputs.names[k - inputs.count];
    }
    constexpr bool pin_single(std::size_t k) const {
        return k < inputs.count ? inputs.single[k] : outputs.single[k - inputs.count];
    }
    // The role of pin k, counted over inputs then outputs.
    constexpr PinRole role(std::size_t k) const {
        if (flip_flop) return k < controls ? PinRole::Control : PinRole::Data;
        return k < inputs.count ? PinRole::Input : PinRole::Output;
    }
    // Only a single-bit output named Y may be left unconnected.
    constexpr bool y_optional() const {
        return is_single_bit() && !flip_flop && outputs.count == 1 && outputs.names[0] == "Y";
    }
};

namespace kinds_detail {
using namespace formula;

consteval CellKind asap7(tag::Tag t, const char* names, const char* ins, const char* outs, Formula f) {
    return {.tag = t, .family = Family::Asap7, .names = names, .inputs = ins, .outputs = outs, .formula = f};
}
consteval CellKind gate(tag::Tag t, const char* name, const char* ins, const char* outs, Formula f) {
    return {.tag = t, .family = Family::YosysGate, .names = name, .inputs = ins, .outputs = outs, .formula = f};
}
// Single-bit flip-flops capture on their first input, the clock, and print nothing.
consteval CellKind bit_ff(tag::Tag t, Family family, const char* names, const char* ins, const char* outs,
                          std::array<std::uint8_t, 3> pol) {
    return {.tag = t,
            .family = family,
            .names = names,
            .inputs = ins,
            .outputs = outs,
            .flip_flop = true,
            .controls = 1,
            .prints_connections = false,
            .fixed_pol = pol};
}
consteval CellKind word(tag::Tag t, const char* names, const char* ins, const char* params, bool prints = true) {
    return {.tag = t,
            .family = Family::Word,
            .names = names,
            .inputs = ins,
            .outputs = "Y",
            .params = params,
            .prints_connections = prints};
}
// A word-level kind computing on numbers.
consteval CellKind num(tag::Tag t, const char* names, const char* ins, const char* params) {
    CellKind k = word(t, names, ins, params);
    k.numeric = true;
    return k;
}
consteval CellKind word_ff(tag::Tag t, const char* name, const char* ins, std::uint8_t controls, const char* params) {
    return {.tag = t,
            .family = Family::Word,
            .names = name,
            .inputs = ins,
            .outputs = "Q",
            .flip_flop = true,
            .controls = controls,
            .params = params,
            .prints_connections = false};
}

constexpr bool kPrints = true, kSilent = false;

// Pin names of the AND-OR / OR-AND cells follow their group sizes, except
// that OA31, OA331, OAI311, OAI331 and AOI331 number a one-pin group (B1, C1).
// clang-format off: one row per line.
inline constexpr std::array<CellKind, tag::kCount> kRows{{
    asap7(tag::BUFx, "BUF:x10 x12 x12f x16f x24 x2 x3 x4 x4f x5 x6f x8;HB1:xp67;HB2:xp67;HB3:xp67;HB4:xp67", "A", "Y", buf),
    asap7(tag::INV, "CKINVDC:x10 x11 x12 x14 x16 x20 x5p33 x6p67 x8 x9p33;INV:x11 x13 x1 x2 x3 x4 x5 x6 x8 xp33 xp67", "A", "Y", inv),
    asap7(tag::AND2, "AND2:x2 x4 x6", "A B", "Y", and_<2>),
    asap7(tag::AND3, "AND3:x1 x2 x4", "A B C", "Y", and_<3>),
    asap7(tag::AND4, "AND4:x1 x2", "A B C D", "Y", and_<4>),
    asap7(tag::AND5, "AND5:x1 x2", "A B C D E", "Y", and_<5>),
    asap7(tag::FA, "FA:x1", "A B CI", "SN CON", full_adder),
    asap7(tag::HA, "HA:xp5", "A B", "SN CON", half_adder),
    asap7(tag::MAJI, "MAJI:xp5", "A B C", "Y", maji),
    asap7(tag::MAJ, "MAJ:x2 x3", "A B C", "Y", maj),
    asap7(tag::NAND2, "NAND2:x1 x1p5 x2 xp33 xp5 xp67", "A B", "Y", nand<2>),
    asap7(tag::NAND3, "NAND3:x1 x2 xp33", "A B C", "Y", nand<3>),
    asap7(tag::NAND4, "NAND4:xp25 xp75", "A B C D", "Y", nand<4>),
    asap7(tag::NAND5, "NAND5:xp2", "A B C D E", "Y", nand<5>),
    asap7(tag::NOR2, "NOR2:x1 x1p5 x2 xp33 xp67", "A B", "Y", nor),
    asap7(tag::NOR3, "NOR3:x1 x2 xp33", "A B C", "Y", nor),
    asap7(tag::NOR4, "NOR4:xp25 xp75", "A B C D", "Y", nor),
    asap7(tag::NOR5, "NOR5:xp2", "A B C D E", "Y", nor),
    asap7(tag::OR2, "OR2:x2 x4 x6", "A B", "Y", or_),
    asap7(tag::OR3, "OR3:x1 x2 x4", "A B C", "Y", or_),
    asap7(tag::OR4, "OR4:x1 x2", "A B C D", "Y", or_),
    asap7(tag::OR5, "OR5:x1 x2", "A B C D E", "Y", or_),
    asap7(tag::TIEHI, "TIEHI:x1", "", "H", tie_hi),
    asap7(tag::TIELO, "TIELO:x1", "", "L", tie_lo),
    asap7(tag::XNOR2, "XNOR2:x1 x2 xp5", "A B", "Y", xnor2),
    asap7(tag::XOR2, "XOR2:x1 x2 xp5", "A B", "Y", xor2),
    asap7(tag::O2A1O1I, "O2A1O1I:xp33 xp5", "A1 A2 B C", "Y", o2a1o1i),
    asap7(tag::OA211, "OA211:x2", "A1 A2 B C", "Y", oa<2, 1, 1>),
    asap7(tag::OA21, "OA21:x2", "A1 A2 B", "Y", oa<2, 1>),
    asap7(tag::OA221, "OA221:x2", "A1 A2 B1 B2 C", "Y", oa<2, 2, 1>),
    asap7(tag::OA222, "OA222:x2", "A1 A2 B1 B2 C1 C2", "Y", oa<2, 2, 2>),
    asap7(tag::OA22, "OA22:x2", "A1 A2 B1 B2", "Y", oa<2, 2>),
    asap7(tag::OA31, "OA31:x2", "A1 A2 A3 B1", "Y", oa<3, 1>),
    asap7(tag::OA331, "OA331:x1 x2", "A1 A2 A3 B1 B2 B3 C1", "Y", oa<3, 3, 1>),
    asap7(tag::OA332, "OA332:x1 x2", "A1 A2 A3 B1 B2 B3 C1 C2", "Y", oa<3, 3, 2>),
    asap7(tag::OA333, "OA333:x1 x2", "A1 A2 A3 B1 B2 B3 C1 C2 C3", "Y", oa<3, 3, 3>),
    asap7(tag::OA33, "OA33:x2", "A1 A2 A3 B1 B2 B3", "Y", oa<3, 3>),
    asap7(tag::OAI211, "OAI211:xp5", "A1 A2 B C", "Y", oai<2, 1, 1>),
    asap7(tag::OAI21, "OAI21:x1 xp33 xp5", "A1 A2 B", "Y", oai<2, 1>),
    asap7(tag::OAI221, "OAI221:xp5", "A1 A2 B1 B2 C", "Y", oai<2, 2, 1>),
    asap7(tag::OAI222, "OAI222:xp33", "A1 A2 B1 B2 C1 C2", "Y", oai<2, 2, 2>),
    asap7(tag::OAI22, "OAI22:x1 xp33 xp5", "A1 A2 B1 B2", "Y", oai<2, 2>),
    asap7(tag::OAI311, "OAI311:xp33", "A1 A2 A3 B1 C1", "Y", oai<3, 1, 1>),
    asap7(tag::OAI31, "OAI31:xp33 xp67", "A1 A2 A3 B", "Y", oai<3, 1>),
    asap7(tag::OAI321, "OAI321:xp33", "A1 A2 A3 B1 B2 C", "Y", oai<3, 2, 1>),
    asap7(tag::OAI322, "OAI322:xp33", "A1 A2 A3 B1 B2 C1 C2", "Y", oai<3, 2, 2>),
    asap7(tag::OAI32, "OAI32:xp33", "A1 A2 A3 B1 B2", "Y", oai<3, 2>),
    asap7(tag::OAI331, "OAI331:xp33", "A1 A2 A3 B1 B2 B3 C1", "Y", oai<3, 3, 1>),
    asap7(tag::OAI332, "OAI332:xp33", "A1 A2 A3 B1 B2 B3 C1 C2", "Y", oai<3, 3, 2>),
    asap7(tag::OAI333, "OAI333:xp33", "A1 A2 A3 B1 B2 B3 C1 C2 C3", "Y", oai<3, 3, 3>),
    asap7(tag::OAI33, "OAI33:xp33", "A1 A2 A3 B1 B2 B3", "Y", oai<3, 3>),
    asap7(tag::A2O1A1I, "A2O1A1I:xp33", "A1 A2 B C", "Y", a2o1a1i),
    asap7(tag::A2O1A1O1I, "A2O1A1O1I:xp25", "A1 A2 B C D", "Y", a2o1a1o1i),
    asap7(tag::AO211, "AO211:x2", "A1 A2 B C", "Y", ao<2, 1, 1>),
    asap7(tag::AO21, "AO21:x1 x2", "A1 A2 B", "Y", ao<2, 1>),
    asap7(tag::AO221, "AO221:x1 x2", "A1 A2 B1 B2 C", "Y", ao<2, 2, 1>),
    asap7(tag::AO222, "AO222:x2", "A1 A2 B1 B2 C1 C2", "Y", ao<2, 2, 2>),
    asap7(tag::AO22, "AO22:x1 x2", "A1 A2 B1 B2", "Y", ao<2, 2>),
    asap7(tag::AO31, "AO31:x2", "A1 A2 A3 B", "Y", ao<3, 1>),
    asap7(tag::AO322, "AO322:x2", "A1 A2 A3 B1 B2 C1 C2", "Y", ao<3, 2, 2>),
    asap7(tag::AO32, "AO32:x1 x2", "A1 A2 A3 B1 B2", "Y", ao<3, 2>),
    asap7(tag::AO331, "AO331:x1 x2", "A1 A2 A3 B1 B2 B3 C", "Y", ao<3, 3, 1>),
    asap7(tag::AO332, "AO332:x1 x2", "A1 A2 A3 B1 B2 B3 C1 C2", "Y", ao<3, 3, 2>),
    asap7(tag::AO333, "AO333:x1 x2", "A1 A2 A3 B1 B2 B3 C1 C2 C3", "Y", ao<3, 3, 3>),
    asap7(tag::AO33, "AO33:x2", "A1 A2 A3 B1 B2 B3", "Y", ao<3, 3>),
    asap7(tag::AOI211, "AOI211:x1 xp5", "A1 A2 B C", "Y", aoi<2, 1, 1>),
    asap7(tag::AOI21, "AOI21:x1 xp33 xp5", "A1 A2 B", "Y", aoi<2, 1>),
    asap7(tag::AOI221, "AOI221:x1 xp5", "A1 A2 B1 B2 C", "Y", aoi<2, 2, 1>),
    asap7(tag::AOI222, "AOI222:xp33", "A1 A2 B1 B2 C1 C2", "Y", aoi<2, 2, 2>),
    asap7(tag::AOI22, "AOI22:x1 xp33 xp5", "A1 A2 B1 B2", "Y", aoi<2, 2>),
    asap7(tag::AOI311, "AOI311:xp33", "A1 A2 A3 B C", "Y", aoi<3, 1, 1>),
    asap7(tag::AOI31, "AOI31:xp33 xp67", "A1 A2 A3 B", "Y", aoi<3, 1>),
    asap7(tag::AOI321, "AOI321:xp33", "A1 A2 A3 B1 B2 C", "Y", aoi<3, 2, 1>),
    asap7(tag::AOI322, "AOI322:xp5", "A1 A2 A3 B1 B2 C1 C2", "Y", aoi<3, 2, 2>),
    asap7(tag::AOI32, "AOI32:xp33", "A1 A2 A3 B1 B2", "Y", aoi<3, 2>),
    asap7(tag::AOI331, "AOI331:xp33", "A1 A2 A3 B1 B2 B3 C1", "Y", aoi<3, 3, 1>),
    asap7(tag::AOI332, "AOI332:xp33", "A1 A2 A3 B1 B2 B3 C1 C2", "Y", aoi<3, 3, 2>),
    asap7(tag::AOI333, "AOI333:xp33", "A1 A2 A3 B1 B2 B3 C1 C2 C3", "Y", aoi<3, 3, 3>),
    asap7(tag::AOI33, "AOI33:xp33", "A1 A2 A3 B1 B2 B3", "Y", aoi<3, 3>),
    // Captures on the rising edge and has no polarity byte.
    bit_ff(tag::DFFHQN, Family::Asap7, "DFFHQN:x1 x2 x3", "CLK D", "QN", {0, 0, 0}),

    gate(tag::BUF, "$_BUF_", "A", "Y", buf),
    gate(tag::NOT, "$_NOT_", "A", "Y", inv),
    gate(tag::AND, "$_AND_", "A B", "Y", and_<2>),
    gate(tag::ANDNOT, "$_ANDNOT_", "A B", "Y", andnot),
    gate(tag::NAND, "$_NAND_", "A B", "Y", nand<2>),
    gate(tag::NOR, "$_NOR_", "A B", "Y", nor),
    gate(tag::OR, "$_OR_", "A B", "Y", or_),
    gate(tag::ORNOT, "$_ORNOT_", "A B", "Y", ornot),
    gate(tag::XNOR, "$_XNOR_", "A B", "Y", xnor2),
    gate(tag::XOR, "$_XOR_", "A B", "Y", xor2),
    gate(tag::AOI3, "$_AOI3_", "A B C", "Y", aoi3),
    gate(tag::MUX, "$_MUX_", "A B S", "Y", mux),
    gate(tag::NMUX, "$_NMUX_", "A B S", "Y", nmux),
    gate(tag::OAI3, "$_OAI3_", "A B C", "Y", oai3),
    // pol: clk_polarity; reset_polarity and reset_value.
    bit_ff(tag::DFF_P, Family::YosysGate, "$_DFF_P_", "C D", "Q", {1, 0, 0}),
    bit_ff(tag::SDFF_PP0, Family::YosysGate, "$_SDFF_PP0_", "C R D", "Q", {1, 1, 0}),

    // The shift amount B is always unsigned, so the shifts read A_SIGNED alone.
    num(tag::Add, "$add", "A B", "A_SIGNED B_SIGNED"),
    num(tag::Div, "$div", "A B", "A_SIGNED B_SIGNED"),
    num(tag::Eq, "$eq", "A B", "A_SIGNED B_SIGNED"),
    num(tag::Ge, "$ge", "A B", "A_SIGNED B_SIGNED"),
    num(tag::Gt, "$gt", "A B", "A_SIGNED B_SIGNED"),
    num(tag::Le, "$le", "A B", "A_SIGNED B_SIGNED"),
    num(tag::Lt, "$lt", "A B", "A_SIGNED B_SIGNED"),
    num(tag::Mod, "$mod", "A B", "A_SIGNED B_SIGNED"),
    num(tag::Mul, "$mul", "A B", "A_SIGNED B_SIGNED"),
    num(tag::Neg, "$neg", "A", "A_SIGNED"),
    num(tag::Ne, "$ne", "A B", "A_SIGNED B_SIGNED"),
    num(tag::Sub, "$sub", "A B", "A_SIGNED B_SIGNED"),
    word_ff(tag::Aldff, "$aldff", "CLK* ALOAD* AD D", 2, "CLK_POLARITY! ALOAD_POLARITY!"),
    // WIDTH bits of ARST_VALUE are the reset value; EN is data.
    word_ff(tag::Adffe, "$adffe", "CLK* ARST* EN* D", 2,
            "ARST_VALUE! WIDTH! CLK_POLARITY! EN_POLARITY! ARST_POLARITY!"),
    word(tag::Bmux, "$bmux", "S A", "", kSilent),
    word(tag::LogicAnd, "$logic_and", "A B", ""),
    word(tag::LogicNot, "$logic_not", "A", ""),
    word(tag::LogicOr, "$logic_or", "A B", ""),
    word(tag::Mux, "$mux", "S* A B", "", kSilent),
    word(tag::Not, "$not", "A", "A_SIGNED!", kSilent),
    word(tag::Pmux, "$pmux", "S A B", "", kSilent),
    word(tag::Pos, "$pos", "A", "A_SIGNED!", kSilent),
    num(tag::And, "$and", "A B", "A_SIGNED B_SIGNED"),
    num(tag::Or, "$or", "A B", "A_SIGNED B_SIGNED"),
    num(tag::Xor, "$xor", "A B", "A_SIGNED B_SIGNED"),
    word(tag::ReduceAnd, "$reduce_and", "A", ""),
    word(tag::ReduceOr, "$reduce_or;$reduce_bool", "A", ""),
    word_ff(tag::Dff, "$dff", "CLK* D", 1, "CLK_POLARITY!"),
    num(tag::Shl, "$shl", "A B", "A_SIGNED"),
    num(tag::Shr, "$shr", "A B", "A_SIGNED"),
}};
// clang-format on

constexpr bool rows_are_consistent() {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const CellKind& k = kRows[i];
        if (k.tag != i || k.is_single_bit() != tag::is_single_bit(k.tag) || k.outputs.count == 0) return false;
        if (k.pin_count() > 10) return false;  // SimCell::pins
        if (k.has_formula() && k.inputs.count > 9) return false;
        if (k.is_single_bit() && k.outputs.count > 2) return false;
        if (k.flip_flop != (k.controls > 0) || k.controls > k.inputs.count) return false;
        for (std::size_t p = 0; p < k.pin_count(); ++p) {
            if (k.pin_single(p) && k.is_single_bit()) return false;
            if (!k.pin_single(p) && !k.is_single_bit() && slot::of_list(k.pin_name(p)) == slot::kNone) return false;
        }
    }
    return true;
}
static_assert(rows_are_consistent(), "rows in tag order, pins fitting SimCell, a slot for every word pin");

}  // namespace kinds_detail

// Indexed by tag.
inline constexpr const std::array<CellKind, tag::kCount>& kCellKinds = kinds_detail::kRows;

constexpr const CellKind& cell_kind(std::uint8_t t) { return kCellKinds[t]; }

// Callers pass a tag below tag::kCount.
constexpr bool is_flip_flop(std::uint8_t t) { return kCellKinds[t].flip_flop; }
constexpr bool computes_on_numbers(std::uint8_t t) { return kCellKinds[t].numeric; }

// A flip-flop's state byte k records what it last saw of control pin k.
// Word-level kinds keep the pin's level, so telling an edge needs the pin's
// polarity: pol[kControlPolarity[tag][k]], the byte its `<pin>_POLARITY`
// parameter fills. Single-bit kinds keep whether the clock is active
// (kNoPolarity).
inline constexpr std::uint8_t kNoPolarity = 0xFF;

namespace kinds_detail {
constexpr std::uint8_t polarity_byte(const CellKind& kind, std::string_view pin) {
    std::uint8_t n = 0;
    for (std::size_t i = 0; i < kind.params.count; ++i) {
        const ParamRead& p = kind.params.reads[i];
        if (p.use != ParamUse::Polarity) continue;
        if (p.name.size() == pin.size() + std::string_view("_POLARITY").size() && p.name.starts_with(pin)) return n;
        ++n;
    }
    return kNoPolarity;
}
}  // namespace kinds_detail

inline constexpr auto kControlPolarity = [] {
    std::array<std::array<std::uint8_t, 2>, tag::kCount> a{};
    for (std::size_t t = 0; t < tag::kCount; ++t) {
        const CellKind& kind = kCellKinds[t];
        for (std::size_t k = 0; k < 2; ++k)
            a[t][k] = kind.is_single_bit() || k >= kind.controls
                          ? kNoPolarity
                          : kinds_detail::polarity_byte(kind, kind.inputs.names[k]);
    }
    return a;
}();

constexpr bool controls_have_polarities() {
    for (std::size_t t = 0; t < tag::kCount; ++t) {
        const CellKind& kind = kCellKinds[t];
        if (kind.controls > 2) return false;  // SimCell::state
        for (std::size_t k = 0; k < kind.controls; ++k)
            if (!kind.is_single_bit() && kControlPolarity[t][k] == kNoPolarity) return false;
    }
    return true;
}
static_assert(controls_have_polarities(), "a <pin>_POLARITY parameter for every control of a word-level flip-flop");

}  // namespace kelmora
