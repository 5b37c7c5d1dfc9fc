// The two exports of a design's stored netlist: as the dict that json.loads
// makes of its JSON text, and as a networkx.DiGraph of cells and nets.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "design_lock.hpp"
#include "kelmora/netlist/flatten.hpp"
#include "kelmora/netlist/hier_name.hpp"
#include "kelmora/netlist/json.hpp"
#include "objects.hpp"
#include "pyref.hpp"

namespace kelmora::py {

namespace {

Ref text_of(const std::string& s) {
    return Ref(PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape"));
}

PyObject* port_error_to_pyerr(const PortError& e) {
    PyErr_SetString(PyExc_AttributeError, e.message().c_str());
    return nullptr;
}

using NodeSet = std::unordered_set<HierName, HierNameHash>;
using NetNodes = std::map<std::uint64_t, NodeSet>;

// Both ends are indices into Assembled::nodes; net is the id the two ends share.
struct Edge {
    std::size_t from;
    std::size_t to;
    std::uint64_t net;
};

// The graph as assembled before networkx sees it.
struct Assembled {
    std::vector<HierName> nodes;
    std::vector<Edge> edges;
};

// Makes node 0 the pseudo-node "$input" and node 1 "$output", then one node per name in
// cell_order, and one edge for each (driver, reader) pair on a net. Top input ports count as
// drivers of their nets and top output ports as readers. Fails on an inout cell pin or on any
// connection bits_to_net_ids rejects.
std::expected<Assembled, PortError> assemble(const FlatNetlist& flat) {
    NetNodes drivers;
    NetNodes users;
    const HierName input = make_hier_name({}, "$input");
    const HierName output = make_hier_name({}, "$output");

    // An inout top port matches neither branch and adds no node to any net.
    for (const auto& [name, port] : flat.top().ports) {
        auto ids = bits_to_net_ids(port.bits);
        if (!ids) return std::unexpected(ids.error());
        for (const std::uint64_t id : *ids) {
            if (port.direction == PortDirection::Input) drivers[id].insert(input);
            if (port.direction == PortDirection::Output) users[id].insert(output);
        }
    }

    Assembled g;
    std::unordered_map<HierName, std::size_t, HierNameHash> node_index;
    g.nodes = {input, output};
    node_index[input] = 0;
    node_index[output] = 1;

    // A name find_flat_cell cannot resolve still gets a node index, just with no pins and so no
    // edges.
    for (const HierName& cell_name : flat.cell_order) {
        if (const Cell* cell = find_flat_cell(flat, cell_name)) {
            for (const auto& [pin, bits] : cell->connections) {
                const PortDirection* dir = cell->port_directions.find(pin);
                if (dir == nullptr) continue;  // undirected: neither drives nor reads
                if (*dir == PortDirection::Inout) return std::unexpected(PortError::Dir("inout"));
                auto ids = bits_to_net_ids(bits);
                if (!ids) return std::unexpected(ids.error());
                // Output pins drive the net and Input pins read it; Inout has already returned an
                // error.
                NetNodes& side = *dir == PortDirection::Output ? drivers : users;
                for (const std::uint64_t id : *ids) side[id].insert(cell_name);
            }
        }
        node_index[cell_name] = g.nodes.size();
        g.nodes.push_back(cell_name);
    }

    // users is a std::map, so edges come grouped by ascending net id. A net with readers and no
    // driver, or a driver and no readers, yields no edge. Example: net 7 driven by cells A and B
    // and read by C gives edges A→C and B→C, both carrying 7; a cell reading its own output gets
    // an edge to itself.
    for (const auto& [net, readers] : users) {
        const auto driven = drivers.find(net);
        if (driven == drivers.end()) continue;
        for (const HierName& from : driven->second)
            for (const HierName& to : readers) g.edges.push_back({node_index.at(from), node_index.at(to), net});
    }
    return g;
}

// Per node: net id -> the last connection (in connection order) carrying
// it, found once per node rather than once per edge.
class PinNames {
public:
    // One cache entry per node, each left empty until its first lookup.
    explicit PinNames(const FlatNetlist& flat, const Assembled& g) : flat_(flat), g_(g), cache_(g.nodes.size()) {}

    // Fails when a connection holds "x" or "z".
    std::expected<const std::string*, PortError> lookup(std::size_t node, std::uint64_t net) {
        // The first lookup for a node scans all of its connections; later lookups are a single
        // hash probe.
        Entry& e = cache_[node];
        if (!e.ready) {
            e.cell = find_flat_cell(flat_, g_.nodes[node]);
            if (e.cell != nullptr) {
                for (const auto& [name, bits] : e.cell->connections) {
                    auto ids = bits_to_net_ids(bits);
                    if (!ids) return std::unexpected(ids.error());
                    // A later connection overwrites an earlier one: if pins A and Y both carry net
                    // 5 and Y comes later, net 5 maps to "Y".
                    for (const std::uint64_t id : *ids) e.last[id] = &name;
                }
            }
            e.ready = true;
        }
        const auto it = e.last.find(net);
        // nullptr when the node has no cell ($input, $output, an unresolved name) or none of its
        // pins carries the net.
        return it == e.last.end() ? nullptr : it->second;
    }

private:
    struct Entry {
        bool ready = false;
        const Cell* cell = nullptr;
        std::unordered_map<std::uint64_t, const std::string*> last;
    };
    const FlatNetlist& flat_;
    const Assembled& g_;
    std::vector<Entry> cache_;
};

// Everything the graph's Python objects are made of, copied out of the
// design, so that no borrow of it is held while networkx runs.
struct GraphCopy {
    // rtlid is the hierarchical name as text; cell_type and src stay empty for the pseudo-nodes
    // and for unresolved names.
    struct Node {
        std::string rtlid;
        std::optional<std::string> cell_type;
        std::optional<std::string> src;
    };
    // An edge end whose node has no pin on the net, such as either port pseudo-node.
    static constexpr std::uint32_t kNoPin = UINT32_MAX;
    struct Link {
        std::size_t from;
        std::size_t to;
        std::uint64_t net;
        std::uint32_t driver;  // index into pins, or kNoPin
        std::uint32_t user;
    };
    std::vector<Node> nodes;
    std::vector<Link> edges;
    // Deduplicated so that each distinct name later becomes exactly one Python str.
    std::vector<std::string> pins;  // each pin name once
};

// Runs assemble, then copies every name, type, src attribute and pin name into owned strings, so
// the result no longer points into the netlist once the design's access ends.
std::expected<GraphCopy, PortError> copy_graph(const FlatNetlist& flat) {
    auto g = assemble(flat);
    if (!g) return std::unexpected(g.error());
    GraphCopy out;
    out.nodes.reserve(g->nodes.size());
    for (const HierName& name : g->nodes) {
        GraphCopy::Node& node = out.nodes.emplace_back(GraphCopy::Node{name.to_string(), {}, {}});
        if (const Cell* cell = find_flat_cell(flat, name)) {
            node.cell_type = cell->type;
            if (const AttributeVal* src = cell->attributes.find("src")) node.src = attribute_str(*src);
        }
    }
    PinNames pins(flat, *g);
    std::unordered_map<std::string_view, std::uint32_t> pin_index;
    auto pin_of = [&](std::size_t node, std::uint64_t net) -> std::expected<std::uint32_t, PortError> {
        const auto pin = pins.lookup(node, net);
        if (!pin) return std::unexpected(pin.error());
        if (*pin == nullptr) return GraphCopy::kNoPin;
        // The string_view key points into the netlist's own pin name. The first sighting takes the
        // next index: "A" gets 0, "Y" gets 1, and a later "A" reuses 0.
        const auto [it, fresh] = pin_index.try_emplace(**pin, static_cast<std::uint32_t>(out.pins.size()));
        if (fresh) out.pins.push_back(**pin);
        return it->second;
    };
    out.edges.reserve(g->edges.size());
    for (const Edge& e : g->edges) {
        const auto driver = pin_of(e.from, e.net);
        if (!driver) return std::unexpected(driver.error());
        const auto user = pin_of(e.to, e.net);
        if (!user) return std::unexpected(user.error());
        out.edges.push_back({e.from, e.to, e.net, *driver, *user});
    }
    return out;
}

// False with a Python exception set when decoding or inserting fails.
bool set_text(PyObject* dict, const char* key, const std::string& value) {
    Ref v = text_of(value);
    return v && PyDict_SetItemString(dict, key, v.get()) == 0;
}

// Nodes become (index, attrs) pairs, so networkx node keys are integers and the hierarchical name
// lives in "rtlid".
Ref node_list(const GraphCopy& g) {
    Ref list(PyList_New(static_cast<Py_ssize_t>(g.nodes.size())));
    if (!list) return {};
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
        const GraphCopy::Node& node = g.nodes[i];
        Ref attrs(PyDict_New());
        if (!attrs || !set_text(attrs.get(), "rtlid", node.rtlid)) return {};
        if (node.cell_type && !set_text(attrs.get(), "cell_type", *node.cell_type)) return {};
        if (node.src && !set_text(attrs.get(), "src", *node.src)) return {};
        Ref item(Py_BuildValue("(nO)", static_cast<Py_ssize_t>(i), attrs.get()));
        if (!item) return {};
        // PyList_SET_ITEM takes over the item's reference, hence release(); slots not yet filled
        // are NULL, which list deallocation tolerates on an early return.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    return list;
}

Ref edge_list(const GraphCopy& g) {
    // One str per pin name, shared by the edges that carry it.
    std::vector<Ref> pin_texts;
    pin_texts.reserve(g.pins.size());
    for (const std::string& pin : g.pins) {
        pin_texts.push_back(text_of(pin));
        if (!pin_texts.back()) return {};
    }
    Ref list(PyList_New(static_cast<Py_ssize_t>(g.edges.size())));
    if (!list) return {};
    for (std::size_t i = 0; i < g.edges.size(); ++i) {
        const GraphCopy::Link& e = g.edges[i];
        Ref attrs(PyDict_New());
        Ref net(PyLong_FromUnsignedLongLong(e.net));
        if (!attrs || !net || PyDict_SetItemString(attrs.get(), "net", net.get()) < 0) return {};
        // The driver and user keys are omitted for an end without a pin, not set to None.
        if (e.driver != GraphCopy::kNoPin && PyDict_SetItemString(attrs.get(), "driver", pin_texts[e.driver].get()) < 0)
            return {};
        if (e.user != GraphCopy::kNoPin && PyDict_SetItemString(attrs.get(), "user", pin_texts[e.user].get()) < 0)
            return {};
        // (from, to, attrs) triples, the form add_edges_from accepts.
        Ref item(Py_BuildValue("(nnO)", static_cast<Py_ssize_t>(e.from), static_cast<Py_ssize_t>(e.to), attrs.get()));
        if (!item) return {};
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    return list;
}

PyObject* call_method(PyObject* obj, const char* name, PyObject* arg) {
    Ref method(PyObject_GetAttrString(obj, name));
    if (!method) return nullptr;
    return PyObject_CallOneArg(method.get(), arg);
}

}  // namespace

// Both exports copy what they need under the borrow and let it go before
// any Python code runs (json, networkx, finalizers those may trigger), so
// other threads and such code can use the design meanwhile.
PyObject* hd_netlist(PyObject* self, PyObject*) {
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    return guard([&]() -> PyObject* {
        std::string json_text;
        {
            // The access ends with this block, before json is imported or run.
            DesignAccess access(hd, DesignAccess::Kind::Shared);
            if (!access.ok()) return nullptr;
            json_text = write_netlist_json(access.design().flat.parsed_netlist);
        }
        Ref json(PyImport_ImportModule("json"));
        if (!json) return nullptr;
        Ref text = text_of(json_text);
        // Frees the C++ copy of the text once the str exists, so it is not kept alongside the str
        // and the dict json.loads builds from it.
        std::string().swap(json_text);
        if (!text) return nullptr;
        Ref loads(PyObject_GetAttrString(json.get(), "loads"));
        if (!loads) return nullptr;
        Ref result(PyObject_CallOneArg(loads.get(), text.get()));
        if (!result) return nullptr;
        // JSON whose top level is not an object is reported as a cast error to dict.
        if (!PyDict_Check(result.get())) return raise_cast_error(result.get(), "dict");
        return result.release();
    });
}

PyObject* hd_netlist_graph(PyObject* self, PyObject*) {
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    return guard([&]() -> PyObject* {
        // An optional so the result can be built inside the access block and read after it.
        std::optional<std::expected<GraphCopy, PortError>> copy;
        {
            DesignAccess access(hd, DesignAccess::Kind::Shared);
            if (!access.ok()) return nullptr;
            copy.emplace(copy_graph(access.design().flat));
        }
        // networkx is imported before a port error is reported, so without networkx an ImportError
        // is raised even for a netlist that would fail.
        Ref networkx(PyImport_ImportModule("networkx"));
        if (!networkx) return nullptr;
        if (!*copy) return port_error_to_pyerr(copy->error());
        const GraphCopy& g = **copy;
        Ref graph(PyObject_CallMethod(networkx.get(), "DiGraph", nullptr));
        if (!graph) return nullptr;
        Ref nodes = node_list(g);
        if (!nodes) return nullptr;
        // Nodes go in first so that every edge's integer ends already exist with their attributes.
        Ref added(call_method(graph.get(), "add_nodes_from", nodes.get()));
        if (!added) return nullptr;
        Ref edges = edge_list(g);
        if (!edges) return nullptr;
        Ref linked(call_method(graph.get(), "add_edges_from", edges.get()));
        if (!linked) return nullptr;
        return graph.release();
    });
}

}  // namespace kelmora::py
