#!/usr/bin/env bash
# The library as a separate project sees it: installs a release build into a
# staging prefix, then, outside the source tree, builds examples/embed
# against what was installed, through the CMake package (shared and static)
# and through wavelark.pc with a plain cc (shared and static), and compiles
# the header alone as C and as C++ with every warning an error. Each program
# must render the same frames as the installed wavelark program writes.
# docs/library.md's first program is built and run the same way.
# Usage: .ci/consumer.sh [release build directory, default build/default]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/wavelark-consumer-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
stage="$scratch/stage"
cmake --install "$build" --prefix "$stage" >/dev/null
echo "consumer: installed into a staging prefix"

# The consumer's sources are copied out, so that nothing of the source tree
# (its include/ folder above all) can stand in for the installed files.
project="$scratch/embed"
cp -r "$root/examples/embed" "$project"
tune="$scratch/canon"
cp -r "$root/examples/canon" "$tune"
bad="$scratch/bad"
mkdir "$bad"
printf '1 0\n' >"$bad/channels.txt"
printf 'l4410 c4 x' >"$bad/channel0.wlk"

# What a program built on the library must write: the installed program's
# 16-bit file, after its 44-byte header. Three seconds are within the tune,
# so the looping render starts with the same frames.
"$stage/bin/wavelark" -d "$tune" -o "$scratch/canon.wav" -16
seconds=3
expected="$scratch/expected.raw"
tail -c +45 "$scratch/canon.wav" >"$scratch/canon.raw"
head -c $((seconds * 44100 * 4)) "$scratch/canon.raw" >"$expected"

check() {
    local name="$1" program="$2"
    "$program" "$tune" "$seconds" >"$scratch/$name.raw"
    if ! cmp -s "$scratch/$name.raw" "$expected"; then
        echo "consumer: $name rendered other frames than the installed program" >&2
        exit 1
    fi
    # Past the tune's end the loop goes on: 40 s of a 33 s tune, every frame.
    local bytes
    bytes="$("$program" "$tune" 40 | wc -c)"
    if [ "$bytes" -ne $((40 * 44100 * 4)) ]; then
        echo "consumer: $name wrote $bytes bytes for 40 s" >&2
        exit 1
    fi
    # A notation error: status 1, and the library's message on standard error.
    local status=0
    "$program" "$bad" 5 >/dev/null 2>"$scratch/$name.err" || status=$?
    if [ "$status" -ne 1 ] ||
        ! grep -qx 'embed: ERROR: invalid syntax at character 9 of line 0 of channel 0' \
            "$scratch/$name.err"; then
        echo "consumer: $name ended with status $status on a notation error, printing:" >&2
        cat "$scratch/$name.err" >&2
        exit 1
    fi
    echo "consumer: $name renders as the program does"
}

# The package's version file: any version of the same major number, none
# of another.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
major="${version%%.*}"
mkdir "$scratch/version"
printf 'cmake_minimum_required(VERSION 3.16)\nproject(version LANGUAGES NONE)\n%s\n' \
    'find_package(wavelark ${WANTED} REQUIRED)' >"$scratch/version/CMakeLists.txt"
for wanted in "$major" "$major.0" "$version" "$((major - 1))" "$((major + 1))"; do
    found=yes
    rm -rf "$scratch/version/build"
    cmake -S "$scratch/version" -B "$scratch/version/build" -DCMAKE_PREFIX_PATH="$stage" \
        -DWANTED="$wanted" >/dev/null 2>&1 || found=no
    accepted=no
    [ "${wanted%%.*}" = "$major" ] && accepted=yes
    if [ "$found" != "$accepted" ]; then
        echo "consumer: find_package(wavelark $wanted) against $version: found $found" >&2
        exit 1
    fi
done
echo "consumer: find_package takes versions $major.x and no others"

# Through the CMake package.
for linking in shared static; do
    static=OFF
    [ "$linking" = static ] && static=ON
    cmake -S "$project" -B "$scratch/cmake-$linking" -DCMAKE_PREFIX_PATH="$stage" \
        -DCMAKE_BUILD_TYPE=Release -DEMBED_STATIC="$static" -DCMAKE_C_FLAGS=-Werror >/dev/null
    cmake --build "$scratch/cmake-$linking" >/dev/null
    check "cmake-$linking" "$scratch/cmake-$linking/embed"
done
if ! ldd "$scratch/cmake-shared/embed" | grep -q "$stage/lib.*/libwavelark.so.$major "; then
    echo "consumer: the CMake build does not load the installed libwavelark.so.$major" >&2
    ldd "$scratch/cmake-shared/embed" >&2
    exit 1
fi

# No run path of what was installed or built here holds an empty element:
# the loader would read it as the current folder.
runpaths() {
    local files
    files="$(printf '%s;' "$@")"
    cmake -DREADELF=readelf "-DFILES=${files%;}" -P "$root/tests/runpath.cmake" >/dev/null
}
runpaths "$stage/bin/wavelark" "$(find "$stage" -type f -name 'libwavelark.so*')" \
    "$scratch/cmake-shared/embed" "$scratch/cmake-static/embed"
echo "consumer: no run path searches the current folder"

# Through pkg-config, with a plain C compiler.
export PKG_CONFIG_PATH="$(dirname "$(find "$stage" -name wavelark.pc)")"
cflags=(-std=c11 -Wall -Wextra -Werror -pedantic)
libdir="$(pkg-config --variable=libdir wavelark)"
# shellcheck disable=SC2046
cc "${cflags[@]}" "$project/embed.c" -o "$scratch/pc-shared" \
    $(pkg-config --cflags --libs wavelark) -lm -Wl,-rpath,"$libdir"
check pc-shared "$scratch/pc-shared"
# The static library with what Libs.private adds (the C++ runtime).
static_libs="$(pkg-config --static --libs wavelark)"
# shellcheck disable=SC2046
cc "${cflags[@]}" "$project/embed.c" -o "$scratch/pc-static" $(pkg-config --cflags wavelark) \
    ${static_libs/-lwavelark/-l:libwavelark.a}
if ldd "$scratch/pc-static" | grep -q libwavelark; then
    echo "consumer: the static build loads libwavelark" >&2
    exit 1
fi
check pc-static "$scratch/pc-static"

# The first program of docs/library.md, as printed there: it writes the
# frames of ./tune that belong to the tune, which are the program's file with
# -s 4096 but for the silence that pads its last block.
awk '/^## A first program/ { on = 1 } on && /^```c$/ { inside = 1; next }
     inside && /^```$/ { exit } inside { print }' "$root/docs/library.md" >"$scratch/first.c"
# shellcheck disable=SC2046
cc "${cflags[@]}" "$scratch/first.c" -o "$scratch/first" $(pkg-config --cflags --libs wavelark) \
    -Wl,-rpath,"$libdir"
cp -r "$tune" "$scratch/tune"
(cd "$scratch" && ./first >"$scratch/first.raw")
"$stage/bin/wavelark" -d "$tune" -o "$scratch/blocks.wav" -16 -s 4096
tail -c +45 "$scratch/blocks.wav" >"$scratch/blocks.raw"
written="$(stat -c %s "$scratch/first.raw")"
padding="$(tail -c +$((written + 1)) "$scratch/blocks.raw" | tr -d '\0' | wc -c)"
if [ "$written" -eq 0 ] || ! cmp -s -n "$written" "$scratch/first.raw" "$scratch/blocks.raw" ||
    [ $(($(stat -c %s "$scratch/blocks.raw") - written)) -ge $((4096 * 4)) ] ||
    [ "$padding" -ne 0 ]; then
    echo "consumer: docs/library.md's first program does not write the program's frames" >&2
    exit 1
fi
echo "consumer: docs/library.md's first program renders as the program does"

# The header alone, from C and from C++, in each standard, with each compiler
# that is there.
includedir="$(pkg-config --variable=includedir wavelark)"
printf '#include <libwavelark.h>\nint main(void) { return wavelark_version() == 0; }\n' \
    >"$scratch/header.c"
cp "$scratch/header.c" "$scratch/header.cpp"
strict=(-Wall -Wextra -Werror -pedantic -I"$includedir" -c)
compilers=0
for compiler in cc gcc clang; do
    command -v "$compiler" >/dev/null 2>&1 || continue
    for standard in c99 c11 c17; do
        "$compiler" -std="$standard" "${strict[@]}" "$scratch/header.c" -o "$scratch/header.o"
        compilers=$((compilers + 1))
    done
done
for compiler in c++ g++ clang++; do
    command -v "$compiler" >/dev/null 2>&1 || continue
    for standard in c++11 c++17 c++20; do
        "$compiler" -std="$standard" "${strict[@]}" "$scratch/header.cpp" -o "$scratch/header.o"
        compilers=$((compilers + 1))
    done
done
echo "consumer: the header compiles cleanly in $compilers compiler and standard pairs"
echo "consumer: passed"
