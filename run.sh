#!/usr/bin/env bash
# The first command on a fresh Debian 12: installs what is missing, builds in release mode
# and starts the program. With no settings file it first starts two local demo stores
# (scripts/demo.sh) and writes a settings file pointing at them. With no display it prints
# the report (--report) instead of opening the window.
#
#   ./run.sh [program options]   e.g. ./run.sh --report, ./run.sh --config loja.ini
#   ./run.sh --stop-demo         stops the demo stores (their data stays)
set -euo pipefail
# No cd: a relative --config or $VERIFICAR_ESTOQUE_CONFIG is the caller's.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ ${1:-} == --stop-demo ]]; then
    exec bash "$here/scripts/demo.sh" stop
fi

# Our own messages and the build's go to stderr: stdout carries only the report.
bash "$here/scripts/setup.sh" >&2
cmake -S "$here" -B "$here/build-release" -DCMAKE_BUILD_TYPE=Release -DVE_BUILD_TESTS=OFF \
    -DVE_BUILD_BENCH=OFF >/dev/null
cmake --build "$here/build-release" --target verificar-estoque -j "$(nproc)" >&2
program=$here/build-release/app/verificar-estoque

config_given=0
needs_stores=1
for arg in "$@"; do
    case $arg in
    --config | --config=*) config_given=1 ;;
    -h | --help | --version) needs_stores=0 ;;
    esac
done

if ((needs_stores && !config_given)); then
    settings=${VERIFICAR_ESTOQUE_CONFIG:-${XDG_CONFIG_HOME:-$HOME/.config}/verificar-estoque/verificar-estoque.ini}
    # demo.sh start reuses stores already made (restarting them if needed) and refuses
    # to touch a settings file of the user's own.
    if [[ ! -e $settings ]] || [[ $(head -n 1 -- "$settings") == "; Lojas de demonstração"* ]]; then
        bash "$here/scripts/demo.sh" start
    fi
fi

args=("$@")
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    report=0
    for arg in "$@"; do
        [[ $arg == --report ]] && report=1
    done
    if ((!report && needs_stores)); then
        echo "Sem tela (DISPLAY e WAYLAND_DISPLAY vazias): mostro o relatório em vez da janela." >&2
        args+=(--report)
    fi
fi

exec "$program" "${args[@]}"
