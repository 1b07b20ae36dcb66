# Entry points for people and CI. `make run` builds and starts the calculator;
# `make test` builds and runs every test (this is what CI runs).

JOBS     ?= $(shell nproc)
GEN      ?= Ninja
RELEASE  := build/release
ASAN     := build/asan
FUZZ     := build/fuzz
CMAKE_COMMON := -G $(GEN) -Wno-dev

.PHONY: all deps configure build run test test-release test-asan test-fuzz package clean

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(RELEASE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(RELEASE) -j $(JOBS)

run: build
	$(RELEASE)/app/zerdan

test: deps test-release test-asan test-fuzz

# The optimised build with warnings as errors: every test, the GUI ones headless.
test-release:
	cmake -S . -B $(RELEASE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DZERDAN_WERROR=ON
	cmake --build $(RELEASE) -j $(JOBS)
	ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer: the window, the widgets
# and the spreadsheet key too. The sanitizers' options and suppressions come from CTest.
test-asan:
	cmake -S . -B $(ASAN) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZERDAN_WERROR=ON \
	  -DZERDAN_GUI=ON -DZERDAN_BENCH=OFF -DZERDAN_SANITIZE=address,undefined
	cmake --build $(ASAN) -j $(JOBS)
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

# The libFuzzer targets built with clang and run briefly on their seed corpora.
test-fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZERDAN_WERROR=ON -DZERDAN_GUI=OFF -DZERDAN_BENCH=OFF -DZERDAN_TESTS=OFF -DZERDAN_FUZZ=ON \
	  -DZERDAN_SANITIZE=address,undefined
	cmake --build $(FUZZ) -j $(JOBS)
	ctest --test-dir $(FUZZ) --output-on-failure

# The Debian package: build/release/zerdan_<version>_<arch>.deb
package: build
	cmake --build $(RELEASE) --target package

clean:
	rm -rf build
