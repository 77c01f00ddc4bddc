#!/usr/bin/env bash
# Compares the C library's sin natively (glibc) and in the playground's
# WebAssembly build (emscripten's libc) over the sine generator's phases,
# and whether any difference would change a sample. Takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
flags=(-std=c++20 -O2 -ffp-contract=off -fno-fast-math)
g++ "${flags[@]}" sinecheck.cpp -o "$scratch/native"
g++ -O2 compare.cpp -o "$scratch/compare"
em++ "${flags[@]}" sinecheck.cpp -o "$scratch/wasm.js" -sSINGLE_FILE=1 -sENVIRONMENT=node \
  -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
"$scratch/native" digest >"$scratch/native.txt"
node "$scratch/wasm.js" digest >"$scratch/wasm.txt"
status=0
while read -r kind chunk _; do
  "$scratch/native" values "$kind" "$chunk" "$scratch/n.bin"
  node "$scratch/wasm.js" values "$kind" "$chunk" "$scratch/w.bin"
  "$scratch/compare" "$scratch/n.bin" "$scratch/w.bin" "$kind" "$chunk" || status=1
done < <(diff "$scratch/native.txt" "$scratch/wasm.txt" | sed -n 's/^< //p')
echo "chunks: $(wc -l <"$scratch/native.txt"), differing: $(diff "$scratch/native.txt" "$scratch/wasm.txt" | grep -c '^<' || true)"
exit $status
