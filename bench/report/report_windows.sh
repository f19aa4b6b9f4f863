#!/usr/bin/env bash
# --report over 100,000 products and 100,000 branch rows: the Windows build under wine64
# beside the Linux build, in the same run against the same test servers (the central over
# TLS, the default); hyperfine prints the figures. Needs the Windows program's folder that
# scripts/windows.sh --test leaves in build-windows/test-wine/program.
#   report_windows.sh LINUX-PROGRAM WINDOWS-FOLDER [PRODUCTS]
set -euo pipefail
LINUX=$(realpath "$1")
WINDOWS=$(realpath "$2")/verificar-estoque.exe
PRODUCTS=${3:-100000}
[[ -f $WINDOWS ]] || { echo "report_windows.sh: $WINDOWS not found" >&2; exit 2; }
source "$(dirname "${BASH_SOURCE[0]}")/bench_stores.sh"
settings preferred

WINE=/usr/lib/wine/wine64
[[ -x $WINE ]] || WINE=$(command -v wine64)
export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/verificar-estoque/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=pt_BR.UTF-8 LC_ALL=
unset DISPLAY WAYLAND_DISPLAY
ini=$dir/preferred.ini
winini="Z:$ini" # hyperfine -N would take backslashes for escapes
"$LINUX" --report --config "$ini" >"$dir/linux.csv"
"$WINE" "$WINDOWS" --report --config "$winini" >"$dir/windows.csv"
cmp "$dir/linux.csv" "$dir/windows.csv" || { echo "the two reports differ" >&2; exit 1; }
echo "$(($(wc -l <"$dir/linux.csv") - 4)) products in each report, the same bytes"
hyperfine --warmup 1 --runs "${RUNS:-10}" -N \
    -n "Linux build" "$LINUX --report --config $ini" \
    -n "Windows build under wine64" "$WINE $WINDOWS --report --config $winini"
