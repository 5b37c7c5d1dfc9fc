"""How soon Ctrl-C stops the construction of a large netlist.

Writes a chain of a million inverters (about 100 MB of JSON), times one
construction, then interrupts others at points spread over that time and
reports how long each took to stop after the interrupt.

    PYTHONPATH=build/python .venv/bin/python bench/concurrency/bench_interrupt.py [--cells N]
"""

import argparse
import os
import signal
import tempfile
import time

import kelmora


def write_chain(path: str, order: str, n: int) -> None:
    with open(path, "w") as f:
        f.write('{"modules":{"top":{"attributes":{"top":1},"ports":{"a":{"direction":"input","bits":[2]},'
                f'"y":{{"direction":"output","bits":[{2 + n}]}}}},"cells":{{')
        for i in range(n):
            f.write(f'{"," if i else ""}"g{i}":{{"type":"$_NOT_","port_directions":{{"A":"input","Y":"output"}},'
                    f'"connections":{{"A":[{2 + i}],"Y":[{3 + i}]}}}}')
        f.write(f'}},"netnames":{{"a":{{"bits":[2]}},"y":{{"bits":[{2 + n}]}}}}}}}}}}')
    with open(order, "w") as f:
        f.write("module top\n")
        f.writelines(f"cell g{i}\n" for i in range(n))


def interrupted_after(seconds: float, net: str, order: str):
    def interrupt(signum, frame):
        raise KeyboardInterrupt

    old = signal.signal(signal.SIGALRM, interrupt)
    try:
        signal.setitimer(signal.ITIMER_REAL, seconds)
        start = time.perf_counter()
        try:
            kelmora.HardwareDesign(net, order, {})
        except KeyboardInterrupt:
            return time.perf_counter() - start - seconds
        return None
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--cells", type=int, default=1_000_000)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        net, order = os.path.join(tmp, "chain.json"), os.path.join(tmp, "chain.torder")
        write_chain(net, order, args.cells)
        start = time.perf_counter()
        kelmora.HardwareDesign(net, order, {})
        took = time.perf_counter() - start
        print(f"{args.cells:,} cells, {os.path.getsize(net) / 1e6:.0f} MB: construction takes {took:.2f} s")
        worst = 0.0
        for k in range(1, 10):
            at = took * k / 10
            late = interrupted_after(at, net, order)
            if late is None:
                print(f"  interrupt at {at:5.2f} s: construction finished first")
            else:
                worst = max(worst, late)
                print(f"  interrupt at {at:5.2f} s: stopped {late * 1000:4.0f} ms later")
        print(f"worst: {worst * 1000:.0f} ms")


if __name__ == "__main__":
    main()
