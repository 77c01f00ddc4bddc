#!/bin/sh
# Installs what the playground's build and browser tests need, only what is
# missing: Debian's chromium, emscripten (with node-acorn, which its tools
# load), Node.js and npm; then the tests' npm packages. CI runs it before
# `make test`; so can anyone, as root.
set -eu
missing=""
command -v chromium >/dev/null 2>&1 || missing="$missing chromium"
command -v em++ >/dev/null 2>&1 || missing="$missing emscripten"
[ -f /usr/share/nodejs/acorn/package.json ] || missing="$missing node-acorn"
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  # shellcheck disable=SC2086 # one word per package
  apt-get install -y --no-install-recommends $missing
fi
"$(dirname "$0")/../tests/npm-deps.sh" "$(dirname "$0")/../tests/web"
