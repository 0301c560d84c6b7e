# Entry points: `make test`, `make run`, `make bench`, `make test-sanitize`.
JOBS    ?= $(shell nproc)
BUILD   ?= build
ASAN    ?= build-sanitize
BENCHD  ?= build-bench
CMAKE_GEN = -G Ninja

.PHONY: all deps configure build test run bench build-sanitize test-sanitize fuzz clean clean-build

all: build

deps:
	@bash scripts/install-deps.sh

# Optimised, without debug information: the suite's build stays small on disk.
$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_C_FLAGS_RELEASE='-O2 -DNDEBUG' -DCMAKE_CXX_FLAGS_RELEASE='-O2 -DNDEBUG'

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target r7v_drv r7v_kernel_object r7v-run
	R7V_RUN_MODE=$(MODE) $(BUILD)/testbed/run/r7v-run

$(ASAN)/build.ninja: | deps
	cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DR7V_SANITIZE=ON

# The X driver's ScreenInit allocation-failure sweep (a full bus scan and
# render-core bring-up at each of about a thousand allocation points, with its
# own leak count) runs in `make test`; under the sanitizers it would take most
# of CI's time, so the sanitizer run leaves it out.
SANITIZE_SKIP ?= ScreenInitAllocationFailureSweep

build-sanitize: deps $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)

test-sanitize: build-sanitize
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -E '$(SANITIZE_SKIP)'

$(BENCHD)/build.ninja: | deps
	cmake -S . -B $(BENCHD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DR7V_BENCH=ON

bench: deps $(BENCHD)/build.ninja
	cmake --build $(BENCHD) -j $(JOBS) --target r7v-bench
	$(BENCHD)/bench/r7v-bench

FUZZD ?= build-fuzz
# The libFuzzer target over the kernel request dispatch (clang only), for long runs.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DR7V_SANITIZE=ON
	cmake --build $(FUZZD) -j $(JOBS) --target r7v-dispatch-fuzz
	$(FUZZD)/fuzz/r7v-dispatch-fuzz -max_total_time=$${FUZZ_SECONDS:-600}

clean-build:
	rm -rf $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCHD)
