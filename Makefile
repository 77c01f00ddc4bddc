# Thin wrapper over the CMake presets.
.PHONY: all build demo test test-default test-sanitize bench clean web serve test-web

all: build

build:
	cmake --preset default
	cmake --build --preset default -j

# Builds wavelark and renders the bundled example tune into demo.wav.
demo: build
	./build/default/wavelark -d examples/canon -o demo.wav -16 -g 6
	@echo "wrote demo.wav"

# Builds and runs the whole test suite, once normally and once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-default test-sanitize

test-default:
	cmake --preset default
	cmake --build --preset default -j
	ctest --preset default

test-sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize -j
	ctest --preset sanitize

# Builds and runs the benchmarks, then times whole renders against sox and
# the write floor.
bench:
	cmake --preset bench
	cmake --build --preset bench -j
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
	tests/web/npm-deps.sh
	WEB=build/web WAVELARK=build/default/wavelark node --test tests/web/browser-test.mjs

clean:
	rm -rf build demo.wav
