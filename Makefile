# The two everyday commands: `make run` and `make test`.
# Both install what is missing on a Debian 12 machine first.

BUILD      ?= build
BUILD_ASAN ?= build-asan
JOBS       ?= $(shell nproc)

# Debian packages the build, the tests, the window checks and the package need
# (every program they call comes from one of the lists here: the test
# package_tools checks it).
PACKAGES = cmake ninja-build g++ pkgconf qt6-base-dev qt6-qpa-plugins libgl1-mesa-dev zlib1g-dev libexpat1-dev \
           python3 openssl xvfb xauth xdotool xclip imagemagick fonts-dejavu-core \
           qt6-translations-l10n dpkg-dev file appstream desktop-file-utils tzdata

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Extra packages only the checking targets need (fuzz, lint, format-check,
# and lintian, which the package test runs when it is installed).
TOOL_PACKAGES = clang libclang-rt-14-dev clang-tidy clang-format cppcheck git lintian
FORMAT_PACKAGES = clang-format git
ICON_PACKAGES = librsvg2-bin

# CI (CI=true) builds with every compiler warning as an error.
ifneq ($(filter true 1 yes,$(CI)),)
WERROR ?= ON
endif
WERROR ?= OFF
# Debian's Python runs the script tests, not one a user put first on PATH.
CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKERVAN_WERROR=$(WERROR) \
              -DPython3_EXECUTABLE=/usr/bin/python3

# Sanitizer pass: any report fails the test run.
SAN_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
          UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
          LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp

FUZZ_SECONDS ?= 60

.PHONY: all deps deps-tools configure build run test test-asan fuzz lint format-check clean install uninstall package icons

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

# (Re)configures when the folder is new, the warning setting changed or the
# folder was configured with another Python.
configure-dir = @[ -f $(1)/build.ninja ] && grep -q '^SKERVAN_WERROR:BOOL=$(WERROR)$$' $(1)/CMakeCache.txt && \
	grep -q '^Python3_EXECUTABLE:[A-Z]*=/usr/bin/python3$$' $(1)/CMakeCache.txt || \
	cmake -S . -B $(1) $(CMAKE_FLAGS) $(2)

$(BUILD)/build.ninja:
	$(call configure-dir,$(BUILD))

configure: deps
	$(call configure-dir,$(BUILD))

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
	$(call configure-dir,$(BUILD_ASAN),-DSKERVAN_SANITIZE=ON)
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

# Every libFuzzer target for FUZZ_SECONDS from its seeds in fuzz/corpus.
fuzz: deps-tools
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/fuzz.sh

# clang-tidy and cppcheck over our own sources; any finding fails.
lint: deps-tools configure
	BUILD=$(BUILD) JOBS=$(JOBS) scripts/lint.sh

# Installs what `make` built (program, desktop entry, icons, metainfo, man
# page, changelog) below PREFIX: `make`, then `sudo make install` for
# /usr/local. It builds nothing, so root never writes into the build; without
# an up-to-date build it says to run `make` first. `make uninstall` removes the
# files and the folders the install made, when they are empty.
PREFIX ?= /usr/local

install:
	@scripts/install.sh install "$(BUILD)" "$(PREFIX)"

uninstall:
	@scripts/install.sh uninstall "$(BUILD)"

# The Debian package, left in the checkout: skervan_<version>_amd64.deb. It
# builds only what the package holds (the program, man page and changelog),
# not the tests and benchmarks.
package: configure
	cmake --build $(BUILD) -j $(JOBS) --target skervan packagedocs
	rm -rf $(BUILD)/package
	cd $(BUILD) && cpack -G DEB -B $(CURDIR)/$(BUILD)/package
	mv $(BUILD)/package/skervan_*.deb .
	@ls skervan_*.deb

# Every git-tracked C++ file against .clang-format (scripts/format-check.sh --fix formats).
format-check:
	@$(MAKE) --no-print-directory install-packages WANT="$(FORMAT_PACKAGES)"
	scripts/format-check.sh

# The PNG sizes of the icon, made again from packaging/icons/skervan.svg
# (they are checked in, so a build needs no SVG tool).
ICON_SIZES = 16 22 24 32 48 64 128 256

icons:
	@$(MAKE) --no-print-directory install-packages WANT="$(ICON_PACKAGES)"
	for n in $(ICON_SIZES); do \
	  rsvg-convert -w $$n -h $$n packaging/icons/skervan.svg -o packaging/icons/skervan-$$n.png || exit 1; \
	done

# Only build folders: the workspace of `make run` (workspace/) stays.
clean:
	rm -rf $(BUILD) $(BUILD_ASAN) build-fuzz
