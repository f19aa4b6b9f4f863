#!/usr/bin/env bash
# Builds the benchmarks in release mode and prints their figures. Each store benchmark
# starts and stops its own MariaDB servers on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_store bench_refresh bench_report bench_window_memory bench_grid verificar-estoque
echo "== product query beside the mariadb client =="
"$build/bench/store/bench_store"
echo "== whole refresh beside the mariadb client =="
"$build/bench/refresh/bench_refresh"
echo "== --report and the window beside the mariadb client (100,000, then 1,000,000 rows) =="
"$build/bench/report/bench_report" "${BENCH_ROWS:-100000}" "${BENCH_LARGE_ROWS:-1000000}" "${BENCH_ROUNDS:-5}"
echo "== --report with the central store in clear and over TLS =="
bash bench/report/report_tls.sh "$build/app/verificar-estoque"
echo "== the window's resident memory after 1 and after 10 refreshes (offscreen) =="
"$build/bench/report/bench_window_memory"
echo "== grid tools over 100,000 products (offscreen) =="
"$build/bench/grid/bench_grid"
