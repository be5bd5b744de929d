# The two commands: `make run` builds and starts Tonkelo, `make test` builds
# and runs every test. Both install what is missing first.
#
# The program and the tests build in folders of their own, so that one never
# reconfigures the other's: build/ holds the program alone (and the benchmarks
# once `make bench` has run), build-test/ the program with every test.
BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test
DEB_BUILD_DIR ?= build-deb
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

# Each target installs its packages and then builds, in this order, in its own
# recipe; the builds are parallel inside CMake (JOBS). Run serially here, so
# that `make -j8 test` or `make -j run test` never starts a build before its
# packages are in, nor two package managers at once.
.NOTPARALLEL:

.PHONY: run build test bench deb format clean deps-build deps-test deps-bench deps-format

# Only the program, and only what building and running it needs: no tests.
run: deps-build
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTONKELO_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tonkelo
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "tonkelo: no display (DISPLAY and WAYLAND_DISPLAY are unset); start $(BUILD_DIR)/src/app/tonkelo on a desktop."; \
		if command -v xvfb-run >/dev/null; then \
			echo "tonkelo: to see only that it starts, without a screen: xvfb-run -a $(BUILD_DIR)/src/app/tonkelo"; \
		else \
			echo "tonkelo: to see only that it starts, without a screen: bash scripts/install-deps.sh test, then xvfb-run -a $(BUILD_DIR)/src/app/tonkelo"; \
		fi; \
	else \
		echo $(BUILD_DIR)/src/app/tonkelo; \
		exec $(BUILD_DIR)/src/app/tonkelo; \
	fi

# The program and the developer tools, without tests.
build: deps-build
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTONKELO_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps-test
	cmake -S . -B $(TEST_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTONKELO_BUILD_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)
	cd $(TEST_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: deps-bench
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTONKELO_BUILD_TESTS=OFF \
		-DTONKELO_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tonkelo-bench
	$(BUILD_DIR)/bench/tonkelo-bench

# The Debian package tonkelo_VERSION_ARCH.deb, here in the top folder. Its own
# build, without tests, with Debian's hardening flags where dpkg knows them.
deb: deps-build
	cmake -S . -B $(DEB_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTONKELO_BUILD_TESTS=OFF \
		-DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" $(CMAKE_FLAGS)
	cmake --build $(DEB_BUILD_DIR) -j $(JOBS)
	cd $(DEB_BUILD_DIR) && cpack -G DEB
	cp $(DEB_BUILD_DIR)/tonkelo_*.deb .

format: deps-format
	find src tests tools bench -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(DEB_BUILD_DIR)

deps-build:
	@bash scripts/install-deps.sh build
deps-test:
	@bash scripts/install-deps.sh test
deps-bench:
	@bash scripts/install-deps.sh bench
deps-format:
	@bash scripts/install-deps.sh format
