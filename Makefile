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

# The example of examples/counter: a synthesized counter driven from Python.
demo: build
	PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) examples/counter/run_demo.py

# Port write + one clock cycle + port read, per second, on the example design.
.PHONY: bench-ports
bench-ports: build
	PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) bench/ports_roundtrip/bench_ports_roundtrip.py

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

# libFuzzer run of the netlist reader (clang-19); FUZZ_SECONDS bounds it.
FUZZ_SECONDS ?= 60
fuzz:
	@KELMORA_EXTRA_APT="clang-19 libclang-rt-19-dev" scripts/setup.sh
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-19 -DKELMORA_FUZZ=ON -DKELMORA_PYTHON=OFF -DKELMORA_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target json_read_fuzz
	mkdir -p build-fuzz/corpus/json_read
	build-fuzz/fuzz/json_read_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -dict=fuzz/json.dict \
	  build-fuzz/corpus/json_read fuzz/corpus/json_read

# read_netlist against Python's json.load on a large generated netlist.
.PHONY: bench-json
bench-json: setup
	cmake -S . -B $(BUILD) -G Ninja -DPython_EXECUTABLE=$(PY) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target json_read_bench
	bench/json_read/run.sh $(BUILD)
