# Entry points for a newcomer: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# Every Debian package the project needs, in one place.
PACKAGES := cmake ninja-build g++ clang pkg-config \
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev \
    qt6-base-dev libpcsclite-dev pcscd pcsc-tools vsmartcard-vpcd \
    duktape-dev libsqlite3-dev libargon2-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps configure build test run clean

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
	@# A first start gets the key sets of the built-in virtual card, so every card operation
	@# works on it out of the box; an existing SysConfig.ini is never touched.
	@[ -f $(BUILD_DIR)/app/SysConfig.ini ] || install -m 600 tools/run/SysConfig.ini $(BUILD_DIR)/app/SysConfig.ini
	$(BUILD_DIR)/app/quorvane

clean:
	rm -rf $(BUILD_DIR)
