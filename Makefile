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
	cmake -S . -B $(BUILD) -G Ninja -DPython_EXECUTABLE=$(PY) -DKELMORA_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test-core: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-python: build
	PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) -m pytest python/tests -q

test: test-core test-python

# Layout and lint (scripts/style.sh): `make format` rewrites the C++ files
# this branch changed, `make lint` checks clang-format, clang-tidy and ruff
# over every source. FILES="a.cpp b.py" limits either to those files.
STYLE_TOOLS = KELMORA_EXTRA_APT="clang-format-19 clang-tidy-19" KELMORA_EXTRA_PIP="ruff"
.PHONY: format lint
format:
	@$(STYLE_TOOLS) scripts/setup.sh
	scripts/style.sh format $(FILES)

lint: build
	@$(STYLE_TOOLS) scripts/setup.sh
	scripts/style.sh lint $(BUILD) $(FILES)

# The example of examples/counter: a synthesized counter driven from Python.
# It installs and builds only what it needs: the module, numpy and networkx
# (no GoogleTest, test tools or Yosys); a build directory made here leaves
# the core tests out until `make build` turns them on.
demo:
	@KELMORA_SETUP=module KELMORA_EXTRA_APT= scripts/setup.sh
	cmake -S . -B $(BUILD) -G Ninja -DPython_EXECUTABLE=$(PY) \
	  $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DKELMORA_TESTS=OFF) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target kelmora_py
	PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) examples/counter/run_demo.py

# Port write + one clock cycle + port read, per second, on the example design.
.PHONY: bench-ports
bench-ports: build
	PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) bench/ports_roundtrip/bench_ports_roundtrip.py

# Core tests, the Python tests and a leak-checked fuzz run, all with the
# module built under AddressSanitizer and UndefinedBehaviorSanitizer. The
# interpreter is not instrumented: the sanitizer runtime is preloaded into
# it, and for the Python runs leaks are judged by robust/lsan_filter.py,
# which drops CPython's own (it leaves much unreleased at exit).
ASAN_BUILD ?= build-asan
ASAN_FUZZ_CASES ?= 100
SAN_PRELOAD = LD_PRELOAD="$$(g++ -print-file-name=libasan.so):$$(g++ -print-file-name=libubsan.so)"
SAN_UBSAN = UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A small quarantine keeps the RSS-based tests meaningful.
SAN_PY_ASAN = allocator_may_return_null=1:quarantine_size_mb=16
test-asan: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DPython_EXECUTABLE=$(PY) -DCMAKE_BUILD_TYPE=Debug -DKELMORA_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 $(SAN_UBSAN) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	$(SAN_PRELOAD) ASAN_OPTIONS=detect_leaks=0:$(SAN_PY_ASAN) $(SAN_UBSAN) PYTHONPATH=$(ROOT)/$(ASAN_BUILD)/python \
	  $(PY) -m pytest python/tests -q -p no:cacheprovider
	rm -rf $(ASAN_BUILD)/lsan && mkdir -p $(ASAN_BUILD)/lsan
	$(SAN_PRELOAD) PYTHONMALLOC=malloc ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:$(SAN_PY_ASAN) \
	  LSAN_OPTIONS=log_path=$(ROOT)/$(ASAN_BUILD)/lsan/log:exitcode=0 $(SAN_UBSAN) PYTHONPATH=$(ROOT)/$(ASAN_BUILD)/python \
	  $(PY) robust/fuzz_netlists.py --in-process --cases $(ASAN_FUZZ_CASES) >/dev/null \
	  2>$(ASAN_BUILD)/lsan/fuzz.stderr || { tail -n 60 $(ASAN_BUILD)/lsan/fuzz.stderr; false; }
	$(PY) robust/lsan_filter.py $(ASAN_BUILD)/lsan/log.*

# The core tests alone under the two sanitizers (CI runs them): no module,
# no benchmarks, a build of its own, optimized (-O2 -g) so that the long
# table tests take a fifth of their time at -O0.
CORE_ASAN_BUILD ?= build-asan-core
CORE_TEST_TARGETS = netlist_tests cell_tests kernel_tests load_tests
.PHONY: test-core-asan
test-core-asan: setup
	cmake -S . -B $(CORE_ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMORA_SANITIZE=ON -DKELMORA_PYTHON=OFF
	cmake --build $(CORE_ASAN_BUILD) -j $(JOBS) --target $(CORE_TEST_TARGETS)
	ASAN_OPTIONS=detect_leaks=1 $(SAN_UBSAN) ctest --test-dir $(CORE_ASAN_BUILD) --output-on-failure -j $(JOBS)

# Structure-aware fuzzing of netlists, construction and the methods, in
# worker processes (crashes, hangs, leaks); FUZZ_MINUTES bounds it.
FUZZ_MINUTES ?= 5
FUZZ_WORKERS ?= 4
FUZZ_SEED ?= 1000000
.PHONY: fuzz-netlists
fuzz-netlists: build
	PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) robust/fuzz_netlists.py --minutes $(FUZZ_MINUTES) \
	  --workers $(FUZZ_WORKERS) --seed $(FUZZ_SEED) --out $(BUILD)/fuzz-netlists

# Millions of clock cycles of a ~10,000-cell design with port I/O every
# cycle, checked against a model, resident memory sampled; CYCLES sets it.
CYCLES ?= 10000000
.PHONY: soak
soak: build
	@KELMORA_EXTRA_APT="yosys" scripts/setup.sh
	PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) robust/soak/run_soak.py --cycles $(CYCLES) --out $(BUILD)/soak

clean:
	rm -rf build build-asan build-asan-core build-fuzz

# The three pass kinds against each other on random designs and operations
# (make test runs 600 cases of seed 1), and the shared benchmark netlists
# replayed on every line of their traces.
KERNEL_FUZZ_CASES ?= 100000
KERNEL_FUZZ_SEED ?= 2
.PHONY: fuzz-kernel
fuzz-kernel: build
	KELMORA_FUZZ_CASES=$(KERNEL_FUZZ_CASES) KELMORA_FUZZ_SEED=$(KERNEL_FUZZ_SEED) \
	  $(BUILD)/core/kernel_tests --gtest_filter='PassKindsFuzz.*'
	KELMORA_BENCH_LINES=0 $(BUILD)/core/load_tests --gtest_filter='BenchNetlists.*'
	KELMORA_BENCH_LINES=0 PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) -m pytest python/tests/test_bench_traces.py -q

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

# Differential tests: random designs through Yosys, kelmora against Icarus
# Verilog on the RTL (verify/README.md). python/tests/test_verify.py, part of
# `make test`, needs yosys and iverilog too (and verilator for the designs
# Icarus computes wrongly), so setup installs them when it runs as root (CI);
# elsewhere the verification skips when they are missing.
export KELMORA_EXTRA_APT ?= $(if $(filter 0,$(shell id -u)),yosys iverilog verilator,)
VERIFY_OPTS ?=
VERIFY_RUN = PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) verify/run_batch.py $(VERIFY_OPTS)
HAVE_VERIFY_TOOLS = command -v yosys >/dev/null 2>&1 && command -v iverilog >/dev/null 2>&1
NO_VERIFY_TOOLS = echo "verify: skipped, yosys and iverilog are not installed (as root: KELMORA_EXTRA_APT=\"yosys iverilog\" scripts/setup.sh)"

.PHONY: verify verify-long
verify: build
	@if $(HAVE_VERIFY_TOOLS); then \
	  PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) verify/cell_sweep.py --out $(BUILD)/verify-sweep && \
	  PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) verify/word_sweep.py --seeds 1-8 --jobs $(JOBS) --out $(BUILD)/verify-word && \
	  $(VERIFY_RUN) --count 24 --seed 1 --cycles 1000 --jobs $(JOBS) --out $(BUILD)/verify --quiet; \
	else $(NO_VERIFY_TOOLS); fi

# By hand: 500 designs x 3 netlist styles x 2,000 cycles, and 10,000 word
# cells of random widths, over all cores.
verify-long: build
	@if $(HAVE_VERIFY_TOOLS); then \
	  PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) verify/word_sweep.py --seeds 1000-1249 --jobs $(JOBS) --out $(BUILD)/verify-word-long && \
	  $(VERIFY_RUN) --count 500 --seed 1000 --cycles 2000 --jobs $(JOBS) --out $(BUILD)/verify-long --quiet; \
	else $(NO_VERIFY_TOOLS); fi

# Reference pass vs activity-driven scheduler on the shared bench designs and
# on word-level designs made here (bench/kernel/word_designs.py: 32-, 100- and
# 256-bit datapaths, one per path of the word-level kinds).
WORD_BENCH = $(BUILD)/bench/word_designs
.PHONY: bench-kernel
bench-kernel: build
	@KELMORA_EXTRA_APT="yosys" scripts/setup.sh
	$(PY) bench/kernel/word_designs.py $(WORD_BENCH)
	$(BUILD)/bench/kernel_bench --seconds 2 $(wildcard ../shared/bench/designs/*/*.gate.json \
	  ../shared/bench/designs/*/*.asap7.json ../shared/bench/designs/*/*.word.json) \
	  $(addprefix $(WORD_BENCH)/word_w,32.json 100.json 256.json)

# Designs in parallel threads (cycles/s for 1, 2, 4, 8 threads), a heartbeat
# thread during a 10 s run, peak memory of endless and FIFO reads under a
# limit, and how soon Ctrl-C stops a million-cell construction.
.PHONY: bench-concurrency
bench-concurrency: build
	PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) bench/concurrency/bench_threads.py
	PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) bench/concurrency/bench_heartbeat.py
	PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) bench/concurrency/bench_read_memory.py
	PYTHONPATH=$(ROOT)/$(BUILD)/python $(PY) bench/concurrency/bench_interrupt.py
