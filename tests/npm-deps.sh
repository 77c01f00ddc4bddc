#!/bin/sh
# Installs the npm packages of a test folder (tests/web, tests/editors) with
# `npm ci`, only when its node_modules is missing or was installed from
# another package-lock.json.
#
#   tests/npm-deps.sh FOLDER
set -eu
cd "$1"
stamp=node_modules/.package-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  exit 0
fi
npm ci --no-audit --no-fund --loglevel=error
echo "$want" >"$stamp"
