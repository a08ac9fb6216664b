# Set-up and everyday commands. Everything installs what it needs first.
JOBS ?= $(shell nproc)
ARGS ?= examples/simple.svr
RELEASE := build/release
TESTDIR := build/asan
FUZZDIR := build/fuzz
export XDG_RUNTIME_DIR ?= /tmp/sylvo-runtime-$(shell id -u)

.PHONY: deps release-config release run test bench fuzz clean

deps:
	@./scripts/install-deps.sh

release-config: deps
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYLVO_TESTS=OFF -DSYLVO_BENCH=ON

release: release-config
	cmake --build $(RELEASE) -j $(JOBS)

# Builds the program alone: the benchmarks wait for `make bench`.
run: release-config
	cmake --build $(RELEASE) -j $(JOBS) --target sylvo
	@mkdir -p -m 700 $(XDG_RUNTIME_DIR)
	./$(RELEASE)/sylvo $(ARGS)

# The tests' environment (threads, sanitizer options) is ctest's own: see
# tests/CMakeLists.txt.
# Each ctest entry is one suite (or a pack of short suites) of a test
# program; the programs that draw start an X server of their own
# (tests/CMakeLists.txt says which and why).
test: deps
	cmake -S . -B $(TESTDIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSYLVO_SANITIZE=ON -DSYLVO_WERROR=ON
	cmake --build $(TESTDIR) -j $(JOBS)
	@mkdir -p -m 700 $(XDG_RUNTIME_DIR)
	cd $(TESTDIR) && ctest --output-on-failure -j $(JOBS)

bench: release
	@for b in $(RELEASE)/bench/bench_*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; done

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZDIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYLVO_FUZZ=ON -DSYLVO_TESTS=OFF
	cmake --build $(FUZZDIR) -j $(JOBS)
	./fuzz/run.sh $(FUZZDIR)/fuzz

clean:
	rm -rf build
