#!/bin/sh
# Installs what the editor tests need, only what is missing: Vim with its
# syntax engine, Node.js and npm from Debian, then the npm packages of the
# grammar test and of the VS Code extension (its language client). CI runs
# it before the tests; so can anyone, as root.
set -eu
missing=""
vim --version 2>/dev/null | grep -q '+syntax' || missing="$missing vim"
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  # shellcheck disable=SC2086 # one word per package
  apt-get install -y --no-install-recommends $missing
fi
"$(dirname "$0")/../npm-deps.sh" "$(dirname "$0")"
"$(dirname "$0")/../npm-deps.sh" "$(dirname "$0")/../../editors/vscode"
