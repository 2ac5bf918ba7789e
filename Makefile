# make demo: install what is missing, build, export the built-in sample report to every format.
# make test: install what is missing, build, run every test.
# make bench: install the peers too, build in Release with them, print our times against theirs.
BUILD ?= build
BENCH_BUILD ?= build-bench
BENCH_REPS ?= 7
JOBS ?= $(shell nproc)

.PHONY: all deps configure build demo test bench clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/velto-export --demo velto-demo

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench:
	./scripts/install-deps --bench
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTO_BUILD_TESTS=OFF -DVELTO_BUILD_PEERS=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	/usr/bin/python3 bench/run_bench.py $(BENCH_BUILD) --reps $(BENCH_REPS)

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) velto-demo
