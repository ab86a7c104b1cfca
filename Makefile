# Entry points for a newcomer: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# Every Debian package the project needs, in one place.
PACKAGES := cmake ninja-build g++ clang pkg-config \
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev \
    qt6-base-dev libpcsclite-dev pcscd pcsc-tools vsmartcard-vpcd \
    duktape-dev libsqlite3-dev libargon2-dev tango-icon-theme adwaita-icon-theme

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Packages only the benchmarks need, for their references; `make test` does not install them.
BENCH_PACKAGES := libkf5syntaxhighlighting-dev

.PHONY: deps configure build test run bench clean

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	    echo "Installing:$$missing"; \
	    $(SUDO) apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps
	$(MAKE) build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: deps
	$(MAKE) build
	tools/run/run_with_server.sh $(BUILD_DIR)

# Installs the benchmarks' references, configures again so the build finds them, builds and runs
# every program under bench/.
bench: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(BENCH_PACKAGES)"
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; "$$b" || exit 1; done

clean:
	rm -rf $(BUILD_DIR)
