# The two commands: `make run` builds and starts Tonkelo, `make test` builds
# and runs every test. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: run test build bench format clean deps-build deps-test deps-bench

run: deps-build build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "tonkelo: no display (DISPLAY and WAYLAND_DISPLAY are unset); run it on a desktop, or try: xvfb-run $(BUILD_DIR)/src/app/tonkelo"; \
		exit 1; \
	fi
	$(BUILD_DIR)/src/app/tonkelo

test: deps-test build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

bench: deps-bench
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTONKELO_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tonkelo-bench
	$(BUILD_DIR)/bench/tonkelo-bench

format:
	find src tests tools bench -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)

deps-build:
	@scripts/install-deps.sh build
deps-test:
	@scripts/install-deps.sh test
deps-bench:
	@scripts/install-deps.sh bench
