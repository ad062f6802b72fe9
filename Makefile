# The two commands a user needs: `make run` and `make test`. Everything else is for developers.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc)

.PHONY: all deps configure build run test test-sanitize bench fuzz install package clean format \
        format-check

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/app/orsel-telemetry

# Every test: the full build, then everything again under ASan and UBSan (the widget tests
# offscreen); at the end, the test groups and tests that were skipped, and why.
test: build test-sanitize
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

fuzz: deps
	@bash fuzz/run.sh $(or $(SECONDS_PER_TARGET),60)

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
	@rm -rf $(BUILD) $(SAN_BUILD) build-bench build-package
