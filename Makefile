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

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UBSan, in a build folder of their own.
sanitize:
	@$(MAKE) --no-print-directory test BUILD=build-asan TYPE=Debug CMAKE_ARGS="-DKOVA_SANITIZE=ON"

bench:
	@$(MAKE) --no-print-directory build BUILD=build-bench TYPE=Release
	@for b in build-bench/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build build-asan build-bench
