// Owned connection and parameter maps, and helpers to run constructors.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelmora/cell/registry.hpp"
#include "kelmora/errors.hpp"

namespace kelmora::test {

using Ids = std::vector<std::uint64_t>;

class Conns {
public:
    Conns() = default;
    Conns(std::initializer_list<std::pair<std::string, Ids>> ports) : ports_(ports) { sort(); }
    explicit Conns(std::vector<std::pair<std::string, Ids>> ports) : ports_(std::move(ports)) { sort(); }
    // The entries view this object's own storage, rebuilt per call so copies stay valid.
    ConnectionMap map() const {
        entries_.clear();
        for (const auto& [name, ids] : ports_) entries_.push_back({name, ids});
        return {entries_};
    }

private:
    void sort() { std::sort(ports_.begin(), ports_.end()); }
    std::vector<std::pair<std::string, Ids>> ports_;
    mutable std::vector<Connection> entries_;
};

class Params {
public:
    Params(std::initializer_list<std::pair<std::string, std::uint64_t>> params = {}) : params_(params) {
        std::sort(params_.begin(), params_.end());
    }
    ParameterMap map() const {
        entries_.clear();
        for (const auto& [name, v] : params_) entries_.push_back({name, v, {}});
        return {entries_};
    }

private:
    std::vector<std::pair<std::string, std::uint64_t>> params_;
    mutable std::vector<Parameter> entries_;
};

struct Built {
    SimCell cell;
    CellArray array;
    Ids list(int which) const {
        auto s = array.list(cell, which);
        return Ids(s.begin(), s.end());
    }
};

inline constexpr DebugLines kDebug = DebugLines::On;

inline Built construct(std::string_view type, const Conns& conns, const Params& params = {},
                       DebugLines debug = DebugLines::Off) {
    CellConstructor ctor = find_constructor(type);
    if (ctor == nullptr) throw std::runtime_error("unregistered " + std::string(type));
    Built b;
    b.cell = ctor(conns.map(), params.map(), b.array, debug);
    return b;
}

// The InternalFailure text of f, or none when it returns normally.
inline std::optional<std::string> failure_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const InternalFailure& e) {
        return e.text();
    }
    return std::nullopt;
}

// A type name as a test name: without "$", ASAP7's suffix and the
// underscores around Yosys' gate names ("NAND2xp5", "MUX", "add").
inline std::string type_label(std::string_view type) {
    constexpr std::string_view kSuffix = "_ASAP7_75t_R";
    if (type.ends_with(kSuffix)) type.remove_suffix(kSuffix.size());
    std::string label;
    for (const char ch : type)
        if (ch != '$') label += ch;
    while (!label.empty() && label.front() == '_') label.erase(label.begin());
    while (!label.empty() && label.back() == '_') label.pop_back();
    return label;
}

inline const std::string kMissingKey = "no entry found for key";
inline const std::string kEmptyIndex = "index out of bounds: the len is 0 but the index is 0";

// Sets or clears KELMORA_DEBUG for one scope.
class DebugEnv {
public:
    explicit DebugEnv(const char* value) {
        if (const char* old = std::getenv("KELMORA_DEBUG")) old_ = old;
        if (value)
            setenv("KELMORA_DEBUG", value, 1);
        else
            unsetenv("KELMORA_DEBUG");
    }
    ~DebugEnv() {
        if (old_)
            setenv("KELMORA_DEBUG", old_->c_str(), 1);
        else
            unsetenv("KELMORA_DEBUG");
    }
    DebugEnv(const DebugEnv&) = delete;
    DebugEnv& operator=(const DebugEnv&) = delete;

private:
    std::optional<std::string> old_;
};

// Runs f with stdout captured at the file-descriptor level; returns what it wrote.
inline std::string stdout_of(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

}  // namespace kelmora::test
