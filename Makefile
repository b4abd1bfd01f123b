# The two everyday commands: `make run` and `make test`.
# Both install what is missing on a Debian 12 machine first.

BUILD      ?= build
BUILD_ASAN ?= build-asan
JOBS       ?= $(shell nproc)

# Debian packages the build, the tests, the window checks and the package need.
PACKAGES = cmake ninja-build g++ qt6-base-dev qt6-qpa-plugins libgl1-mesa-dev zlib1g-dev \
           python3 openssl xvfb xauth xdotool xclip imagemagick fonts-dejavu-core \
           qt6-translations-l10n dpkg-dev appstream

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Extra packages only the checking targets need (fuzz, lint).
TOOL_PACKAGES = clang libclang-rt-14-dev clang-tidy cppcheck

# Sanitizer pass: any report fails the test run.
SAN_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
          UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
          LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp

FUZZ_SECONDS ?= 60

.PHONY: all deps deps-tools configure build run test test-asan fuzz lint clean install uninstall package

all: build

deps:
	@$(MAKE) --no-print-directory install-packages WANT="$(PACKAGES)"

deps-tools: deps
	@$(MAKE) --no-print-directory install-packages WANT="$(TOOL_PACKAGES)"

.PHONY: install-packages
install-packages:
	@missing=""; \
	for p in $(WANT); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The workspace of `make run` is workspace/ in the checkout (ignored by git),
# so `make clean` never touches its projects.
WORKSPACE ?= $(CURDIR)/workspace

run: build
	./$(BUILD)/skervan --workspace "$(WORKSPACE)"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan

# The whole suite once more under AddressSanitizer and UBSan (g++'s own).
test-asan: deps
	@[ -f $(BUILD_ASAN)/build.ninja ] || \
	  cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKERVAN_SANITIZE=ON
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

# Every libFuzzer target for FUZZ_SECONDS from its seeds in fuzz/corpus.
fuzz: deps-tools
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/fuzz.sh

# clang-tidy and cppcheck over our own sources; any finding fails.
lint: deps-tools configure
	BUILD=$(BUILD) JOBS=$(JOBS) scripts/lint.sh

# Installs the program, desktop entry, icons, metainfo and man page below
# PREFIX (sudo make install for /usr/local). The list of installed files is
# kept in $(BUILD)/install_manifest.txt for `make uninstall`.
PREFIX ?= /usr/local

install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@[ -f $(BUILD)/install_manifest.txt ] || { echo "nothing installed from $(BUILD)"; exit 1; }
	xargs -d '\n' rm -f < $(BUILD)/install_manifest.txt
	rm -f $(BUILD)/install_manifest.txt

# The Debian package, left in the checkout: skervan_<version>_amd64.deb.
package: build
	rm -rf $(BUILD)/package
	cd $(BUILD) && cpack -G DEB -B $(CURDIR)/$(BUILD)/package
	mv $(BUILD)/package/skervan_*.deb .
	@ls skervan_*.deb

# Only build folders: the workspace of `make run` (workspace/) stays.
clean:
	rm -rf $(BUILD) $(BUILD_ASAN) build-fuzz
