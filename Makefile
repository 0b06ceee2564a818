# KOVA: `make run` starts a session, `make test` runs every test.
BUILD   ?= build
TYPE    ?= RelWithDebInfo
JOBS    ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build run test sanitize bench fuzz fuzz-libfuzzer fuzz-driver configure-asan clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TYPE) $(CMAKE_ARGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./$(BUILD)/kova

# Then a few seconds of the session fuzzer against the sanitizer build, when
# there is one (brought up to date first).
test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@if [ -x build-asan/kova ]; then \
	  out=$$(cmake --build build-asan --target kova 2>&1) || { echo "$$out"; exit 1; }; \
	  python3 tools/session_fuzz.py build-asan/kova; fi

# The same tests under AddressSanitizer and UBSan, in a build folder of their own.
sanitize:
	@$(MAKE) --no-print-directory test BUILD=build-asan TYPE=Debug CMAKE_ARGS="-DKOVA_SANITIZE=ON -DKOVA_BENCH=OFF"

bench:
	@$(MAKE) --no-print-directory build BUILD=build-bench TYPE=Release
	@for b in build-bench/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# The fuzz targets of the platform readers (tests/fuzz), FUZZ_SECONDS each: with libFuzzer
# when clang has it (build-fuzz, its corpus grows in build-fuzz/corpus), else with our own
# mutation driver in the sanitizer build, from FUZZ_SEED. What breaks is kept as a file.
FUZZ_SECONDS ?= 60
FUZZ_SEED ?= $(shell date +%s)
FUZZ_TARGETS = layout picture resources workspace transfer csv slk text_import link_packet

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
	@cmake --build build-fuzz -j $(JOBS) --target $(foreach t,$(FUZZ_TARGETS),fuzz_$(t) fuzz_$(t)_libfuzzer)
	@for t in $(FUZZ_TARGETS); do \
	  build-fuzz/tests/fuzz_$$t --write-seeds=build-fuzz/corpus/$$t > /dev/null && \
	  (cd build-fuzz && QT_QPA_PLATFORM=offscreen tests/fuzz_$${t}_libfuzzer corpus/$$t \
	    -max_total_time=$(FUZZ_SECONDS) -timeout=30 -rss_limit_mb=2048 \
	    -max_len=$$(tests/fuzz_$$t --max-len)) || exit 1; \
	done

fuzz-driver: configure-asan
	@cmake --build build-asan -j $(JOBS) --target $(foreach t,$(FUZZ_TARGETS),fuzz_$(t))
	@for t in $(FUZZ_TARGETS); do \
	  build-asan/tests/fuzz_$$t --seed=$(FUZZ_SEED) --seconds=$(FUZZ_SECONDS) --save=build-asan || exit 1; \
	done

configure-asan:
	@$(MAKE) --no-print-directory configure BUILD=build-asan TYPE=Debug CMAKE_ARGS="-DKOVA_SANITIZE=ON"

clean:
	rm -rf build build-asan build-bench build-fuzz
