// libFuzzer target for read_netlist: any input ends in records or a
// positioned JsonError; records survive a trip through the writer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kelmora/netlist/json.hpp"

namespace {

// Aborting makes libFuzzer report the current input as a crash, with the reason printed first.
[[noreturn]] void die(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto netlist = kelmora::read_netlist(bytes);
    if (!netlist) {
        const kelmora::JsonError& e = netlist.error();
        // Lines are counted as 1 plus the newlines, so a reported line must lie in 1..lines and a
        // column must not exceed the input size.
        std::size_t lines = 1;
        for (const char c : bytes) lines += c == '\n';
        if (e.message.empty() || e.line < 1 || e.line > lines || e.column > size) die("bad error", e.text());
        return 0;
    }
    // Accepted input must write out, read back to equal records, and write again to identical
    // text.
    const std::string written = kelmora::write_netlist_json(*netlist);
    auto again = kelmora::read_netlist(written);
    if (!again) die("written text does not read back", again.error().text());
    if (!(*again == *netlist)) die("records differ after a round trip", written);
    if (kelmora::write_netlist_json(*again) != written) die("second writing differs", written);
    return 0;
}
