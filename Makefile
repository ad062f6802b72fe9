# The two commands a user needs: `make run` and `make test`. Everything else is for developers.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc)

.PHONY: all deps test-tools configure build run test test-sanitize bench fuzz fuzz-build install package \
        clean format format-check

all: build

deps:
	@bash scripts/install-deps.sh

# What only the tests need beside the Debian packages: the npm modules of the .ksy check, in
# each build folder.
test-tools: deps
	@bash scripts/install-deps.sh $(BUILD) $(SAN_BUILD)

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/app/orsel-telemetry

# Every test: the full build, then everything again under ASan and UBSan (the widget tests
# offscreen); at the end, the test groups and tests that were skipped, and why.
test: test-tools build test-sanitize fuzz-build
	@QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@bash scripts/skipped-tests.sh $(SAN_BUILD) $(BUILD)

# Leaks of libraries outside the project are suppressed in scripts/lsan.supp.
test-sanitize: deps
	@cmake -S . -B $(SAN_BUILD) -G Ninja -DORSEL_WITH_QT=ON -DORSEL_SANITIZE=ON \
	    -DORSEL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	@QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	    ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@bash bench/run.sh build-bench

# The libFuzzer targets (clang; part of `make test`, so they cannot rot), each run once over
# its seeds. Without clang++ they are left out and the reason is said.
fuzz-build: deps
	@if command -v clang++ >/dev/null; then \
	    cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DORSEL_FUZZ=ON \
	        -DORSEL_WITH_QT=OFF -DORSEL_BUILD_TESTS=OFF -DORSEL_BUILD_BENCH=OFF >/dev/null && \
	    cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets && \
	    for t in $(FUZZ_BUILD)/fuzz/*_fuzz; do \
	        $$t -runs=0 fuzz/seeds/$$(basename $$t) 2>/dev/null || exit 1; done; \
	else echo "fuzz targets not built: clang++ not found (scripts/install-deps.sh installs it)"; fi

fuzz: fuzz-build
	@bash fuzz/run.sh $(FUZZ_BUILD) $(or $(SECONDS_PER_TARGET),60)

install: build
	@cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX),)

package: deps
	@cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	    -DORSEL_BUILD_TESTS=OFF -DORSEL_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-package -j $(JOBS)
	@cd build-package && cpack -G DEB

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails when a committed source differs from what clang-format makes of it.
format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	@rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) build-bench build-package
