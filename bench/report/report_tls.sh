#!/usr/bin/env bash
# --report over 100,000 products and 100,000 branch rows, with the central store's
# connection in clear (SslMode=disabled) and over TLS (the default, preferred, against the
# test servers' central, which offers TLS); hyperfine prints the figures. The branch test
# server has no TLS: it is read in clear in both runs. Starts and stops its own servers.
#   report_tls.sh PROGRAM [PRODUCTS]
set -euo pipefail
PROGRAM=$(realpath "$1")
PRODUCTS=${2:-100000}
source "$(dirname "${BASH_SOURCE[0]}")/bench_stores.sh"

settings disabled
settings preferred

export LANG=pt_BR.UTF-8 LC_ALL=
unset DISPLAY WAYLAND_DISPLAY
"$PROGRAM" --report --config "$dir/preferred.ini" >"$dir/tls.csv"
"$PROGRAM" --report --config "$dir/disabled.ini" >"$dir/clear.csv"
cmp -s "$dir/tls.csv" "$dir/clear.csv" || { echo "the two reports differ" >&2; exit 1; }
echo "$(($(wc -l <"$dir/tls.csv") - 4)) products in each report"
hyperfine --warmup 1 --runs "${RUNS:-10}" -N \
    -n "central in clear (SslMode=disabled)" "$PROGRAM --report --config $dir/disabled.ini" \
    -n "central over TLS (SslMode=preferred)" "$PROGRAM --report --config $dir/preferred.ini"
