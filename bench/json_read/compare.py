"""Times read_netlist (json_read_bench) against Python's json.load on the
same file, side by side: the best time of the call itself and of the whole
process over a few runs, and the process's peak resident memory (from the
rusage of the finished child; the file's bytes are part of it)."""
import os
import subprocess
import sys
import time


def run(cmd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE)
    out = proc.stdout.read().decode()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed: {' '.join(cmd)}")
    return wall, usage.ru_maxrss / 1024.0, out.strip()


def main():
    bench, python, path = sys.argv[1], sys.argv[2], sys.argv[3]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    size_mb = os.path.getsize(path) / (1024 * 1024)
    ours = [run([bench, path, "1"]) for _ in range(runs)]
    load = f"import json, time; t = time.perf_counter(); json.load(open({path!r})); print(time.perf_counter() - t)"
    theirs = [run([python, "-c", load]) for _ in range(runs)]
    ours_call = min(float(r[2].split("best_read_s=")[1].split()[0]) for r in ours)
    ours_call_free = min(float(r[2].split("best_read_free_s=")[1].split()[0]) for r in ours)
    theirs_call = min(float(r[2]) for r in theirs)
    ours_wall, theirs_wall = min(r[0] for r in ours), min(r[0] for r in theirs)
    ours_rss, theirs_rss = max(r[1] for r in ours), max(r[1] for r in theirs)
    print(f"file: {path} ({size_mb:.1f} MB)")
    print(f"read_netlist: {ours[-1][2]}")
    print("json.load is timed with freeing its result (the temporary dies inside the timed statement)")
    print(f"{'':24}{'call s':>9}{'process s':>11}{'peak MB':>10}{'peak/file':>11}")
    print(f"{'kelmora read+free':24}{ours_call_free:>9.3f}{'':>11}{'':>10}{'':>11}")
    for label, call, wall, rss in (("kelmora read_netlist", ours_call, ours_wall, ours_rss),
                                   ("python json.load", theirs_call, theirs_wall, theirs_rss)):
        print(f"{label:24}{call:>9.3f}{wall:>11.3f}{rss:>10.1f}{rss / size_mb:>11.2f}")
    print(f"speed-up: {theirs_call / ours_call:.1f}x for the call ({theirs_call / ours_call_free:.1f}x with freeing), "
          f"{theirs_wall / ours_wall:.1f}x for the process")


if __name__ == "__main__":
    main()
