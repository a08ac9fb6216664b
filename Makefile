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

# Mesa's software rasteriser and ImageMagick work on the calling thread
# (LP_NUM_THREADS=0, MAGICK_THREAD_LIMIT=1): ctest already runs one test per
# core, and the leak checker's stop of all threads at exit is not reliable
# with pools of worker threads going away.
# The leak checker also leaves out the thread-local blocks of libraries
# loaded late (intercept_tls_get_addr=0): Qt's plugins load that way, and
# walking their blocks at exit now and then crashed the checker ("Tracer
# caught signal 11") after the test had passed.
# Each ctest entry is one suite (or a pack of short suites) of a test
# program; the programs that draw start an X server of their own
# (tests/CMakeLists.txt says which and why).
test: deps
	cmake -S . -B $(TESTDIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSYLVO_SANITIZE=ON -DSYLVO_WERROR=ON
	cmake --build $(TESTDIR) -j $(JOBS)
	@mkdir -p -m 700 $(XDG_RUNTIME_DIR)
	cd $(TESTDIR) && \
	  LP_NUM_THREADS=0 MAGICK_THREAD_LIMIT=1 \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:intercept_tls_get_addr=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

bench: release
	@for b in $(RELEASE)/bench/bench_*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; done

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZDIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYLVO_FUZZ=ON -DSYLVO_TESTS=OFF
	cmake --build $(FUZZDIR) -j $(JOBS)
	./fuzz/run.sh $(FUZZDIR)/fuzz

clean:
	rm -rf build
