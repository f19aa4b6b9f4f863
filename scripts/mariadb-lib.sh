# shellcheck shell=bash
# Shared by the scripts that run private MariaDB servers as the current user (the demo
# stores and the test servers). Source it; it defines functions only.
#
# A server lives in one folder BASE: BASE/data, BASE/mariadbd.sock, BASE/error.log,
# BASE/launch.pid (the pid we started) and BASE/port.

mdb_die() {
    echo "${MDB_NAME:-mariadb}: $*" >&2
    exit 1
}

mdb_find_tools() {
    MDB_MARIADBD=$(command -v mariadbd || command -v mysqld || echo /usr/sbin/mariadbd)
    [[ -x $MDB_MARIADBD ]] || mdb_die "mariadbd não encontrado (instale mariadb-server)"
    local tool
    for tool in mariadb mariadb-admin mariadb-install-db; do
        command -v "$tool" >/dev/null ||
            mdb_die "$tool não encontrado (instale mariadb-server e mariadb-client)"
    done
    # The OS user who gets in over the socket; mariadbd also needs it to run as root
    # (given to a normal user's server, it only earns a warning in the log).
    MDB_USER_OPT=(--user="$(id -un)")
    MDB_SERVER_USER_OPT=()
    [[ $(id -u) -eq 0 ]] && MDB_SERVER_USER_OPT=(--user="$(id -un)")
    return 0
}

# Is `pid` our mariadbd over `datadir`, still running?
mdb_pid_alive() {
    [[ -n $1 && -r /proc/$1/cmdline ]] && tr '\0' ' ' </proc/"$1"/cmdline | grep -qF -- "--datadir=$2 "
}

# Is the base's server running?
mdb_running() {
    local pid=""
    [[ -r $1/launch.pid ]] && pid=$(<"$1/launch.pid")
    mdb_pid_alive "$pid" "$1/data"
}

mdb_port_free() { # address port
    [[ -z $(ss -Htln "( sport = :$2 )" 2>/dev/null) ]] &&
        ! (: <"/dev/tcp/$1/$2") 2>/dev/null
}

# Value of `key` in `[section]` of an INI file; empty when absent.
mdb_ini_value() { # key section file
    [[ -r $3 ]] || return 0
    awk -F= -v section="[$2]" -v key="$1" '
        /^\[/ { in_section = ($0 == section) }
        in_section && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$3"
}

# 24 letters and digits from the kernel's random source.
mdb_random_password() {
    head -c 64 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24
}

# Creates the system tables in BASE/data; the current OS user gets in over the socket.
# --skip-name-resolve: no lookup of the machine's host name, which may be unknown to
# /etc/hosts (install-db then fails) and must not leave the machine.
mdb_install() { # base server-options...
    local base=$1
    shift
    mkdir -p -- "$base"
    mariadb-install-db --no-defaults --datadir="$base/data" "${MDB_USER_OPT[@]}" \
        --auth-root-authentication-method=socket --skip-test-db --skip-name-resolve "$@" \
        >"$base/install.log" 2>&1 ||
        mdb_die "mariadb-install-db falhou; veja $base/install.log"
}

# Starts the server of BASE on ADDRESS:PORT (ADDRESS may list several, comma-separated) and waits until it answers on its socket.
# Returns 3 when the port was taken meanwhile (the caller picks another).
mdb_launch() { # base address port server-options...
    local base=$1 address=$2 port=$3 pid
    shift 3
    local sock=$base/mariadbd.sock
    ((${#sock} < 100)) || mdb_die "caminho longo demais para um socket: $sock"
    : >"$base/error.log"
    setsid "$MDB_MARIADBD" --no-defaults --datadir="$base/data" "${MDB_SERVER_USER_OPT[@]}" \
        --bind-address="$address" --port="$port" --skip-name-resolve \
        --socket="$sock" --pid-file="$base/mariadbd.pid" \
        --log-error="$base/error.log" "$@" </dev/null >/dev/null 2>&1 &
    pid=$!
    echo "$pid" >"$base/launch.pid"
    for _ in $(seq 600); do
        kill -0 "$pid" 2>/dev/null || break
        # ping answers as soon as the server accepts connections, whoever we are.
        if mariadb-admin --no-defaults --socket="$sock" --connect-timeout=1 ping \
            >/dev/null 2>&1; then
            echo "$port" >"$base/port"
            return 0
        fi
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        mdb_die "o servidor não respondeu; veja $base/error.log"
    fi
    if grep -q "Bind on TCP/IP port\|Address already in use" "$base/error.log"; then
        return 3
    fi
    mdb_die "o servidor não iniciou: $(tail -n 5 "$base/error.log")"
}

# SQL that lets root in over TCP from both loopback addresses, with a password.
mdb_loopback_root_sql() { # password privileges (e.g. "ALL PRIVILEGES ON beleza.*") [grant-option]
    local host
    for host in 127.0.0.1 127.0.0.2; do
        echo "CREATE USER IF NOT EXISTS 'root'@'$host';"
        echo "ALTER USER 'root'@'$host' IDENTIFIED BY '$1';"
        echo "GRANT $2 TO 'root'@'$host' ${3:+WITH GRANT OPTION};"
    done
}

# SQL that makes the program's own account: SELECT on beleza.cadprod only, over TCP from
# both loopback addresses, with a password. The README shows the same two statements.
mdb_reader_sql() { # user password
    local host
    for host in 127.0.0.1 127.0.0.2; do
        echo "CREATE USER IF NOT EXISTS '$1'@'$host';"
        echo "ALTER USER '$1'@'$host' IDENTIFIED BY '$2';"
        echo "GRANT SELECT ON beleza.cadprod TO '$1'@'$host';"
    done
}

# A throwaway certificate authority, a server certificate for 127.0.0.1 and a client
# certificate, made fresh in DIR (private keys mode 600). Nothing of it is kept elsewhere.
mdb_make_tls() { # dir
    local dir=$1
    mkdir -p -- "$dir"
    (
        umask 077
        cd -- "$dir"
        local ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
        openssl req -x509 "${ec[@]}" -keyout ca.key -out ca.pem -days 7 \
            -subj "/CN=Verificar Estoque CA de teste" 2>/dev/null
        # Another authority, which signed nothing here: a wrong SslCa.
        openssl req -x509 "${ec[@]}" -keyout other-ca.key -out other-ca.pem -days 7 \
            -subj "/CN=Outra CA" 2>/dev/null
        local name ext
        for name in server client; do
            if [[ $name == server ]]; then
                ext="subjectAltName=IP:127.0.0.1"$'\n'"extendedKeyUsage=serverAuth"
            else
                ext="extendedKeyUsage=clientAuth"
            fi
            openssl req "${ec[@]}" -keyout "$name.key" -out "$name.csr" \
                -subj "/CN=$([[ $name == server ]] && echo 127.0.0.1 || echo verificar)" 2>/dev/null
            openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial \
                -days 7 -out "$name.pem" \
                -extfile <(printf 'basicConstraints=CA:FALSE\n%s\n' "$ext") 2>/dev/null
            rm -f -- "$name.csr"
        done
        chmod 644 ./*.pem
    ) || mdb_die "openssl não criou os certificados de teste em $dir"
}

# Runs SQL from stdin over the socket as the current OS user (socket authentication).
mdb_admin_sql() { # base
    mariadb --no-defaults --user="$(id -un)" --socket="$1/mariadbd.sock" --batch
}

# Stops the server of BASE: a clean shutdown, then SIGTERM, then SIGKILL.
mdb_stop() { # base
    local base=$1 pid=""
    [[ -r $base/launch.pid ]] && pid=$(<"$base/launch.pid")
    mdb_pid_alive "$pid" "$base/data" || return 0
    mariadb-admin --no-defaults --user="$(id -un)" --socket="$base/mariadbd.sock" \
        --connect-timeout=2 shutdown >/dev/null 2>&1 || true
    local signal
    for signal in TERM KILL; do
        for _ in $(seq 150); do
            mdb_pid_alive "$pid" "$base/data" || return 0
            sleep 0.1
        done
        kill -"$signal" "$pid" 2>/dev/null || true
    done
    for _ in $(seq 50); do
        mdb_pid_alive "$pid" "$base/data" || return 0
        sleep 0.1
    done
    mdb_die "não consegui parar o servidor de $base (pid $pid)"
}
