# Sourced by the --report benchmarks: starts the test servers in a temporary folder ($dir,
# both stopped and removed at exit) and gives each store PRODUCTS rows; settings MODE writes
# $dir/MODE.ini, the servers' settings with the central's SslMode set.
SERVERS=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tests/servers" && pwd)/testservers.sh

dir=$(mktemp -d /tmp/ve-bench-report.XXXXXX)
trap 'bash "$SERVERS" stop "$dir/servers" >/dev/null; rm -rf -- "$dir"' EXIT
bash "$SERVERS" start "$dir/servers" >/dev/null

fill="DELETE FROM cadprod; INSERT INTO cadprod SELECT seq, CONCAT('Produto de beleza número ', seq),
 'UN', 10 + seq MOD 97 + 0.99, 5 + seq MOD 89 + 0.49, CAST(seq MOD 50 AS SIGNED) - 5, 'N'
 FROM seq_1_to_$PRODUCTS;"
for store in central branch; do
    mariadb --no-defaults --user="$(id -un)" --socket="$dir/servers/$store/mariadbd.sock" beleza \
        -e "$fill"
done

settings() { # mode (the first section is [Central])
    awk -v mode="$1" '{ print } /^\[Central\]$/ { print "SslMode=" mode }' \
        "$dir/servers/servers.ini" >"$dir/$1.ini"
}
