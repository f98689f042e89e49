# Thin wrappers over the CMake presets; each installs missing Debian packages first.
# run/build: the optimised show and tools (preset release, no tests). test: the Debug build with
# its tests (preset dev). install: the release build into PREFIX (default /usr/local), under
# DESTDIR when given. package: the Debian package of the release build.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: run build install package test ci asan tsan bench windows windows-ci arm arm-ci web web-ci clean

run: build
	./build/release/app/quillon $(ARGS)

build:
	tools/install-deps.sh build
	cmake --preset release
	cmake --build build/release -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

# build/release/quillon_<version>_amd64.deb, libquillon-player0_... and libquillon-player-dev_...
package: build
	tools/install-deps.sh package
	cd build/release && cpack -G DEB

test:
	tools/install-deps.sh test
	cmake --preset dev
	cmake --build build/dev -j $(JOBS)
	ctest --preset dev -j $(JOBS) -LE soak  # the soak (label soak) runs in CI

ci:
	tools/install-deps.sh ci
	cmake --preset ci
	cmake --build build/ci -j $(JOBS)
	ctest --preset ci -j $(JOBS)

asan:
	tools/install-deps.sh ci
	cmake --preset asan
	cmake --build build/asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

tsan:
	tools/install-deps.sh ci
	cmake --preset tsan
	cmake --build build/tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

bench:
	tools/install-deps.sh ci
	cmake --preset bench
	cmake --build build/bench -j $(JOBS)

# quillon.exe for 32-bit Windows (build/windows/quillon.exe) and the unit tests, cross-built,
# and the archive build/windows/quillon-<version>-win32.zip.
windows:
	tools/install-deps.sh windows
	cmake --preset windows
	cmake --build build/windows -j $(JOBS)
	cd build/windows && cpack -G ZIP

# The Windows build's tests under wine, and the smoke test of the show under Wine.
windows-ci:
	tools/windows-ci.sh

# The 64-bit ARM (aarch64) cross build (build/arm64): tools and unit tests, no show (no SDL).
arm:
	tools/install-deps.sh arm
	cmake --preset arm64
	cmake --build build/arm64 -j $(JOBS)

# Its unit tests under qemu-user, the golden renders and frames included.
arm-ci:
	tools/arm-ci.sh

# The web pages (build/web: index.html, the show; player.html, the module player; their .js and
# .wasm), compiled with Debian's emcc. Serve the folder with any static server, e.g.
# python3 -m http.server -b 127.0.0.1 -d build/web
web:
	tools/install-deps.sh web
	NODE_PATH=/usr/share/nodejs cmake --preset web
	cmake --build --preset web -j $(JOBS)

# The pages' tests in headless Chromium and the bit-checking unit tests compiled with emcc under Node.
web-ci:
	tools/web-ci.sh

clean:
	rm -rf build
