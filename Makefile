# KOVA: `make run` starts a session (the desktop when there is a display), `make test`
# runs every test.
BUILD   ?= build
TYPE    ?= RelWithDebInfo
JOBS    ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build run test sanitize bench fuzz fuzz-libfuzzer fuzz-driver fuzz-ci fuzz-targets configure-asan clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TYPE) $(CMAKE_ARGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The desktop when there is a display and a terminal to start it from, else the
# terminal session.
run: build
	@if [ -t 0 ] && [ -t 1 ] && { [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; } && [ -x $(BUILD)/kova-ide ]; then \
	  ./$(BUILD)/kova-ide; else ./$(BUILD)/kova; fi

# Then a few seconds of the session fuzzer and of the window objects' fuzzer: against the
# sanitizer build when there is one (brought up to date first), else against this one.
CTEST_ARGS ?=
test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)
	@if [ -x build-asan/kova ]; then \
	  out=$$(cmake --build build-asan --target kova 2>&1) || { echo "$$out"; exit 1; }; \
	  python3 tools/session_fuzz.py build-asan/kova && python3 tools/wi_fuzz.py build-asan/kova; \
	else python3 tools/session_fuzz.py $(BUILD)/kova && python3 tools/wi_fuzz.py $(BUILD)/kova; fi

# The same tests under AddressSanitizer and UBSan, in a build folder of their own; the
# checks that read the sources alone (label `source`) have run in the plain build.
sanitize:
	@$(MAKE) --no-print-directory test BUILD=build-asan TYPE=Debug CMAKE_ARGS="-DKOVA_SANITIZE=ON -DKOVA_BENCH=OFF" \
	  CTEST_ARGS="-LE source"

bench:
	@$(MAKE) --no-print-directory build BUILD=build-bench TYPE=Release
	@for b in build-bench/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# The fuzz targets (tests/fuzz/*_fuzz.cpp), FUZZ_SECONDS each, FUZZ_JOBS at once: with
# libFuzzer when clang has it (build-fuzz, its corpus grows in build-fuzz/corpus), else
# with our own mutation driver in the sanitizer build, from FUZZ_SEED. What breaks is kept
# as a file in the build folder.
FUZZ_SECONDS ?= 60
FUZZ_SEED ?= $(shell date +%s)
FUZZ_JOBS ?= 1
FUZZ_TARGETS = $(sort $(patsubst tests/fuzz/%_fuzz.cpp,%,$(wildcard tests/fuzz/*_fuzz.cpp)))
fuzz_names = $(foreach t,$(FUZZ_TARGETS),fuzz_$(firstword $(subst =, ,$(t))))

fuzz:
	@if echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' | \
	    clang++ -x c++ -fsanitize=fuzzer -o /tmp/kova-fuzz-probe - 2>/dev/null; then \
	  rm -f /tmp/kova-fuzz-probe; $(MAKE) --no-print-directory fuzz-libfuzzer; \
	else \
	  echo "no libFuzzer here (clang with -fsanitize=fuzzer): our mutation driver runs instead"; \
	  $(MAKE) --no-print-directory fuzz-driver; \
	fi

fuzz-libfuzzer:
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DKOVA_SANITIZE=ON -DKOVA_LIBFUZZER=ON -DKOVA_BENCH=OFF > /dev/null
	@cmake --build build-fuzz -j $(JOBS) --target $(fuzz_names) $(addsuffix _libfuzzer,$(fuzz_names))
	@FUZZ_ENGINE=libfuzzer tools/run_fuzz_targets.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_SEED) $(FUZZ_JOBS) $(FUZZ_TARGETS)

fuzz-driver: configure-asan
	@cmake --build build-asan -j $(JOBS) --target $(fuzz_names)
	@tools/run_fuzz_targets.sh build-asan $(FUZZ_SECONDS) $(FUZZ_SEED) $(FUZZ_JOBS) $(FUZZ_TARGETS)

# CI's run: every target against the sanitizer build (brought up to date), from seed 1
# and its corpus, 20 s each and the link's packet reader 60 s, as many at once as there
# are cores.
fuzz-ci:
	@$(MAKE) --no-print-directory fuzz-driver FUZZ_SECONDS=20 FUZZ_SEED=1 FUZZ_JOBS=$(JOBS) \
	  FUZZ_TARGETS="$(filter-out link_packet,$(FUZZ_TARGETS)) link_packet=60"

# The names, one a line (the build's checks compare them with the tests).
fuzz-targets:
	@printf '%s\n' $(FUZZ_TARGETS)

configure-asan:
	@$(MAKE) --no-print-directory configure BUILD=build-asan TYPE=Debug CMAKE_ARGS="-DKOVA_SANITIZE=ON -DKOVA_BENCH=OFF"

clean:
	rm -rf build build-asan build-bench build-fuzz
