#!/usr/bin/env bash
# The demo stores: the first start creates and seeds them and writes the settings file;
# stop stops them; the next start reuses their data; the program reports from them; a
# settings file of the user's own is never overwritten. HOME is a temporary folder.
#   demo_test.sh SOURCE_DIR PROGRAM
set -euo pipefail
SOURCE_DIR=$1
PROGRAM=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

tmp=$(mktemp -d /tmp/ve-demo-test.XXXXXX)
export HOME=$tmp/home
mkdir -p "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME VERIFICAR_ESTOQUE_CONFIG
export VE_DEMO_FIRST_PORT=${VE_DEMO_FIRST_PORT:-14306}
demo() { bash "$SOURCE_DIR/scripts/demo.sh" "$@"; }
trap 'demo stop >/dev/null 2>&1 || true; rm -rf -- "$tmp"' EXIT

settings=$HOME/.config/verificar-estoque/verificar-estoque.ini
data=$HOME/.local/share/verificar-estoque/demo

ini() { # key section
    awk -F= -v section="[$2]" -v key="$1" '
        /^\[/ { in_section = ($0 == section) }
        in_section && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$settings"
}

declare -A STORE_DIR=([Central]=central [Voradive]=branch)
# One value from a store, as its administrator: the current OS user over the socket.
query() { # section sql
    mariadb --no-defaults --user="$(id -un)" --socket="$data/${STORE_DIR[$1]}/mariadbd.sock" \
        --batch --skip-column-names beleza -e "$2"
}

# The same over TCP with the account and password of the settings file.
query_as_program() { # section sql
    mariadb --defaults-file=<(printf '[client]\nuser=%s\npassword=%s\n' "$(ini Username "$1")" "$(ini Password "$1")") \
        --protocol=tcp --host="$(ini Server "$1")" --port="$(ini Port "$1")" \
        --batch --skip-column-names beleza -e "$2"
}

# Is any server over the demo's data running? (/proc: no procps needed)
servers_running() {
    local cmdline
    for cmdline in /proc/[0-9]*/cmdline; do
        { tr '\0' ' ' <"$cmdline"; } 2>/dev/null | grep -qF -- "--datadir=$data/" && return 0
    done
    return 1
}

expect() { # what actual expected
    [[ $2 == "$3" ]] || fail "$1: got '$2', expected '$3'"
}

echo "== first start"
demo start
[[ -f $settings ]] || fail "no settings file at $settings"
expect "settings file mode" "$(stat -c %a "$settings")" 600
expect "central address" "$(ini Server Central)" 127.0.0.1
expect "branch address" "$(ini Server Voradive)" 127.0.0.2
[[ $(ini Port Central) -ge $VE_DEMO_FIRST_PORT && $(ini Port Central) -lt 20000 ]] ||
    fail "central port $(ini Port Central) outside the demo's range"
[[ -n $(ini Password Central) && $(ini Password Central) != "$(ini Password Voradive)" ]] ||
    fail "each store needs its own password"

central_count=$(query Central "SELECT COUNT(*) FROM cadprod")
((central_count >= 200)) || fail "only $central_count products in the central store"
expect "excluded products" "$(query Central "SELECT COUNT(*) FROM cadprod WHERE excluido='S'")" 1
expect "negative stock" "$(query Central "SELECT COUNT(*) FROM cadprod WHERE qtestoque<0")" 1
expect "null price" "$(query Central "SELECT COUNT(*) FROM cadprod WHERE punit IS NULL")" 1
expect "codes twice in the branch" \
    "$(query Voradive "SELECT COUNT(*) FROM (SELECT codprod FROM cadprod GROUP BY codprod HAVING COUNT(*)>1) d")" 1
((\
$(query Central "SELECT COUNT(*) FROM cadprod WHERE descricao REGEXP '[ãçéíóúâêô]'") > 20)) ||
    fail "too few accented descriptions"
expect "units" "$(query Central "SELECT GROUP_CONCAT(DISTINCT und ORDER BY und) FROM cadprod")" \
    "CX,FR,KG,PC,UN"
# The cross-database check runs on one side with the other side's codes.
branch_codes=$(query Voradive "SELECT GROUP_CONCAT(DISTINCT codprod) FROM cadprod")
central_codes=$(query Central "SELECT GROUP_CONCAT(codprod) FROM cadprod")
only_central=$(query Central "SELECT COUNT(*) FROM cadprod WHERE codprod NOT IN ($branch_codes)")
only_branch=$(query Voradive "SELECT COUNT(*) FROM cadprod WHERE codprod NOT IN ($central_codes)")
((only_central > 0 && only_branch > 0)) ||
    fail "products only in one store: central $only_central, branch $only_branch"
demo status >/dev/null || fail "status after start"

echo "== the program's account reads cadprod and nothing else"
expect "settings user" "$(ini Username Central)" verificar
grep -v "^;" "$settings" | grep -q root && fail "root in the demo settings file"
expect "account reads" "$(query_as_program Central "SELECT COUNT(*) FROM cadprod")" "$central_count"
query_as_program Voradive "UPDATE cadprod SET und = und" 2>/dev/null && fail "the account can write"
query_as_program Central "SELECT COUNT(*) FROM mysql.user" 2>/dev/null && fail "the account reads mysql.user"
expect "grants" "$(query Central "SELECT COUNT(*) FROM mysql.user WHERE user IN ('root', 'verificar') AND host LIKE '127.%'")" 2

echo "== report from the demo stores"
out=$(LANG=pt_BR.UTF-8 LC_ALL="" "$PROGRAM" --report 2>"$tmp/err") || fail "report failed: $(cat "$tmp/err")"
[[ ! -s $tmp/err ]] || fail "report wrote to stderr: $(cat "$tmp/err")"
[[ $out == "TOTAL VALOR DE CUSTO;"*","[0-9][0-9]$'\n'"TOTAL VALOR DE VENDA;"* ]] ||
    fail "report begins: ${out:0:120}"
expect "report lines" "$(grep -c '^[0-9]' <<<"$out")" "$((central_count - 1))"

echo "== second start while running: nothing restarts"
pid=$(<"$data/central/launch.pid")
before=$(md5sum <"$settings")
demo start
expect "central pid" "$(<"$data/central/launch.pid")" "$pid"
expect "settings file" "$(md5sum <"$settings")" "$before"

echo "== stop, then start again: the data is reused, not seeded again"
query Central "UPDATE cadprod SET descricao='Marcador de reuso' WHERE codprod=1001"
demo stop
demo status >/dev/null && fail "status after stop says running"
servers_running && fail "a demo server still runs after stop"
demo start
expect "data kept" "$(query Central "SELECT descricao FROM cadprod WHERE codprod=1001")" \
    "Marcador de reuso"
expect "settings after restart" "$(md5sum <"$settings")" "$before"

echo "== an edited demo password is replaced, never put into SQL"
sed -i "s/^Password=.*/Password=x'; DROP DATABASE beleza; #/" "$settings"
demo start
[[ $(ini Password Central) =~ ^[A-Za-z0-9]+$ ]] || fail "edited password kept: $(ini Password Central)"
expect "data after the edited password" "$(query Central "SELECT COUNT(*) FROM cadprod")" "$central_count"

echo "== a settings file of the user's own is left alone"
demo stop
printf '[Central]\nServer=10.0.0.1\n' >"$settings"
if demo start 2>"$tmp/err"; then
    fail "start overwrote the user's settings file"
fi
grep -q "não vou sobrescrevê-lo" "$tmp/err" || fail "no clear message: $(cat "$tmp/err")"
expect "user's settings" "$(cat "$settings")" $'[Central]\nServer=10.0.0.1'
servers_running && fail "start ran servers although it refused"

echo "PASS"
