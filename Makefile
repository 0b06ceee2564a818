# KOVA: `make run` starts a session, `make test` runs every test.
BUILD   ?= build
TYPE    ?= RelWithDebInfo
JOBS    ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build run test sanitize bench clean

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

clean:
	rm -rf build build-asan build-bench
