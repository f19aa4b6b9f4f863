#!/usr/bin/env bash
# Draws the window after one click on "Atualizar" into a PNG, for people to look at:
# starts the two test servers, loads the demo catalogue (scripts/demo/*.sql) or the window
# tests' fixture, and runs tests/app/ve_screenshot under Xvfb.
#   scripts/screenshot.sh [OUT.png]     (default: screenshot.png; BUILD_DIR, default build)
set -euo pipefail
out=$(realpath -m -- "${1:-screenshot.png}")
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

[[ -d $build ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target ve_screenshot -j2 >/dev/null

servers=$(mktemp -d)
trap 'bash tests/servers/testservers.sh stop "$servers" >/dev/null 2>&1 || true; rm -rf "$servers"' EXIT
bash tests/servers/testservers.sh start "$servers"

data=()
if [[ -f scripts/demo/central.sql && -f scripts/demo/branch.sql ]]; then
    data=(scripts/demo/central.sql scripts/demo/branch.sql)
fi
VE_TEST_SERVERS_DIR=$servers xvfb-run -a -s "-screen 0 1024x768x24" \
    "$build/tests/app/ve_screenshot" "$out" "${data[@]}"
echo "screenshot: $out"
