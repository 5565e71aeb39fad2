# Thin front of the CMake build. `make demo`, `make test` and `make package` set up a fresh
# Debian 12 machine themselves (packages are installed with apt-get when run as root).

JOBS ?= $(shell nproc)
BUILD_DIR := build
CTEST_FLAGS := --output-on-failure --timeout 300 -j $(JOBS)

DEBIAN_PACKAGES := cmake g++ make libgtest-dev libgmock-dev qt6-base-dev qt6-base-dev-tools \
	libgl-dev libssl-dev ser2net
# The TLS tests make their certificates with the openssl program.
DEBIAN_PACKAGES += openssl
DEMO_PACKAGES := cmake g++ make libssl-dev
# dpkg-dev and file let CPack read the programs' library dependencies; lintian checks the package.
# fakeroot lets the package check install into its scratch roots without root.
PACKAGE_PACKAGES := dpkg-dev file lintian fakeroot
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix googletest
# wixl builds the installer; msitools (msiinfo) and unzip read the packages back for the check.
WINDOWS_PACKAGING_PACKAGES := wixl msitools unzip

.PHONY: all deps build package demo test test-sanitize test-asan test-tsan bench windows \
	test-windows package-windows screenshot screenshot-windows format format-check names-check clean \
	test-drivers

all: build

deps:
	@./tools/install-packages.sh $(DEBIAN_PACKAGES)

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake --preset default

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The Debian packages veltor-update (command line, no Qt) and veltor-updater (the dialog) from a
# build folder of its own (preset "release": installable, shared system libraries, hardened,
# warnings not fatal), checked by lintian and by installing them into scratch roots.
package: deps
	@./tools/install-packages.sh $(PACKAGE_PACKAGES)
	cmake --preset release
	cmake --build build-release -j $(JOBS)
	rm -f build-release/veltor-update*.deb
	cd build-release && cpack -G DEB
	lintian --info --fail-on error,warning build-release/veltor-update_*.deb \
		build-release/veltor-updater_*.deb
	cd build-release && ctest $(CTEST_FLAGS) -R debian_package

# Only what the demo runs: veltor-update with its built-in virtual unit, no dialog and no tests,
# in a build folder of its own (preset "demo"), so that no Qt or GoogleTest is installed for it.
demo:
	@./tools/install-packages.sh $(DEMO_PACKAGES)
	cmake --preset demo
	cmake --build build-demo -j $(JOBS) --target veltor-update
	./tools/demo.sh build-demo/bin

test: build
	cd $(BUILD_DIR) && ctest $(CTEST_FLAGS)

test-asan: deps
	cmake --preset asan
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest $(CTEST_FLAGS)

test-tsan: deps
	cmake --preset tsan
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest $(CTEST_FLAGS)

test-sanitize: test-asan test-tsan

bench: build
	$(BUILD_DIR)/bin/veltor-bench

windows:
	@./tools/install-packages.sh $(WINDOWS_PACKAGES)
	cmake --preset windows
	cmake --build build-windows -j $(JOBS)

test-windows: windows build
	./tools/test-windows.sh

# The updater on the Linux kernel's own serial drivers (8250, ftdi_sio, cdc-acm) in a QEMU guest
# with this machine's Debian kernel; see tools/test-drivers.sh.
DRIVERS_PACKAGES := qemu-system-x86 busybox-static cpio kmod linux-image-amd64 bc
test-drivers: build
	@./tools/install-packages.sh $(DRIVERS_PACKAGES)
	./tools/test-drivers.sh $(BUILD_DIR)/bin

# The Windows zip and installer from the build-windows tree (no tree of their own), then checked:
# the zip's contents listed, the installer installed, run and removed under Wine.
package-windows: windows build
	@./tools/install-packages.sh $(WINDOWS_PACKAGING_PACKAGES)
	cmake --build build-windows --target windows_packages
	./tools/test-windows.sh packages

# The native dialog under Wine in a real update, drawn on an X server in memory.
screenshot-windows: windows build
	./tools/screenshot-windows.sh docs/updater-dialog-windows.png

screenshot: build
	QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/bin/veltor-screenshot docs/updater-dialog.png

# The Telnet decoder under libFuzzer with its oracle (clang, in a build folder of its own), for
# FUZZ_RUNS inputs; the link tests run the same oracle over a fixed corpus.
FUZZ_RUNS ?= 1000000
.PHONY: fuzz
fuzz: deps
	@./tools/install-packages.sh clang
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTOR_BUILD_GUI=OFF \
		-DVELTOR_BUILD_BENCH=OFF -DVELTOR_WERROR=OFF
	cmake --build build-fuzz -j $(JOBS) --target telnet_fuzz
	build-fuzz/bin/telnet_fuzz -runs=$(FUZZ_RUNS) -max_len=8192

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	@./tools/install-packages.sh clang-format
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

# The README's quick start as written, in a bare Debian 12 root made by debootstrap (needs root
# and the Debian mirror), then its block for after `make test` on this build.
.PHONY: test-quickstart
test-quickstart: build
	@./tools/install-packages.sh debootstrap
	./tools/test-quickstart.sh

# The naming rules for constants, types and members (.clang-tidy), over every file the Linux
# build compiles.
names-check: build
	@./tools/install-packages.sh clang-tidy
	run-clang-tidy -p $(BUILD_DIR) -quiet -j $(JOBS) \
		'^$(CURDIR)/(args|base|bench|cli|link|manual|res|sim|tests|ui|update)/'

clean:
	rm -rf build build-asan build-tsan build-windows build-release build-demo
	rm -rf build-quickstart
