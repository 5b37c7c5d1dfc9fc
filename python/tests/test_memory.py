"""A design and its Ports object refer to each other; the pair must still be
reclaimed once Python drops it."""

import gc
import os
import weakref

import kelmora

# One named net with a high id makes each design's net store ~360 kB, so a
# leak of 1,000 designs would show as hundreds of MB.
HIGH_NET = 20_000


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def big_netlist(nl):
    ports, nets = nl.io(a=("input", [2]), y=("output", [3]))
    nets["high"] = nl.net([HIGH_NET])
    cells = {"g": nl.cell("$_NOT_", {"A": [2], "Y": [3]})}
    return nl.netlist({"top": nl.module(ports, cells, nets)})


def test_dropped_design_is_reclaimed(build, nl):
    d = build(nl.and_gate())
    ref = weakref.ref(d)
    ports = d.ports
    assert ports is d.ports
    del d
    gc.collect()
    assert ref() is not None  # still reachable through its Ports object
    del ports
    gc.collect()
    assert ref() is None


def test_gc_sees_the_pair(build, nl):
    d = build(nl.and_gate())
    assert gc.is_tracked(d) and gc.is_tracked(d.ports)
    assert d.ports in gc.get_referents(vars(d))
    assert d in gc.get_referents(d.ports)


def test_ports_outliving_its_design_after_collection(build, nl):
    d = build(nl.and_gate())
    ports = d.ports
    del d
    gc.collect()
    assert ports.a.shape == (1,)  # the design is still alive through ports


def test_many_designs_keep_memory_bounded(write_files, nl):
    # No explicit gc.collect() in the loop: construction itself must keep
    # dropped designs from piling up between the collector's runs.
    net, order = write_files(big_netlist(nl))
    config = {"a": kelmora.PortConfig()}

    def build_and_drop(n):
        peak = 0
        for _ in range(n):
            d = kelmora.HardwareDesign(net, order, config)
            d.eval()
            del d
            peak = max(peak, rss_bytes())
        return peak

    build_and_drop(50)
    gc.collect()
    before = rss_bytes()
    peak = build_and_drop(1000)
    assert peak - before < 64 * 2**20, f"resident memory grew by {(peak - before) / 2**20:.1f} MiB"



def test_net_store_beyond_available_memory_is_refused_with_the_net_id(tmp_path):
    # 10^9 nets need ~23 GB: more than half of what any test machine has free,
    # yet below the physical memory of a 24 GiB machine.
    import json

    import pytest

    available = 0
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                available = int(line.split()[1]) * 1024
    if available / 2 >= 31 * 10**9:
        pytest.skip("this machine could hold the 31 GB store")

    netlist = {"modules": {"top": {"attributes": {"top": 1}, "netnames": {"n": {"bits": [10**9]}}}}}
    (tmp_path / "n.json").write_text(json.dumps(netlist))
    (tmp_path / "n.torder").write_text("module top\n")
    with pytest.raises(MemoryError, match="net id 1000000000 needs a net store"):
        kelmora.HardwareDesign(tmp_path / "n.json", tmp_path / "n.torder", {})
