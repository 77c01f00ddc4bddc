#!/usr/bin/env bash
# Builds the playground into a folder any static file server can serve:
# the library compiled to WebAssembly, the page, the token classes and the
# bundled examples as data.
#
#   web/build.sh [outdir]        (default: build/web)
#
# Objects are kept in outdir/../web-objects and rebuilt only when a source or
# a header is newer, so a rebuild after a page edit takes a second.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/web}
objects=$(dirname "$out")/web-objects
mkdir -p "$out" "$objects"

# Debian's emscripten runs its tools with the machine's node; when that node
# is not Debian's own it does not look in Debian's module folder.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
if ! command -v em++ >/dev/null 2>&1; then
  echo "web/build.sh: em++ not found; install Debian's emscripten and node-acorn (web/ci-setup.sh)" >&2
  exit 1
fi

# The flags that decide sample values are the native build's: no contraction
# into fused multiply-adds, never fast-math.
flags=(-std=c++20 -O2 -ffp-contract=off -fno-fast-math -Wall -Wextra -Wpedantic
       -fwasm-exceptions -include web/wasm/compat.h
       -I. -Iinclude)

newest_header=$(ls -t include/*.h renderer/*.h generators/*.h score/*.h | head -1)
objs=()
for source in renderer/*.cpp generators/*.cpp score/*.cpp; do
  obj=$objects/$(echo "$source" | tr / _).o
  objs+=("$obj")
  if [ ! -f "$obj" ] || [ "$source" -nt "$obj" ] || [ "$newest_header" -nt "$obj" ] ||
     [ "$0" -nt "$obj" ]; then
    echo "em++ $source"
    em++ "${flags[@]}" -c "$source" -o "$obj"
  fi
done

exports=_malloc,_free
for name in version open_memory close channels render16 render8 render16_stems \
            render8_stems ended mute wrapped position frames check read_gain gain_message \
            wave_name wave_sounds open_score_memory score_warnings; do
  exports+=,_wavelark_$name
done
# One ES module for the page's worker and for Node; the caller may hand it
# the .wasm bytes (wasmBinary) where fetching a path does not work.
em++ -O2 -fwasm-exceptions "${objs[@]}" -o "$out/wavelark.js" \
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=loadWavelark \
  -sENVIRONMENT=web,worker,node -sALLOW_MEMORY_GROWTH=1 \
  -sEXPORTED_FUNCTIONS="$exports" \
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8 \
  -sWASM_BIGINT=1 -sFILESYSTEM=0

cp web/index.html web/style.css "$out/"
mkdir -p "$out/js"
cp web/js/*.js "$out/js/"
# The library's constants for the page, from its public header.
constants=(SAMPLE_RATE MAX_CHANNELS WAVE_TYPES)
{
  echo "// The library's constants, from include/libwavelark.h (written by web/build.sh)."
  for name in "${constants[@]}"; do
    value=$(sed -n "s/^#define WAVELARK_$name \([0-9]*\)\$/\1/p" include/libwavelark.h)
    if [ -z "$value" ]; then
      echo "web/build.sh: no WAVELARK_$name in include/libwavelark.h" >&2
      exit 1
    fi
    echo "export const $name = $value;"
  done
} >"$out/js/library.js"
cp editors/tokens.json "$out/tokens.json"

# The bundled examples as one JSON file: name, channels.txt and each
# channel's text, byte for byte (latin1 keeps every byte one character).
python3 - "$out/examples.json" <<'PY'
import json, os, re, sys
tunes = []
for name in sorted(os.listdir("examples")):
    folder = os.path.join("examples", name)
    if not os.path.isfile(os.path.join(folder, "channels.txt")):
        continue
    def read(path):
        with open(path, "rb") as f:
            return f.read().decode("latin1")
    texts = []
    n = 0
    while os.path.isfile(os.path.join(folder, f"channel{n}.wlk")):
        texts.append(read(os.path.join(folder, f"channel{n}.wlk")))
        n += 1
    tunes.append({"name": name, "channels": read(os.path.join(folder, "channels.txt")),
                  "texts": texts})
with open(sys.argv[1], "w") as f:
    json.dump(tunes, f)
PY
# The offline cache: every file of the page, and a version that changes
# with any of them.
template=$PWD/web/sw.js
(
  cd "$out"
  files=(index.html style.css wavelark.js wavelark.wasm examples.json tokens.json js/*.js)
  version=$(cat "${files[@]}" | sha256sum | cut -c1-16)
  list="'./'"
  for file in "${files[@]}"; do list+=", './$file'"; done
  sed -e "s|@VERSION@|$version|" -e "s|@FILES@|$list|" "$template" >sw.js
)
echo "built $out"
