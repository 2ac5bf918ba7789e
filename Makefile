# make demo: install what the build and the command need, build the library and the command only,
#   export the built-in sample report to every format.
# make test: install what is missing (the tests' readers too), build everything, run every test; a
#   test whose reader is missing fails here (VELTO_REQUIRE_READERS=1) where a plain ctest skips it.
# make test-cluster: install what is missing (Slurm and munge too), build, and run the Slurm example
#   as a job array on a one-node cluster of its own (as root; see scripts/test-cluster).
# make bench: install the peers too, build in Release with them, print our times against theirs,
#   then the RTF writer's memory on long streams and its time on many colours and fonts.
# make test-sanitize: every test again, built with AddressSanitizer (leak checks on) and
#   UndefinedBehaviorSanitizer, in build-sanitize/.
# make mutate: plants each fault of scripts/mutate's list in a copy of the source (in build-mutate/)
#   and prints which the reader tests caught; not part of CI.
# make fuzz: builds the libFuzzer targets with clang in build-fuzz/ and runs each for FUZZ_SECONDS
#   (FUZZ_JOBS at once); fails on any finding.
BUILD ?= build
BENCH_BUILD ?= build-bench
BENCH_REPS ?= 7
JOBS ?= $(shell nproc)
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(JOBS)
FUZZ_CXX ?= clang++-14

.PHONY: all deps test-deps configure build demo test test-cluster test-sanitize fuzz bench mutate clean

all: build

deps:
	./scripts/install-deps

test-deps:
	./scripts/install-deps --test

# The tests and benchmarks are named on: a build folder that make demo configured without them gets
# them back.
configure: test-deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_BUILD_TESTS=ON -DVELTO_BUILD_BENCH=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# A new build folder is configured without tests and benchmarks (GoogleTest and Google Benchmark
# need not be installed); one that exists keeps what it has. Either way only the command is built.
demo: deps
	if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_BUILD_TESTS=OFF -DVELTO_BUILD_BENCH=OFF; \
	fi
	cmake --build $(BUILD) -j $(JOBS) --target velto-export
	$(BUILD)/velto-export --demo velto-demo

test: build
	VELTO_REQUIRE_READERS=1 ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-cluster: build
	./scripts/install-deps --cluster
	./scripts/test-cluster $(BUILD)

bench:
	./scripts/install-deps --bench
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTO_BUILD_TESTS=OFF -DVELTO_BUILD_PEERS=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	/usr/bin/python3 bench/run_bench.py $(BENCH_BUILD) --reps $(BENCH_REPS)
	/usr/bin/python3 bench/rtf_scale.py $(BENCH_BUILD)
	/usr/bin/python3 bench/drawings.py $(BENCH_BUILD) --reps $(BENCH_REPS)
	/usr/bin/python3 bench/pdf_compression.py $(BENCH_BUILD) --reps $(BENCH_REPS)

test-sanitize: test-deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_SANITIZE=ON \
	  -DVELTO_BUILD_BENCH=OFF -DVELTO_BUILD_PYTHON=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  VELTO_REQUIRE_READERS=1 ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

fuzz:
	./scripts/install-deps --fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	  -DVELTO_FUZZ=ON -DVELTO_BUILD_TESTS=OFF -DVELTO_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	./scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

mutate: test-deps
	./scripts/mutate --build build-mutate --jobs $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) build-mutate velto-demo
