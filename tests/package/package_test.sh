#!/usr/bin/env bash
# The Debian package, built from this build folder with cpack: its name, file list and
# dependencies, lintian without errors, the AppStream metainfo, and a man page that
# renders cleanly and names every option of --help and every settings key.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
out=$build/package
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf -- "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$out"/verificar-estoque_*.deb)
if ((${#debs[@]} != 1)) || [ ! -f "${debs[0]}" ]; then fail "expected one .deb, got: ${debs[*]}"; fi
deb=${debs[0]}
echo "package: $deb"

version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "verificar-estoque_${version}_amd64.deb" ] ||
    fail "file name $(basename "$deb") for version $version"

# Every file under /usr, and the ones that matter there.
files=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
if grep -v -e '^\./$' -e '^\./usr/' <<<"$files"; then fail "files outside /usr"; fi
for f in bin/verificar-estoque \
    share/applications/verificar-estoque.desktop \
    share/icons/hicolor/64x64/apps/verificar-estoque.png \
    share/icons/hicolor/scalable/apps/verificar-estoque.svg \
    share/metainfo/io.github.verificar_estoque.metainfo.xml \
    share/man/man1/verificar-estoque.1.gz \
    share/doc/verificar-estoque/copyright \
    share/doc/verificar-estoque/changelog.gz; do
    grep -qx "\./usr/$f" <<<"$files" || fail "missing /usr/$f"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for d in libc6 libstdc++6 libmariadb3 libqt6core6 libqt6gui6 libqt6widgets6 fonts-wine \
    qt6-translations-l10n; do
    grep -qxF "$d" <<<"$depends_names" || fail "Depends lacks $d"
done

root=$out/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/verificar-estoque
[ "$(QT_QPA_PLATFORM=offscreen "$program" --version)" = "verificar-estoque $version" ] ||
    fail "--version does not say $version"
if readelf -d "$program" | grep -Eq 'RPATH|RUNPATH'; then fail "the program has a RUNPATH"; fi
zcat "$root/usr/share/doc/verificar-estoque/changelog.gz" | head -1 | grep -qF "($version)" ||
    fail "the changelog's latest entry is not $version"

appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.verificar_estoque.metainfo.xml" ||
    fail "appstreamcli validate"

manpage=$root/usr/share/man/man1/verificar-estoque.1.gz
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manpage" 2>"$out/man.err")
[ ! -s "$out/man.err" ] || { cat "$out/man.err" >&2; fail "man page warnings"; }
options=$(QT_QPA_PLATFORM=offscreen "$program" --help | sed -n 's/^  \(-[^ ]*\(, -[^ ]*\)*\).*/\1/p' | tr ',' '\n')
[ -n "$options" ] || fail "no options found in --help"
for word in $options Server Port Database Username Password ConnectTimeout ReadTimeout \
    SslMode SslCa SslCert SslKey VERIFICAR_ESTOQUE_CONFIG; do
    grep -qw -e "$word" <<<"$page" || fail "the man page does not mention $word"
done

# The window's tools, colours, totals and state file, and when the settings are read, told
# alike by the man page and by --help.
help=$(QT_QPA_PLATFORM=offscreen "$program" --help)
for text in Ctrl+F Ctrl+C Ctrl+Delete Exportar Imprimir amarel salmão "valor positivo" \
    estado-da-janela.ini "lido a cada"; do
    grep -qF -e "$text" <<<"$page" || fail "the man page does not mention $text"
    grep -qF -e "$text" <<<"$help" || fail "--help does not mention $text"
done

# Warnings and notes are printed for the record; only errors fail.
lintian --fail-on error --display-info --pedantic --tag-display-limit 0 "$deb" || fail "lintian"
echo "package checks passed"
