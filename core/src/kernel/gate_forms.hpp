// The single-bit combinational kinds as sums of products over their input
// pins, for evaluating 64 passes at once on waveform words: an output is
// inv ^ OR over terms of AND over literals (a pin, possibly inverted).
// Derived at compile time from the truth tables (themselves from the kind
// table's formulas), and checked against them lane by lane in the tests.
#pragma once

#include <array>
#include <cstdint>

#include "gate_tables.hpp"
#include "kelmora/cell/cells.hpp"

namespace kelmora::kernel {

inline constexpr unsigned kFormTerms = 4;
inline constexpr unsigned kFormLits = 12;
inline constexpr std::uint8_t kLitInv = 0x80;  // literal flag: the pin inverted

struct SopForm {
    std::uint8_t inv = 0;
    std::uint8_t nterms = 0;
    std::uint8_t term_len[kFormTerms] = {};
    std::uint8_t lit[kFormLits] = {};  // pin index | kLitInv, terms one after another
};

struct GateForm {
    std::uint8_t nin = 0;
    std::uint8_t nout = 0;  // 0: not a combinational single-bit kind
    SopForm out[2];
};

namespace forms_detail {

// A cube: the inputs it fixes (care) and their values.
struct Cube {
    unsigned care;
    unsigned value;
};

// Whether every input combination of the cube has output 1 in `on`.
constexpr bool inside(const bool* on, unsigned nin, Cube c) {
    const unsigned free = ((1u << nin) - 1u) & ~c.care;
    for (unsigned sub = free;; sub = (sub - 1) & free) {
        if (!on[c.value | sub]) return false;
        if (sub == 0) return true;
    }
}

// A cover of the on-set by prime cubes, greedily: each uncovered point
// grows into a cube by dropping the inputs it does not need. Exact for
// the kinds' functions (sums of groups, majorities, parities); `ok` is
// false when it does not fit a form.
constexpr SopForm cover(const bool* on, unsigned nin, bool& ok) {
    SopForm f;
    Cube cubes[kFormTerms + 1] = {};
    unsigned nlits = 0;
    for (unsigned x = 0; x < (1u << nin); ++x) {
        if (!on[x]) continue;
        bool covered = false;
        for (unsigned t = 0; t < f.nterms; ++t) covered |= (x & cubes[t].care) == cubes[t].value;
        if (covered) continue;
        Cube c{(1u << nin) - 1u, x};
        for (unsigned k = 0; k < nin; ++k) {
            const Cube wider{c.care & ~(1u << k), c.value & ~(1u << k)};
            if (inside(on, nin, wider)) c = wider;
        }
        if (f.nterms == kFormTerms) {
            ok = false;
            return f;
        }
        cubes[f.nterms] = c;
        unsigned len = 0;
        for (unsigned k = 0; k < nin; ++k) {
            if (!((c.care >> k) & 1u)) continue;
            if (nlits == kFormLits) {
                ok = false;
                return f;
            }
            f.lit[nlits++] = static_cast<std::uint8_t>(k | (((c.value >> k) & 1u) ? 0u : kLitInv));
            ++len;
        }
        f.term_len[f.nterms++] = static_cast<std::uint8_t>(len);
    }
    return f;
}

constexpr unsigned size_of(const SopForm& f) {
    unsigned n = f.nterms;
    for (unsigned t = 0; t < f.nterms; ++t) n += f.term_len[t];
    return n;
}

// Output `out` of a kind: the smaller cover of the output or of its
// complement (then inverted).
constexpr SopForm form_of_output(const GateTable& tab, unsigned out, bool& ok) {
    bool on[512] = {}, off[512] = {};
    for (unsigned x = 0; x < (1u << tab.nin); ++x) {
        const std::uint64_t y = out == 0 ? (tab.out0[x >> 6] >> (x & 63u)) & 1u : (tab.out1 >> x) & 1u;
        on[x] = y != 0;
        off[x] = y == 0;
    }
    bool ok_on = true, ok_off = true;
    const SopForm a = cover(on, tab.nin, ok_on);
    SopForm b = cover(off, tab.nin, ok_off);
    b.inv = 1;
    if (!ok_on && !ok_off) ok = false;
    if (!ok_off) return a;
    if (!ok_on) return b;
    return size_of(b) < size_of(a) ? b : a;
}

constexpr std::array<GateForm, tag::Add> build_forms() {
    std::array<GateForm, tag::Add> forms{};
    for (unsigned t = 0; t < tag::Add; ++t) {
        const GateTable& tab = kGateTables[t];
        if (tab.nout == 0) continue;
        GateForm& g = forms[t];
        bool ok = true;
        g.nin = tab.nin;
        g.nout = tab.nout;
        for (unsigned o = 0; o < tab.nout; ++o) g.out[o] = form_of_output(tab, o, ok);
        if (!ok) g.nout = 0xFF;
    }
    return forms;
}

}  // namespace forms_detail

// Indexed by tag 0..95; nout == 0 for the flip-flops.
inline constexpr std::array<GateForm, tag::Add> kGateForms = forms_detail::build_forms();

constexpr bool forms_fit() {
    for (const GateForm& g : kGateForms)
        if (g.nout == 0xFF) return false;
    return true;
}
static_assert(forms_fit(), "every combinational kind's form fits kFormTerms terms of kFormLits literals");

// The form fits y = inv ^ ((a & b) | (c & d)): one output, at most two
// terms of at most two literals.
constexpr bool fits_two_by_two(const GateForm& g) {
    if (g.nout != 1 || g.out[0].nterms > 2) return false;
    for (unsigned k = 0; k < g.out[0].nterms; ++k)
        if (g.out[0].term_len[k] > 2) return false;
    return true;
}

// Evaluates one output on words: x[k] holds pin k's 64 lanes.
inline std::uint64_t eval_form(const SopForm& f, const std::uint64_t* x) {
    std::uint64_t y = 0;
    unsigned at = 0;
    for (unsigned t = 0; t < f.nterms; ++t) {
        std::uint64_t term = ~std::uint64_t{0};
        for (unsigned k = 0; k < f.term_len[t]; ++k, ++at) {
            const std::uint8_t l = f.lit[at];
            term &= x[l & 0x7Fu] ^ (std::uint64_t{0} - (l >> 7));
        }
        y |= term;
    }
    return y ^ (std::uint64_t{0} - f.inv);
}

}  // namespace kelmora::kernel
