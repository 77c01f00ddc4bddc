#!/usr/bin/env bash
# Writes tests/golden/hashes.txt anew: the SHA-256 of the WAV file the
# release program writes for every example and every benchmark tune, 8- and
# 16-bit, with every other option at its default. Run it only for a change
# that is meant to alter samples, and say so in the commit.
#
#   tests/golden/update.sh [program]     (default build/default/wavelark)
set -euo pipefail
cd "$(dirname "$0")/../.."
program=${1:-build/default/wavelark}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out=tests/golden/hashes.txt
{
    echo "# tune, width, SHA-256 of the WAV file; written by tests/golden/update.sh"
    for tune in examples/*/ bench/tunes/*/; do
        tune=${tune%/}
        [ -f "$tune/channels.txt" ] || continue
        for width in 8 16; do
            extra=()
            [ "$width" = 16 ] && extra=(-16)
            "$program" -d "$tune" -o "$scratch/out.wav" "${extra[@]}" >/dev/null
            echo "$tune $width $(sha256sum "$scratch/out.wav" | cut -d' ' -f1)"
        done
    done
} >"$out"
echo "wrote $out"
