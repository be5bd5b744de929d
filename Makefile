# The two commands: `make run` builds and starts Tonkelo, `make test` builds
# and runs every test. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
DEB_BUILD_DIR ?= build-deb
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

.PHONY: run test build bench deb format clean deps-build deps-test deps-bench deps-format

# Only the program, and only what building and running it needs: no tests.
run: deps-build
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTONKELO_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tonkelo
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "tonkelo: no display (DISPLAY and WAYLAND_DISPLAY are unset); run it on a desktop, or try: xvfb-run $(BUILD_DIR)/src/app/tonkelo"; \
		exit 1; \
	fi
	$(BUILD_DIR)/src/app/tonkelo

test: deps-test build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTONKELO_BUILD_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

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
	rm -rf $(BUILD_DIR) $(DEB_BUILD_DIR)

deps-build:
	@scripts/install-deps.sh build
deps-test:
	@scripts/install-deps.sh test
deps-bench:
	@scripts/install-deps.sh bench
deps-format:
	@scripts/install-deps.sh format
