#!/usr/bin/env bash
# Two throwaway MariaDB servers for the store tests, run as the current user:
#   central on 127.0.0.1, branch on 127.0.0.2, each on a free port and a unix socket in DIR.
#   The central offers TLS, with a certificate for 127.0.0.1 from a throwaway authority in
#   DIR/tls (ca.pem, other-ca.pem, client.pem/.key), and also listens on 127.0.0.2 so a
#   client can reach it under a name its certificate does not hold. The branch has no TLS.
#
#   testservers.sh start DIR   stops whatever an earlier run left in DIR, then starts both
#                              and writes DIR/servers.ini (the program's settings format)
#   testservers.sh stop DIR    shuts both down and removes DIR
#
# root gets a random password that lives only in DIR/servers.ini.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SCRIPTS=$HERE/../../scripts
# shellcheck source=../../scripts/mariadb-lib.sh
source "$SCRIPTS/mariadb-lib.sh"
MDB_NAME=testservers

[[ $# -eq 2 && ($1 == start || $1 == stop) ]] || mdb_die "usage: $0 start|stop DIR"
ACTION=$1
DIR=$2
[[ -n $DIR && $DIR != / ]] || mdb_die "refusing DIR '$DIR'"
DIR=$(realpath -m -- "$DIR")
mdb_find_tools

STORES=(central branch)
declare -A SECTION=([central]=Central [branch]=Voradive)
declare -A ADDRESS=([central]=127.0.0.1 [branch]=127.0.0.2)
declare -A BIND=([central]="127.0.0.1,127.0.0.2" [branch]=127.0.0.2)

# Small and fast: these servers hold a few rows, and the benchmark's 100,000.
SERVER_OPTS=(
    --innodb-buffer-pool-size=32M
    --innodb-log-file-size=16M
    --innodb-flush-log-at-trx-commit=0
    --innodb-doublewrite=0
    --performance-schema=OFF
    --skip-log-bin
    --key-buffer-size=1M
    --max-connect-errors=1000000
    --character-set-server=utf8mb4
    --collation-server=utf8mb4_general_ci
)

stop_all() {
    # Each takes about a second to shut down: both at once.
    local store pids=() failed=0
    for store in "${STORES[@]}"; do
        mdb_stop "$DIR/$store" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || failed=1
    done
    ((failed == 0)) || mdb_die "a server in $DIR is still running"
    rm -rf -- "$DIR"
}

pick_port() { # address
    local port
    for _ in $(seq 200); do
        port=$((20000 + RANDOM % 40000))
        if mdb_port_free "$1" "$port"; then
            echo "$port"
            return 0
        fi
    done
    mdb_die "no free port found"
}

launch_store() { # store: start it on a free port
    local store=$1 rc tls=()
    [[ $store == central ]] &&
        tls=(--ssl-ca="$DIR/tls/ca.pem" --ssl-cert="$DIR/tls/server.pem" --ssl-key="$DIR/tls/server.key")
    for _ in 1 2 3 4 5; do
        rc=0
        # 3: someone took the port between the check and the bind; try another.
        mdb_launch "$DIR/$store" "${BIND[$store]}" "$(pick_port "${ADDRESS[$store]}")" \
            "${SERVER_OPTS[@]}" "${tls[@]}" || rc=$?
        ((rc == 0)) && return 0
    done
    mdb_die "the $store server found no free port"
}

setup_store() { # store password
    local store=$1 password=$2
    {
        # The tests reach root over TCP only; they kill sessions, read the general log and
        # make accounts.
        mdb_loopback_root_sql "$password" "ALL PRIVILEGES ON *.*" grant
        cat -- "$SCRIPTS/cadprod.sql"
    } | mdb_admin_sql "$DIR/$store"
    mariadb-admin --defaults-file=<(printf '[client]\nuser=root\npassword=%s\n' "$password") \
        --protocol=tcp --host="${ADDRESS[$store]}" --port="$(<"$DIR/$store/port")" \
        --connect-timeout=5 ping >/dev/null ||
        mdb_die "the $store server does not accept root over TCP"
}

start_all() {
    stop_all
    mkdir -p -- "$DIR"
    chmod 700 "$DIR"
    # A start that fails half-way leaves nothing running.
    trap 'stop_all' EXIT

    mdb_make_tls "$DIR/tls"
    mdb_install "$DIR/central" "${SERVER_OPTS[@]}"
    # Both start from the same empty system tables.
    mkdir -p "$DIR/branch"
    cp -a "$DIR/central/data" "$DIR/branch/data"

    local store
    declare -A passwords
    for store in "${STORES[@]}"; do
        launch_store "$store"
        passwords[$store]=$(mdb_random_password)
        setup_store "$store" "${passwords[$store]}"
    done

    local ini=$DIR/servers.ini
    (
        umask 077
        for store in "${STORES[@]}"; do
            printf '[%s]\nServer=%s\nPort=%s\nDatabase=beleza\nUsername=root\nPassword=%s\nConnectTimeout=15\n\n' \
                "${SECTION[$store]}" "${ADDRESS[$store]}" "$(<"$DIR/$store/port")" \
                "${passwords[$store]}"
        done >"$ini"
    )
    trap - EXIT
    echo "testservers: central 127.0.0.1:$(<"$DIR/central/port"), branch 127.0.0.2:$(<"$DIR/branch/port"); settings in $ini"
}

case $ACTION in
start) start_all ;;
stop) stop_all ;;
esac
