#!/usr/bin/env bash
# The Debian package of a release build: cpack -G DEB must give one package
# that installs the program, its manual page, the library with its soname
# links, the header, the CMake package and wavelark.pc, and nothing else.
# The package is then unpacked into a scratch folder, where its program must
# write the same file as the build's, and the consumer check of
# .ci/consumer.sh's kind (through wavelark.pc) must build against it.
# Usage: .ci/package.sh [release build directory, default build/default]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/wavelark-package-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || {
    cat "$scratch/cpack.log" >&2
    exit 1
}
debs=("$scratch"/out/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
    echo "package: cpack made ${#debs[@]} packages, expected one" >&2
    exit 1
fi
deb="${debs[0]}"
echo "package: $(basename "$deb")"

# The version comes from the build, where project() put it.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
major="${version%%.*}"
libdir="$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")"
lib="./usr/$libdir"
expected="$scratch/expected"
sort >"$expected" <<LIST
./usr/bin/wavelark
./usr/include/libwavelark.h
$lib/cmake/wavelark/wavelarkConfig.cmake
$lib/cmake/wavelark/wavelarkConfigVersion.cmake
$lib/cmake/wavelark/wavelarkTargets-release.cmake
$lib/cmake/wavelark/wavelarkTargets.cmake
$lib/libwavelark.a
$lib/libwavelark.so -> libwavelark.so.$major
$lib/libwavelark.so.$major -> libwavelark.so.$version
$lib/libwavelark.so.$version
$lib/pkgconfig/wavelark.pc
./usr/share/man/man1/wavelark.1
LIST
# Every entry but the folders: its path, and where a link points.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' |
    sort >"$scratch/listed"
if ! diff -u "$expected" "$scratch/listed"; then
    echo "package: the file list differs from the expected one (- expected, + in the package)" >&2
    exit 1
fi
for field in Package Version Depends; do
    echo "package: $field: $(dpkg-deb -f "$deb" "$field")"
done
# Depends comes from dpkg-shlibdeps (dpkg-dev); without it the package
# would say nothing of the C and C++ runtimes it needs.
depends="$(dpkg-deb -f "$deb" Depends)"
case "$depends" in
*libc6*libstdc++6* | *libstdc++6*libc6*) ;;
*)
    echo "package: Depends lacks the C or C++ runtime (is dpkg-dev installed?)" >&2
    exit 1
    ;;
esac
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || {
    echo "package: the package's version is not $version" >&2
    exit 1
}

# Unpacked anywhere, the program finds its library beside it and writes the
# build's bytes, and the library builds a program through its wavelark.pc.
dpkg-deb -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/wavelark" -d "$root/examples/tour" -o "$scratch/unpacked.wav" -16
"$build/wavelark" -d "$root/examples/tour" -o "$scratch/built.wav" -16
cmp "$scratch/unpacked.wav" "$scratch/built.wav"
PKG_CONFIG_PATH="$scratch/root/usr/$libdir/pkgconfig"
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror -pedantic "$root/examples/embed/embed.c" -o "$scratch/embed" \
    $(pkg-config --cflags --libs wavelark) -lm \
    -Wl,-rpath,"$(pkg-config --variable=libdir wavelark)"
"$scratch/embed" "$root/examples/tour" 1 | cmp -n $((44100 * 4)) - <(tail -c +45 "$scratch/built.wav")
echo "package: passed"
