# Every target installs what it needs first (scripts/setup.sh is idempotent).
ROOT  := $(abspath .)
PY    := $(ROOT)/.venv/bin/python
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup build test test-core test-python demo test-asan fuzz bench clean

setup:
	@scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DPython_EXECUTABLE=$(PY) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test-core: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-python: build
	PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) -m pytest python/tests -q

test: test-core test-python

demo: build
	$(BUILD)/examples/netlist_demo examples/counter/counter.json examples/counter/counter.torder

# Core tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	$(MAKE) BUILD=build-asan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DKELMORA_SANITIZE=ON -DKELMORA_PYTHON=OFF" build
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-asan build-fuzz

# kelmora beside Icarus Verilog and Verilator on the reference designs and two
# large ones; BENCH_QUICK=1 for a short run. Table in bench/peers/work/results.md.
.PHONY: bench-peers
bench-peers: build
	@KELMORA_EXTRA_APT="yosys iverilog verilator" scripts/setup.sh
	PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) bench/peers/run_bench.py
