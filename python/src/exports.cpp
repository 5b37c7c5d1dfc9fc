// The two exports of a design's stored netlist: as the dict that json.loads
// makes of its JSON text, and as a networkx.DiGraph of cells and nets.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

std::nullopt_t graph_failure(const PortError& e) {
    port_error_to_pyerr(e);
    return std::nullopt;
}

using NodeSet = std::unordered_set<HierName, HierNameHash>;
using NetNodes = std::map<std::uint64_t, NodeSet>;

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

std::optional<Assembled> assemble(const FlatNetlist& flat) {
    NetNodes drivers;
    NetNodes users;
    const HierName input = make_hier_name({}, "$input");
    const HierName output = make_hier_name({}, "$output");

    for (const auto& [name, port] : flat.top().ports) {
        auto ids = bits_to_net_ids(port.bits);
        if (!ids) return graph_failure(ids.error());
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

    for (const HierName& cell_name : flat.cell_order) {
        if (const Cell* cell = find_flat_cell(flat, cell_name)) {
            for (const auto& [pin, bits] : cell->connections) {
                const PortDirection* dir = cell->port_directions.find(pin);
                if (dir == nullptr) continue;  // undirected: neither drives nor reads
                if (*dir == PortDirection::Inout) return graph_failure(PortError::Dir("inout"));
                auto ids = bits_to_net_ids(bits);
                if (!ids) return graph_failure(ids.error());
                NetNodes& side = *dir == PortDirection::Output ? drivers : users;
                for (const std::uint64_t id : *ids) side[id].insert(cell_name);
            }
        }
        node_index[cell_name] = g.nodes.size();
        g.nodes.push_back(cell_name);
    }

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
    explicit PinNames(const FlatNetlist& flat, const Assembled& g) : flat_(flat), g_(g), cache_(g.nodes.size()) {}

    // False with AttributeError set when a connection holds "x" or "z".
    bool lookup(std::size_t node, std::uint64_t net, const std::string*& pin) {
        Entry& e = cache_[node];
        if (!e.ready) {
            e.cell = find_flat_cell(flat_, g_.nodes[node]);
            if (e.cell != nullptr) {
                for (const auto& [name, bits] : e.cell->connections) {
                    auto ids = bits_to_net_ids(bits);
                    if (!ids) {
                        port_error_to_pyerr(ids.error());
                        return false;
                    }
                    for (const std::uint64_t id : *ids) e.last[id] = &name;
                }
            }
            e.ready = true;
        }
        const auto it = e.last.find(net);
        pin = it == e.last.end() ? nullptr : it->second;
        return true;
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

bool set_text(PyObject* dict, const char* key, const std::string& value) {
    Ref v = text_of(value);
    return v && PyDict_SetItemString(dict, key, v.get()) == 0;
}

Ref node_list(const FlatNetlist& flat, const Assembled& g) {
    Ref list(PyList_New(static_cast<Py_ssize_t>(g.nodes.size())));
    if (!list) return {};
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
        Ref attrs(PyDict_New());
        if (!attrs || !set_text(attrs.get(), "rtlid", g.nodes[i].to_string())) return {};
        if (const Cell* cell = find_flat_cell(flat, g.nodes[i])) {
            if (!set_text(attrs.get(), "cell_type", cell->type)) return {};
            if (const AttributeVal* src = cell->attributes.find("src")) {
                if (const auto text = attribute_str(*src); text && !set_text(attrs.get(), "src", *text)) return {};
            }
        }
        Ref item(Py_BuildValue("(nO)", static_cast<Py_ssize_t>(i), attrs.get()));
        if (!item) return {};
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    return list;
}

Ref edge_list(const FlatNetlist& flat, const Assembled& g) {
    PinNames pins(flat, g);
    Ref list(PyList_New(static_cast<Py_ssize_t>(g.edges.size())));
    if (!list) return {};
    for (std::size_t i = 0; i < g.edges.size(); ++i) {
        const Edge& e = g.edges[i];
        Ref attrs(PyDict_New());
        Ref net(PyLong_FromUnsignedLongLong(e.net));
        if (!attrs || !net || PyDict_SetItemString(attrs.get(), "net", net.get()) < 0) return {};
        const std::string* driver = nullptr;
        const std::string* user = nullptr;
        if (!pins.lookup(e.from, e.net, driver)) return {};
        if (driver != nullptr && !set_text(attrs.get(), "driver", *driver)) return {};
        if (!pins.lookup(e.to, e.net, user)) return {};
        if (user != nullptr && !set_text(attrs.get(), "user", *user)) return {};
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

PyObject* hd_netlist(PyObject* self, PyObject*) {
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    SharedBorrow borrow(hd->borrow);
    if (!borrow.ok()) return nullptr;
    return guard([&]() -> PyObject* {
        Ref json(PyImport_ImportModule("json"));
        if (!json) return nullptr;
        Ref text = text_of(write_netlist_json(hd->design->flat.parsed_netlist));
        if (!text) return nullptr;
        Ref loads(PyObject_GetAttrString(json.get(), "loads"));
        if (!loads) return nullptr;
        Ref result(PyObject_CallOneArg(loads.get(), text.get()));
        if (!result) return nullptr;
        if (!PyDict_Check(result.get())) return raise_cast_error(result.get(), "dict");
        return result.release();
    });
}

PyObject* hd_netlist_graph(PyObject* self, PyObject*) {
    HardwareDesignObject* hd = as_design(self);
    if (hd == nullptr) return nullptr;
    SharedBorrow borrow(hd->borrow);
    if (!borrow.ok()) return nullptr;
    return guard([&]() -> PyObject* {
        Ref networkx(PyImport_ImportModule("networkx"));
        if (!networkx) return nullptr;
        const FlatNetlist& flat = hd->design->flat;
        const auto g = assemble(flat);
        if (!g) return nullptr;

        Ref graph(PyObject_CallMethod(networkx.get(), "DiGraph", nullptr));
        if (!graph) return nullptr;
        Ref nodes = node_list(flat, *g);
        if (!nodes) return nullptr;
        Ref added(call_method(graph.get(), "add_nodes_from", nodes.get()));
        if (!added) return nullptr;
        Ref edges = edge_list(flat, *g);
        if (!edges) return nullptr;
        Ref linked(call_method(graph.get(), "add_edges_from", edges.get()));
        if (!linked) return nullptr;
        return graph.release();
    });
}

}  // namespace kelmora::py
