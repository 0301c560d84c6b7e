# Entry points: `make test`, `make run`, `make bench`, `make test-sanitize`, `make piglit`,
# `make format-check`.
JOBS    ?= $(shell nproc)
BUILD   ?= build
ASAN    ?= build-sanitize
BENCHD  ?= build-bench
CMAKE_GEN = -G Ninja

.PHONY: all deps configure build test run bench build-sanitize test-sanitize build-sanitize-full test-sanitize-full fuzz piglit clean clean-build format-check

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

# The sanitized twins (`make build-sanitize`) share the tree; their tests run
# in `make test-sanitize` only.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE '^sanitized$$' -E '_tests_san_NOT_BUILT$$'

# The lines changed since BASE (default: the merge base with main) against
# .clang-format; `make format-check BASE=<commit>` picks another base.
format-check:
	scripts/check-format.sh $(BASE)

run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target r7v_drv r7v_kernel_object r7v-run
	R7V_RUN_MODE=$(MODE) $(BUILD)/testbed/run/r7v-run

# piglit's long list on the driver (through libEGL_r7v) and on llvmpipe:
# piglit's summary in $(BUILD)/piglit/summary, the table in $(BUILD)/piglit/table.md.
piglit: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target EGL_r7v r7v-eglinfo
	testbed/egl/piglit/run-piglit.sh $(abspath $(BUILD))/egl/r7v_egl.json testbed/egl/piglit/full.txt \
	  $(BUILD)/piglit testbed/egl/piglit/known.txt

# The sanitizer run shares the plain build's tree: the driver and the
# kernel-side core (everything behind the trust boundaries: kernel requests,
# X protocol requests, the compilers, the GL entry points) are compiled again
# under AddressSanitizer and UBSan, and the test programs of those boundaries
# (R7V_SANITIZE_AREAS in tests/CMakeLists.txt) are linked again from their
# plain objects against them. `make build-sanitize-full` builds the whole
# tree instrumented in $(ASAN), as before, and `make test-sanitize-full` runs it.
$(ASAN)/build.ninja: | deps
	cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DR7V_SANITIZE=ON

# The X driver's ScreenInit allocation-failure sweep (a full bus scan and
# render-core bring-up at each of about a thousand allocation points, with its
# own leak count) runs in `make test`; under the sanitizers it would take most
# of CI's time, so the sanitizer run leaves it out.
SANITIZE_SKIP ?= ScreenInitAllocationFailureSweep
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

build-sanitize: deps $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DR7V_SANITIZE_TWINS=ON
	cmake --build $(BUILD) -j $(JOBS) --target r7v_sanitized

test-sanitize: build-sanitize
	cd $(BUILD) && $(SANITIZE_ENV) \
	  ctest --output-on-failure -j $(JOBS) -L '^sanitized$$' -E '$(SANITIZE_SKIP)'

build-sanitize-full: deps $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)

test-sanitize-full: build-sanitize-full
	cd $(ASAN) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) -E '$(SANITIZE_SKIP)'

$(BENCHD)/build.ninja: | deps
	cmake -S . -B $(BENCHD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DR7V_BENCH=ON

bench: deps $(BENCHD)/build.ninja
	cmake --build $(BENCHD) -j $(JOBS) --target r7v-bench
	$(BENCHD)/bench/r7v-bench

FUZZD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_TARGETS = dispatch glsl-source glsl-link arb bytecode sm4 x-requests gl-calls
PIGLIT ?= /usr/lib/x86_64-linux-gnu/piglit
# Seeds of the targets beyond their corpora in fuzz/corpus: piglit's shaders,
# shader_test files and assembly programs.
FUZZ_SEEDS_glsl-source = $(PIGLIT)/tests/spec/glsl-1.10/compiler $(PIGLIT)/tests/shaders
FUZZ_SEEDS_glsl-link = $(PIGLIT)/tests/spec/glsl-1.10/execution $(PIGLIT)/generated_tests/spec/glsl-1.10/execution
FUZZ_SEEDS_arb = $(PIGLIT)/tests/asmparsertest/shaders $(PIGLIT)/generated_tests/asmparsertest/shaders
# libFuzzer targets over every trust boundary, built with clang under the
# sanitizers and with the whole tree instrumented for coverage, each run for
# FUZZ_SECONDS; new inputs collect in $(FUZZD)/corpus/<target>, findings in
# $(FUZZD)/findings/<target>. `make fuzz FUZZ_TARGETS=sm4` runs one. Leaks
# are checked after each input; the stand-ins' process-long set-up, which
# the exit would report, is not.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DR7V_SANITIZE=ON \
	  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
	cmake --build $(FUZZD) -j $(JOBS) --target $(FUZZ_TARGETS:%=r7v-%-fuzz)
	$(MAKE) $(FUZZ_TARGETS:%=fuzz-run-%)

fuzz-run-%:
	mkdir -p $(FUZZD)/corpus/$* $(FUZZD)/findings/$*
	ASAN_OPTIONS=leak_check_at_exit=0 \
	$(FUZZD)/fuzz/r7v-$*-fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=30 -rss_limit_mb=2048 \
	  -artifact_prefix=$(FUZZD)/findings/$*/ $(FUZZD)/corpus/$* fuzz/corpus/$* $(FUZZ_SEEDS_$*)

clean-build:
	rm -rf $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCHD)
