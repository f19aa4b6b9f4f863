#!/usr/bin/env bash
# Two local demo stores for trying the program without a shop's databases: MariaDB
# servers run as the current user, the central on 127.0.0.1 and the branch on 127.0.0.2,
# with a beauty-products catalogue loaded on their first start.
#
#   demo.sh start    starts them (creating and seeding them the first time) and writes
#                    the demo settings file where the program looks for it
#   demo.sh stop     stops them; their data stays for the next start
#   demo.sh status   says whether they are running
#
# Data: ${XDG_DATA_HOME:-~/.local/share}/verificar-estoque/demo. Settings file:
# $VERIFICAR_ESTOQUE_CONFIG, else ${XDG_CONFIG_HOME:-~/.config}/verificar-estoque/verificar-estoque.ini.
# A settings file that the demo did not write is never overwritten.
# $VE_DEMO_FIRST_PORT: the first port tried (13306); the tests move it.
set -euo pipefail

MDB_NAME=demo
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/mariadb-lib.sh
source "$HERE/mariadb-lib.sh"

: "${HOME:?HOME não está definida}"
DEMO_DIR=${XDG_DATA_HOME:-$HOME/.local/share}/verificar-estoque/demo
SETTINGS=${VERIFICAR_ESTOQUE_CONFIG:-${XDG_CONFIG_HOME:-$HOME/.config}/verificar-estoque/verificar-estoque.ini}
FIRST_PORT=${VE_DEMO_FIRST_PORT:-13306}
# The first line of the demo settings file: how the scripts know the file is theirs.
MARKER="; Lojas de demonstração do Verificar Estoque (scripts/demo.sh)."

STORES=(central branch)
declare -A SECTION=([central]=Central [branch]=Voradive)
declare -A ADDRESS=([central]=127.0.0.1 [branch]=127.0.0.2)
declare -A CATALOGUE=([central]=central.sql [branch]=branch.sql)
declare -A NAME=([central]="central" [branch]="filial")

SERVER_OPTS=(
    --innodb-buffer-pool-size=32M
    --innodb-log-file-size=16M
    --performance-schema=OFF
    --skip-log-bin
    --key-buffer-size=1M
    --character-set-server=utf8mb4
    --collation-server=utf8mb4_general_ci
)

is_demo_settings() {
    [[ -f $SETTINGS ]] && [[ $(head -n 1 -- "$SETTINGS") == "$MARKER" ]]
}

# A free port from FIRST_PORT up, other than the ones already given out.
pick_port() { # address taken...
    local address=$1 port
    shift
    for ((port = FIRST_PORT; port < FIRST_PORT + 500; port++)); do
        [[ " $* " == *" $port "* ]] && continue
        mdb_port_free "$address" "$port" && {
            echo "$port"
            return 0
        }
    done
    mdb_die "nenhuma porta livre a partir de $FIRST_PORT"
}

launch_store() { # store taken-ports...
    local store=$1 base=$DEMO_DIR/$1 port="" rc
    shift
    [[ -r $base/port ]] && port=$(<"$base/port")
    for _ in 1 2 3 4 5; do
        # The remembered port when it is still free, so the settings stay valid.
        if [[ -z $port || " $* " == *" $port "* ]] || ! mdb_port_free "${ADDRESS[$store]}" "$port"; then
            port=$(pick_port "${ADDRESS[$store]}" "$@")
        fi
        rc=0
        mdb_launch "$base" "${ADDRESS[$store]}" "$port" "${SERVER_OPTS[@]}" || rc=$?
        ((rc == 0)) && return 0
        port=""
    done
    mdb_die "a loja ${NAME[$store]} não achou porta livre"
}

seed_store() { # store
    local store=$1 base=$DEMO_DIR/$1
    {
        echo "DROP DATABASE IF EXISTS beleza;"
        cat -- "$HERE/cadprod.sql"
        echo "USE beleza;"
        cat -- "$HERE/demo/${CATALOGUE[$store]}"
    } | mdb_admin_sql "$base" || mdb_die "não consegui carregar o catálogo da loja ${NAME[$store]}"
    : >"$base/seeded"
}

# The program's own account over TCP from loopback, SELECT on beleza.cadprod only, with
# the password of the settings file. root is reached over the socket only (the demo's
# first versions also let it in over TCP: that goes).
set_password() { # store password
    local store=$1 password=$2
    {
        echo "DROP USER IF EXISTS 'root'@'127.0.0.1', 'root'@'127.0.0.2';"
        mdb_reader_sql verificar "$password"
    } | mdb_admin_sql "$DEMO_DIR/$store" ||
        mdb_die "não consegui criar o usuário verificar da loja ${NAME[$store]}"
}

write_settings() { # central-password branch-password
    local -A password=([central]=$1 [branch]=$2)
    mkdir -p -- "$(dirname -- "$SETTINGS")"
    local tmp
    tmp=$(umask 077 && mktemp "$SETTINGS.XXXXXX")
    {
        echo "$MARKER"
        echo "; Para parar: ./run.sh --stop-demo (ou bash scripts/demo.sh stop)."
        echo "; O ./run.sh reescreve este arquivo enquanto a primeira linha for a de cima."
        echo "; Dados em $DEMO_DIR"
        local store
        for store in "${STORES[@]}"; do
            printf '\n[%s]\nServer=%s\nPort=%s\nDatabase=beleza\nUsername=verificar\nPassword=%s\nConnectTimeout=15\n' \
                "${SECTION[$store]}" "${ADDRESS[$store]}" "$(<"$DEMO_DIR/$store/port")" \
                "${password[$store]}"
        done
    } >"$tmp"
    mv -f -- "$tmp" "$SETTINGS"
}

start() {
    if [[ -e $SETTINGS ]] && ! is_demo_settings; then
        mdb_die "$SETTINGS já existe e não é das lojas de demonstração; não vou sobrescrevê-lo"
    fi
    mdb_find_tools
    mkdir -p -- "$DEMO_DIR"
    chmod 700 "$DEMO_DIR"

    local store taken=() created=()
    for store in "${STORES[@]}"; do
        local base=$DEMO_DIR/$store
        if ! mdb_running "$base"; then
            if [[ ! -d $base/data/mysql ]]; then
                rm -rf -- "$base"
                mdb_install "$base" "${SERVER_OPTS[@]}"
                created+=("$store")
            fi
            launch_store "$store" "${taken[@]}"
        fi
        taken+=("$(<"$base/port")")
        if [[ ! -e $base/seeded ]]; then
            seed_store "$store"
        fi
    done

    # Passwords: kept from the demo settings file, new when it is missing. The kept one
    # goes into SQL, so only one of the form the demo makes is kept.
    local -A password
    for store in "${STORES[@]}"; do
        password[$store]=""
        is_demo_settings && password[$store]=$(mdb_ini_value Password "${SECTION[$store]}" "$SETTINGS")
        [[ ${password[$store]} =~ ^[A-Za-z0-9]+$ ]] || password[$store]=$(mdb_random_password)
        set_password "$store" "${password[$store]}"
    done
    write_settings "${password[central]}" "${password[branch]}"

    local count
    count=$(echo "SELECT COUNT(*) FROM beleza.cadprod;" | mdb_admin_sql "$DEMO_DIR/central" | tail -n 1)
    {
        if ((${#created[@]})); then
            echo "Lojas de demonstração criadas, com $count produtos na central."
        fi
        echo "Lojas de demonstração no ar: central em 127.0.0.1:$(<"$DEMO_DIR/central/port"), filial (Voradive) em 127.0.0.2:$(<"$DEMO_DIR/branch/port")."
        echo "  Dados:         $DEMO_DIR"
        echo "  Configuração:  $SETTINGS"
        echo "  Para parar:    ./run.sh --stop-demo"
    } >&2
}

stop() {
    mdb_find_tools
    local store stopped=0
    for store in "${STORES[@]}"; do
        if mdb_running "$DEMO_DIR/$store"; then
            mdb_stop "$DEMO_DIR/$store"
            stopped=1
        fi
    done
    if ((stopped)); then
        echo "Lojas de demonstração paradas; os dados ficam em $DEMO_DIR." >&2
    else
        echo "As lojas de demonstração não estavam no ar." >&2
    fi
}

status() {
    local store rc=0
    for store in "${STORES[@]}"; do
        if mdb_running "$DEMO_DIR/$store"; then
            echo "${NAME[$store]}: no ar em ${ADDRESS[$store]}:$(<"$DEMO_DIR/$store/port")"
        else
            echo "${NAME[$store]}: parada"
            rc=3
        fi
    done
    return $rc
}

case ${1:-} in
start) start ;;
stop) stop ;;
status) status ;;
*)
    echo "Uso: $0 start|stop|status" >&2
    exit 2
    ;;
esac
