# Thin wrapper over the CMake presets.
.PHONY: all build demo install test test-default test-sanitize bench clean web serve test-web

all: build

# Two jobs at most: the machines this is built on have two cores.
build:
	cmake --preset default
	cmake --build --preset default -j2

# Builds the wavelark program alone (not the tests) and renders the bundled
# example tune into demo.wav.
demo:
	cmake --preset default
	cmake --build --preset default -j2 --target wavelark_program
	./build/default/wavelark -d examples/canon -o demo.wav -16 -g 6
	@echo "wrote demo.wav"

# Builds what is installed (the program and both libraries, not the tests)
# and installs it under PREFIX: the program, its manual page, the library,
# its header, its CMake package and wavelark.pc.
PREFIX ?= /usr/local
install:
	cmake --preset default
	cmake --build --preset default -j2 --target wavelark_program wavelark wavelark_static
	cmake --install build/default --prefix "$(PREFIX)"

# Builds and runs the whole test suite, once normally and once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-default test-sanitize

test-default:
	cmake --preset default
	cmake --build --preset default -j2
	ctest --preset default

test-sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize -j2
	ctest --preset sanitize

# Builds and runs the benchmarks, then times whole renders against sox and
# the write floor.
bench:
	cmake --preset bench
	cmake --build --preset bench -j2
	./build/bench/bench/wavelark_bench
	bench/compare.sh

# The playground: the library in WebAssembly and the page, in build/web.
web:
	web/build.sh build/web

# Serves the playground at http://127.0.0.1:8000/ until stopped.
serve: web
	python3 -m http.server --bind 127.0.0.1 --directory build/web 8000

# The playground's tests in headless chromium (web/ci-setup.sh installs the
# tools), with the program to compare against.
test-web: web
	cmake --preset default
	cmake --build --preset default -j2 --target wavelark_program
	tests/npm-deps.sh tests/web
	WEB=build/web WAVELARK=build/default/wavelark node --test tests/web/browser-test.mjs

clean:
	rm -rf build demo.wav
