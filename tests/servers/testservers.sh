#!/usr/bin/env bash
# Two throwaway MariaDB servers for the store tests, run as the current user:
#   central on 127.0.0.1, branch on 127.0.0.2, each on a free port and a unix socket in DIR.
#
#   testservers.sh start DIR   stops whatever an earlier run left in DIR, then starts both
#                              and writes DIR/servers.ini (the program's settings format)
#   testservers.sh stop DIR    shuts both down and removes DIR
#
# root gets a random password that lives only in DIR/servers.ini.
set -euo pipefail

die() {
    echo "testservers: $*" >&2
    exit 1
}

[[ $# -eq 2 && ($1 == start || $1 == stop) ]] || die "usage: $0 start|stop DIR"
ACTION=$1
DIR=$2
[[ -n $DIR && $DIR != / ]] || die "refusing DIR '$DIR'"
DIR=$(realpath -m -- "$DIR")

MARIADBD=$(command -v mariadbd || command -v mysqld || echo /usr/sbin/mariadbd)
[[ -x $MARIADBD ]] || die "mariadbd not found (install mariadb-server)"
for tool in mariadb mariadb-admin mariadb-install-db; do
    command -v "$tool" >/dev/null || die "$tool not found (install mariadb-server and mariadb-client)"
done

STORES=(central branch)
declare -A SECTION=([central]=Central [branch]=Voradive)
declare -A ADDRESS=([central]=127.0.0.1 [branch]=127.0.0.2)

# mariadbd refuses to run as root unless told which user to be.
USER_OPT=()
[[ $(id -u) -eq 0 ]] && USER_OPT=(--user="$(id -un)")

# Small and fast: these servers hold a few rows, and the benchmark's 100,000.
SERVER_OPTS=(
    --skip-name-resolve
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

pid_alive() { # pid datadir: is it our mariadbd, still running?
    [[ -n $1 && -r /proc/$1/cmdline ]] && tr '\0' ' ' </proc/"$1"/cmdline | grep -qF -- "--datadir=$2 "
}

ini_value() { # key section file
    awk -F= -v section="[$2]" -v key="$1" '
        /^\[/ { in_section = ($0 == section) }
        in_section && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$3"
}

stop_store() {
    local store=$1 base=$DIR/$1 pid="" password=""
    [[ -r $base/launch.pid ]] && pid=$(<"$base/launch.pid")
    pid_alive "$pid" "$base/data" || return 0
    [[ -r $DIR/servers.ini ]] && password=$(ini_value Password "${SECTION[$store]}" "$DIR/servers.ini")
    # Clean shutdown first; SIGTERM is a clean shutdown too, SIGKILL the last resort.
    mariadb-admin --defaults-file=<(printf '[client]\nuser=root\npassword=%s\n' "$password") \
        --socket="$base/mariadbd.sock" --connect-timeout=2 shutdown >/dev/null 2>&1 || true
    local signal
    for signal in TERM KILL; do
        for _ in $(seq 100); do
            pid_alive "$pid" "$base/data" || return 0
            sleep 0.1
        done
        kill -"$signal" "$pid" 2>/dev/null || true
    done
    for _ in $(seq 50); do
        pid_alive "$pid" "$base/data" || return 0
        sleep 0.1
    done
    die "could not stop the $store server (pid $pid)"
}

stop_all() {
    # Each takes about a second to shut down: both at once.
    local store pids=() failed=0
    for store in "${STORES[@]}"; do
        stop_store "$store" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || failed=1
    done
    ((failed == 0)) || die "a server in $DIR is still running"
    rm -rf -- "$DIR"
}

port_free() { # address port
    [[ -z $(ss -Htln "( sport = :$2 )" 2>/dev/null) ]]
}

pick_port() {
    local port
    for _ in $(seq 200); do
        port=$((20000 + RANDOM % 40000))
        if port_free "$1" "$port"; then
            echo "$port"
            return 0
        fi
    done
    die "no free port found"
}

admin_sql() { # store: run stdin as root over the socket (before the password is set)
    mariadb --no-defaults --user=root --socket="$DIR/$1/mariadbd.sock" --batch
}

launch_store() { # store: start it on a free port, wait until it answers on its socket
    local store=$1 base=$DIR/$1 port pid attempt
    for attempt in 1 2 3 4 5; do
        port=$(pick_port "${ADDRESS[$store]}")
        : >"$base/error.log"
        setsid "$MARIADBD" --no-defaults --datadir="$base/data" "${USER_OPT[@]}" \
            --bind-address="${ADDRESS[$store]}" --port="$port" \
            --socket="$base/mariadbd.sock" --pid-file="$base/mariadbd.pid" \
            --log-error="$base/error.log" "${SERVER_OPTS[@]}" </dev/null >/dev/null 2>&1 &
        pid=$!
        echo "$pid" >"$base/launch.pid"
        for _ in $(seq 300); do
            if ! kill -0 "$pid" 2>/dev/null; then
                break
            fi
            if mariadb-admin --no-defaults --user=root --socket="$base/mariadbd.sock" \
                --connect-timeout=1 ping >/dev/null 2>&1; then
                echo "$port" >"$base/port"
                return 0
            fi
            sleep 0.05
        done
        if kill -0 "$pid" 2>/dev/null; then
            kill -KILL "$pid" 2>/dev/null || true
            die "the $store server did not answer; see $base/error.log"
        fi
        # Someone took the port between the check and the bind: try another.
        grep -q "Bind on TCP/IP port\|Address already in use" "$base/error.log" ||
            die "the $store server did not start: $(tail -n 5 "$base/error.log")"
    done
    die "the $store server found no free port"
}

setup_store() { # store password
    local store=$1 password=$2 host
    {
        for host in localhost 127.0.0.1 127.0.0.2; do
            echo "CREATE USER IF NOT EXISTS 'root'@'$host';"
            echo "ALTER USER 'root'@'$host' IDENTIFIED BY '$password';"
            echo "GRANT ALL PRIVILEGES ON *.* TO 'root'@'$host' WITH GRANT OPTION;"
        done
        cat <<'SQL'
DROP USER IF EXISTS 'root'@'::1';
CREATE DATABASE beleza CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE TABLE beleza.cadprod (
    codprod INT,
    descricao VARCHAR(100),
    und VARCHAR(10),
    punit DECIMAL(12,2),
    pcusto DECIMAL(12,2),
    qtestoque DECIMAL(12,3),
    excluido CHAR(1)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
FLUSH PRIVILEGES;
SQL
    } | admin_sql "$store"
    # It must answer over TCP with the password, as the tests will reach it.
    mariadb-admin --defaults-file=<(printf '[client]\nuser=root\npassword=%s\n' "$password") \
        --protocol=tcp --host="${ADDRESS[$store]}" --port="$(<"$DIR/$store/port")" \
        --connect-timeout=5 ping >/dev/null ||
        die "the $store server does not accept root over TCP"
}

start_all() {
    stop_all
    mkdir -p -- "$DIR"
    chmod 700 "$DIR"
    # A start that fails half-way leaves nothing running.
    trap 'stop_all' EXIT
    local sock="$DIR/central/mariadbd.sock"
    ((${#sock} < 100)) || die "DIR is too long for a unix socket path: $DIR"

    local store
    mkdir "$DIR/central"
    mariadb-install-db --no-defaults --datadir="$DIR/central/data" "${USER_OPT[@]}" \
        --auth-root-authentication-method=normal --skip-test-db "${SERVER_OPTS[@]}" \
        >"$DIR/central/install.log" 2>&1 ||
        die "mariadb-install-db failed; see $DIR/central/install.log"
    # Both start from the same empty system tables.
    mkdir "$DIR/branch"
    cp -a "$DIR/central/data" "$DIR/branch/data"

    declare -A passwords
    for store in "${STORES[@]}"; do
        launch_store "$store"
        passwords[$store]=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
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
