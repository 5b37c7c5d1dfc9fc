"""A Python thread ticking while another thread's long eval_clocked runs.

The heartbeat sleeps 10 ms between ticks; during a run of about 10 s it
should keep that rate (about 100 ticks a second) and never stall for long.
Runs the long call on the main thread (where Ctrl-C is watched) and on a
second thread.

    PYTHONPATH=build/python .venv/bin/python bench/concurrency/bench_heartbeat.py [--seconds S]
"""

import argparse
import threading
import time

from bench_threads import DEFAULT, load

INTERVAL = 0.010


def cycles_for(design, seconds: float) -> int:
    k = 16
    while True:
        start = time.perf_counter()
        design.eval_clocked(k)
        took = time.perf_counter() - start
        if took > 0.1:
            return int(k * seconds / took)
        k *= 2


def measure(design, cycles: int, on_main: bool) -> str:
    ticks = []
    stop = threading.Event()

    def heartbeat() -> None:
        while not stop.is_set():
            ticks.append(time.perf_counter())
            time.sleep(INTERVAL)

    def long_call() -> None:
        design.eval_clocked(cycles)

    beat = threading.Thread(target=heartbeat)
    beat.start()
    time.sleep(0.1)
    start = time.perf_counter()
    if on_main:
        long_call()
    else:
        worker = threading.Thread(target=long_call)
        worker.start()
        worker.join()
    end = time.perf_counter()
    stop.set()
    beat.join()
    during = [t for t in ticks if start <= t <= end]
    gaps = [b - a for a, b in zip(during, during[1:])]
    idle_rate = 1 / INTERVAL
    return (f"{'main' if on_main else 'worker':>6} thread: {end - start:5.1f} s, {len(during)} ticks "
            f"({len(during) / (end - start):.0f}/s, {idle_rate:.0f}/s when idle), "
            f"longest gap {max(gaps, default=float('nan')) * 1000:.0f} ms")


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    design = load(DEFAULT)
    cycles = cycles_for(design, args.seconds)
    print(f"{DEFAULT.name}: eval_clocked({cycles}), heartbeat every {INTERVAL * 1000:.0f} ms")
    for on_main in (True, False):
        print(measure(design, cycles, on_main))


if __name__ == "__main__":
    main()
