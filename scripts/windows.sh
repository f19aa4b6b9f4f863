#!/usr/bin/env bash
# The Windows build, made on Debian 12 with MinGW-w64. First it cross-builds the
# dependencies (zlib, libxlsxwriter, MariaDB Connector/C, qtbase) from Debian's own source
# packages and caches them in ~/.cache/verificar-estoque/windows/<key>/; a later run with
# the same sources and recipe finds them there.
#
# Then it builds the program (Release) into build-windows/ and makes there
# verificar-estoque-<version>-win64.zip (a folder to run as it is) and
# verificar-estoque-<version>-setup.exe (the installer, made with NSIS).
#
#   bash scripts/windows.sh [--test] [--deps-only] [--check] [--refresh-sources] [--prune] [--jobs N]
#
#   --test             also build the tests and run them under wine64 (README, "Windows")
#   --if-cached        only when the dependencies are already built: else say so and stop (CI)
#   --deps-only        stop once the dependencies are ready
#   --check            run the smoke tests of the dependencies again (they run once per key)
#   --refresh-sources  update the private source lists and take the newest sources found
#   --prune            remove the other keys' caches
#   --jobs N           parallel build jobs (default: all cores, at the lowest priority)
set -euo pipefail

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

DEPS_ONLY=0 CHECK=0 REFRESH=0 PRUNE=0 TEST=0 IF_CACHED=0 JOBS=$(nproc)
while (($#)); do
    case $1 in
        --deps-only) DEPS_ONLY=1 ;;
        --test) TEST=1 ;;
        --if-cached) IF_CACHED=1 ;;
        --check) CHECK=1 ;;
        --refresh-sources) REFRESH=1 ;;
        --prune) PRUNE=1 ;;
        --jobs) JOBS=${2:?--jobs N}; shift ;;
        --jobs=*) JOBS=${1#--jobs=} ;;
        -h | --help) usage; exit 0 ;;
        *) echo "windows.sh: opção desconhecida: $1" >&2; usage >&2; exit 2 ;;
    esac
    shift
done

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
TRIPLET=x86_64-w64-mingw32
CACHE_BASE=${XDG_CACHE_HOME:-$HOME/.cache}/verificar-estoque
WIN_CACHE=$CACHE_BASE/windows
APT_DIR=$WIN_CACHE/apt           # private apt: own source lists, lists dir and cache
SRC_DIR=$WIN_CACHE/sources       # what `apt-get source` downloaded
WORK_DIR=$WIN_CACHE/work         # unpacked sources and build trees, removed after success
export WINEPREFIX=${WINEPREFIX:-$CACHE_BASE/wine}
QT_HOST_PATH=/usr
QT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake

log() { printf '==> %s\n' "$*"; }
die() { printf 'windows.sh: %s\n' "$*" >&2; exit 1; }

# Heavy steps only take idle CPU and disk: the machine is shared.
LOW=(nice -n 19)
command -v ionice >/dev/null && ionice -c3 true 2>/dev/null && LOW+=(ionice -c3)
low() { "${LOW[@]}" "$@"; }

fmt_secs() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# ---------------------------------------------------------------------------------------
# Host packages
# ---------------------------------------------------------------------------------------
HOST_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
    cmake ninja-build pkgconf perl dpkg-dev xz-utils
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    wine64 xvfb xauth locales nsis zip unzip icoutils
)

ensure_packages() {
    local missing=() p
    for p in "${HOST_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    log "Instalando: ${missing[*]}"
    # Others may be running apt at the same time: wait for the lock instead of failing.
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 \
        install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# ---------------------------------------------------------------------------------------
# Sources: Debian's source packages through a private apt configuration, so that the
# machine's own lists and settings stay as they are.
# ---------------------------------------------------------------------------------------
apt_private() {
    local opts=(
        -o Dir::Etc::SourceList="$APT_DIR/sources.list"
        -o Dir::Etc::SourceParts="$APT_DIR/sources.list.d"
        -o Dir::State::Lists="$APT_DIR/lists"
        -o Dir::Cache="$APT_DIR/cache"
    )
    # As root apt would download as _apt, who cannot write into root's home.
    [[ $(id -u) -eq 0 ]] && opts+=(-o APT::Sandbox::User=root)
    "$1" "${opts[@]}" "${@:2}"
}

setup_private_apt() {
    mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
    # deb-src twins of the machine's own entries: same mirrors, suites and keys.
    local f list=$APT_DIR/sources.list
    : >"$list.new"
    [[ -f /etc/apt/sources.list ]] &&
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >>"$list.new"
    rm -f "$APT_DIR"/sources.list.d/*.new
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        sed 's/^Types:.*/Types: deb-src/' "$f" >"$APT_DIR/sources.list.d/$(basename "$f").new"
    done
    for f in /etc/apt/sources.list.d/*.list; do
        [[ -f $f ]] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$list.new"
    done
    if [[ ! -s $list.new ]] && ! compgen -G "$APT_DIR/sources.list.d/*.new" >/dev/null; then
        echo "deb-src http://deb.debian.org/debian bookworm main" >"$list.new"
    fi
    mv "$list.new" "$list"
    for f in "$APT_DIR"/sources.list.d/*.sources; do
        [[ -f $f.new ]] || rm -f "$f"
    done
    for f in "$APT_DIR"/sources.list.d/*.new; do
        [[ -f $f ]] && mv "$f" "${f%.new}"
    done
    if ((REFRESH)) || ! compgen -G "$APT_DIR/lists/*Sources*" >/dev/null; then
        log "Atualizando as listas de fontes (apt privado em $APT_DIR)"
        apt_private apt-get update -qq || die "apt-get update (fontes) falhou"
    fi
}

# All versions of source package $1 in the private lists, newest first.
source_versions() {
    local vs=() i j t
    mapfile -t vs < <(apt_private apt-cache showsrc "$1" 2>/dev/null |
        awk -v p="$1" '/^Package:/ {ok = ($2 == p)} ok && /^Version:/ {print $2}' | sort -u)
    for ((i = 0; i < ${#vs[@]}; i++)); do
        for ((j = i + 1; j < ${#vs[@]}; j++)); do
            if dpkg --compare-versions "${vs[j]}" gt "${vs[i]}"; then
                t=${vs[i]} vs[i]=${vs[j]} vs[j]=$t
            fi
        done
    done
    ((${#vs[@]} == 0)) || printf '%s\n' "${vs[@]}"
}

dsc_of() { echo "$SRC_DIR/${1}_${2#*:}.dsc"; } # package version: the epoch is not in names

# Picks a version of source package $1 (or exactly $2) and makes sure it is downloaded:
# the newest already here unless --refresh-sources, else the newest the mirror serves
# (a mirror may list an update whose files it does not carry).
resolve_source() {
    local pkg=$1 pin=${2:-} versions v err=$APT_DIR/source-error.txt
    if [[ -n $pin ]]; then versions=$pin; else versions=$(source_versions "$pkg"); fi
    [[ -n $versions ]] || die "fonte $pkg não encontrada nas listas (deb-src)"
    if ((!REFRESH)); then
        for v in $versions; do
            [[ -f $(dsc_of "$pkg" "$v") ]] && { echo "$v"; return; }
        done
    fi
    mkdir -p "$SRC_DIR"
    for v in $versions; do
        [[ -f $(dsc_of "$pkg" "$v") ]] && { echo "$v"; return; }
        log "Baixando a fonte $pkg $v" >&2
        if (cd "$SRC_DIR" && apt_private apt-get source --download-only -qq "$pkg=$v") >"$err" 2>&1; then
            echo "$v"; return
        fi
        log "$pkg $v indisponível no espelho; tentando a versão anterior" >&2
    done
    cat "$err" >&2
    die "nenhuma versão da fonte $pkg pôde ser baixada"
}

# ---- recipe: begin (this part's text goes into the cache key) -------------------------
# Each build_<dep> builds $SRC in $BUILD and installs into $STAGE$PREFIX (DESTDIR), where
# PREFIX is the cache dir of the key: the paths inside .pc and CMake files are final.

ve_configure() { # source build [cmake args...]
    low cmake -S "$1" -B "$2" -G Ninja --log-level=WARNING \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" "${@:3}"
}

ve_build_install() { # build
    low cmake --build "$1" -j "$JOBS"
    DESTDIR=$STAGE low cmake --install "$1" --strip
}

build_zlib() {
    # Debian's +dfsg source has no win32/, whose zlib1.rc MinGW's build puts in the DLL.
    local ver
    ver=$(sed -n 's/^#define ZLIB_VERSION "\([0-9.]*\)".*/\1/p' "$SRC/zlib.h")
    mkdir -p "$SRC/win32"
    cat >"$SRC/win32/zlib1.rc" <<EOF
#include <winver.h>
1 VERSIONINFO
FILEVERSION ${ver//./,},0
PRODUCTVERSION ${ver//./,},0
FILETYPE VFT_DLL
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "FileDescription", "zlib data compression library\0"
      VALUE "FileVersion", "$ver\0"
      VALUE "OriginalFilename", "libzlib.dll\0"
      VALUE "ProductName", "zlib\0"
      VALUE "ProductVersion", "$ver\0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0409, 1252
  END
END
EOF
    ve_configure "$SRC" "$BUILD" -DINSTALL_PKGCONFIG_DIR="$PREFIX/lib/pkgconfig"
    ve_build_install "$BUILD"
    # zlib.pc and xlsxwriter.pc say -lz, and MinGW's linker looks for libz.dll.a.
    cp "$STAGE$PREFIX/lib/libzlib.dll.a" "$STAGE$PREFIX/lib/libz.dll.a"
}

build_xlsxwriter() {
    # Its own minizip, md5 and tmpfileplus (tmpfile() of Windows' C runtime writes to C:\).
    ve_configure "$SRC" "$BUILD" -DCMAKE_PREFIX_PATH="$PREFIX" \
        -DBUILD_SHARED_LIBS=ON -DUSE_SYSTEM_MINIZIP=OFF -DUSE_OPENSSL_MD5=OFF \
        -DUSE_STANDARD_TMPFILE=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
    ve_build_install "$BUILD"
}

build_openssl() {
    # The client library's non-blocking calls (the program's cancel and time-outs) read TLS
    # records only through OpenSSL: over Schannel they read the raw records. Libraries only.
    # Where the DLLs look for openssl.cnf, engines and providers, all of which can load code:
    # upstream's Windows defaults, folders only administrators may write, and never our
    # Linux prefix (C:\root\... on Windows). Configure takes no Windows path, make does.
    cd "$SRC"
    low perl Configure mingw64 shared no-tests no-engine no-module \
        --cross-compile-prefix="$TRIPLET-" CC=gcc-posix --prefix="$PREFIX" --libdir=lib
    low make -j "$JOBS" build_libs OPENSSLDIR="C:/Program Files/Common Files/SSL" \
        ENGINESDIR="C:/Program Files/OpenSSL/lib/engines-3" \
        MODULESDIR="C:/Program Files/OpenSSL/lib/ossl-modules"
    low make DESTDIR="$STAGE" install_dev
    "$TRIPLET-strip" --strip-unneeded "$STAGE$PREFIX"/bin/*.dll
}

build_mariadb() {
    # Only the client library, TLS through OpenSSL (above), all plugins built in (no
    # plugin folder to ship; shared memory cannot be left out).
    ve_configure "$SRC/libmariadb" "$BUILD" -DCMAKE_PREFIX_PATH="$PREFIX" \
        -DWITH_SSL=OPENSSL -DOPENSSL_ROOT_DIR="$PREFIX" -DOPENSSL_USE_STATIC_LIBS=OFF \
        -DWITH_EXTERNAL_ZLIB=ON -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF \
        -DWITH_ICONV=OFF -DWITH_MSI=OFF -DWITH_SIGNCODE=OFF \
        -DCLIENT_PLUGIN_DIALOG=STATIC -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC \
        -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC \
        -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=STATIC -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=STATIC \
        -DCLIENT_PLUGIN_PVIO_SHMEM=STATIC
    ve_build_install "$BUILD"
    # The import library comes out as liblibmariadb.dll.a, under lib/mariadb; -lmariadb
    # looks for libmariadb.dll.a, and CMake finds it more surely in lib/. The DLL goes
    # beside the others in bin/.
    cp "$STAGE$PREFIX/lib/mariadb/liblibmariadb.dll.a" "$STAGE$PREFIX/lib/libmariadb.dll.a"
    mkdir -p "$STAGE$PREFIX/bin"
    cp "$STAGE$PREFIX/lib/mariadb/libmariadb.dll" "$STAGE$PREFIX/bin/libmariadb.dll"
    mariadb_pc
}

# Connector/C writes no libmariadb.pc on Windows; the program finds it with pkg-config.
mariadb_pc() {
    local version
    version=$(sed -n 's/^#define MARIADB_PACKAGE_VERSION "\(.*\)"/\1/p' \
        "$STAGE$PREFIX/include/mariadb/mariadb_version.h")
    mkdir -p "$STAGE$PREFIX/lib/pkgconfig"
    cat >"$STAGE$PREFIX/lib/pkgconfig/libmariadb.pc" <<EOF
prefix=$PREFIX
includedir=\${prefix}/include/mariadb
libdir=\${prefix}/lib

Name: libmariadb
Version: $version
Description: MariaDB Connector/C dynamic library
Cflags: -I\${includedir}
Libs: -L\${libdir} -lmariadb
EOF
}

build_qt() {
    # The host's own Qt (same version) gives moc, rcc and uic. Only Core, Gui, Widgets and
    # PrintSupport are used; OpenGL stays on (6.4.2's qwindowswindow.cpp needs it) and is
    # loaded at run time. zlib, pcre2, png, jpeg, harfbuzz, freetype: Qt's bundled copies.
    ve_configure "$SRC" "$BUILD" \
        -DQT_HOST_PATH="$QT_HOST_PATH" -DQT_HOST_PATH_CMAKE_DIR="$QT_HOST_PATH_CMAKE_DIR" \
        -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_testlib=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_tabletevent=OFF -DFEATURE_opengl=ON \
        -DFEATURE_pkg_config=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF
    ve_build_install "$BUILD"
}
# ---- recipe: end ----------------------------------------------------------------------

# dependency  source package  what else its build uses
DEPS=(
    "zlib zlib -"
    "xlsxwriter libxlsxwriter zlib"
    "openssl openssl -"
    "mariadb mariadb zlib openssl"
    "qt qt6-base -"
)

TOOL_PACKAGES=(
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev cmake ninja-build qt6-base-dev-tools
)

sha() { sha256sum | cut -c1-"${1:-64}"; }

declare -A SRC_VERSION PART_KEY

# The key: the sources' versions, the tools' versions and the recipe's text (the part of
# this script between the markers, and the toolchain file). Each dependency also has its
# own part key, so that another key's cache can lend the parts that did not change.
compute_key() {
    local entry dep pkg uses u tools recipe
    tools=$(dpkg-query -W -f='${Package}=${Version}\n' "${TOOL_PACKAGES[@]}")
    recipe=$( (sed -n '/^# ---- recipe: begin/,/^# ---- recipe: end/p' "${BASH_SOURCE[0]}"
        cat "$TOOLCHAIN") | sha)
    KEY_TEXT="sources:"
    for entry in "${DEPS[@]}"; do
        read -r dep pkg uses <<<"$entry"
        KEY_TEXT+=" $pkg=${SRC_VERSION[$dep]}"
        PART_KEY[$dep]=$( {
            echo "$dep $pkg=${SRC_VERSION[$dep]}"
            echo "$tools"
            declare -f ve_configure ve_build_install "build_$dep"
            [[ $dep == mariadb ]] && declare -f mariadb_pc
            cat "$TOOLCHAIN"
            for u in ${uses//-/}; do echo "$u ${PART_KEY[$u]}"; done
        } | sha)
    done
    KEY_TEXT+=$'\n'"tools: $(echo $tools)"$'\n'"recipe: $recipe"
    KEY=$(printf '%s\n' "$KEY_TEXT" | sha 16)
    PREFIX=$WIN_CACHE/$KEY
}

# Takes dependency $1's files from another key's cache with the same part key.
borrow_part() {
    local dep=$1 other from
    for other in "$WIN_CACHE"/*/parts/"$dep.key"; do
        [[ -f $other && $(cat "$other") == "${PART_KEY[$dep]}" ]] || continue
        from=$(dirname "$(dirname "$other")")
        [[ $from != "$PREFIX" && -f $from/parts/$dep.files ]] || continue
        log "$dep: mesma receita no cache $(basename "$from"); copiando"
        (cd "$from" && tr '\n' '\0' <"parts/$dep.files" | xargs -0 cp -a --parents -t "$PREFIX")
        # Installed text files (.pc, CMake, qmake) name their prefix.
        (cd "$PREFIX" && tr '\n' '\0' <"$from/parts/$dep.files" |
            xargs -0 grep -lIF -- "$from" 2>/dev/null | tr '\n' '\0' |
            xargs -0 -r sed -i "s|$from|$PREFIX|g") || true
        cp "$from/parts/$dep.files" "$PREFIX/parts/"
        mkdir -p "$PREFIX/logs"
        cp "$from/logs/$dep".* "$from/logs/$dep"-* "$PREFIX/logs/" 2>/dev/null || true
        grep "^$dep " "$from/build-times.log" >>"$PREFIX/build-times.log" 2>/dev/null || true
        echo "${PART_KEY[$dep]}" >"$PREFIX/parts/$dep.key"
        return 0
    done
    return 1
}

build_part() {
    local dep=$1 pkg=$2 version=${SRC_VERSION[$1]} work logf start secs rc
    if [[ -f $PREFIX/parts/$dep.key && $(cat "$PREFIX/parts/$dep.key") == "${PART_KEY[$dep]}" ]]; then
        log "$dep ($pkg $version): já no cache"
        return
    fi
    borrow_part "$dep" && return
    work=$WORK_DIR/$KEY-$dep logf=$PREFIX/logs/$dep.log
    # A failed build's tree stays for a look, until this dependency is built again.
    rm -rf "$WORK_DIR"/*-"$dep"
    mkdir -p "$work" "$PREFIX/logs"
    log "$dep ($pkg $version): compilando; log em $logf"
    start=$(date +%s)
    # Not under `||`: bash would ignore errexit inside.
    set +e
    (
        set -e
        cd "$work"
        low dpkg-source -x "$(dsc_of "$pkg" "$version")" src
        SRC=$work/src BUILD=$work/build STAGE=$work/stage
        "build_$dep"
    ) >"$logf" 2>&1
    rc=$?
    set -e
    if ((rc)); then
        tail -n 40 "$logf" >&2
        die "$dep: a compilação falhou (log completo: $logf)"
    fi
    secs=$(($(date +%s) - start))
    # What Qt's configure decided, kept beside the log.
    [[ -f $work/build/config.summary ]] && cp "$work/build/config.summary" "$PREFIX/logs/$dep-config.summary"
    (cd "$work/stage$PREFIX" && find . ! -type d | sed 's|^\./||' | sort) >"$PREFIX/parts/$dep.files"
    cp -a "$work/stage$PREFIX/." "$PREFIX/"
    printf '%s %s %s %ds (%s)\n' "$dep" "$pkg=$version" "$(date -u +%FT%TZ)" "$secs" \
        "$(fmt_secs "$secs")" >>"$PREFIX/build-times.log"
    echo "${PART_KEY[$dep]}" >"$PREFIX/parts/$dep.key"
    log "$dep: pronto em $(fmt_secs "$secs")"
    rm -rf "$work"
}

deps_ready() {
    local entry dep pkg uses pin
    setup_private_apt
    for entry in "${DEPS[@]}"; do
        read -r dep pkg uses <<<"$entry"
        pin=""
        # moc, rcc and uic come from the host's Qt: the same version, exactly.
        [[ $pkg == qt6-base ]] && pin=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
        SRC_VERSION[$dep]=$(resolve_source "$pkg" "$pin") || exit 1
    done
    compute_key
    if ((IF_CACHED)); then
        for entry in "${DEPS[@]}"; do
            read -r dep pkg uses <<<"$entry"
            [[ -f $PREFIX/parts/$dep.key && $(cat "$PREFIX/parts/$dep.key") == "${PART_KEY[$dep]}" ]] && continue
            echo "windows.sh: Windows pulado: $dep não está no cache $PREFIX (a primeira compilação" \
                "das dependências leva perto de uma hora; rode bash scripts/windows.sh uma vez)"
            exit 0
        done
    fi
    mkdir -p "$PREFIX/parts"
    printf '%s\n' "$KEY_TEXT" >"$PREFIX/key.txt"
    log "Cache das dependências: $PREFIX"
    for entry in "${DEPS[@]}"; do
        read -r dep pkg uses <<<"$entry"
        build_part "$dep" "$pkg"
    done
    ln -sfn "$KEY" "$WIN_CACHE/current"
    log "Dependências prontas: $PREFIX ($(du -sh "$PREFIX" | cut -f1))"
    if ((PRUNE)); then
        local d
        for d in "$WIN_CACHE"/*/key.txt; do
            d=$(dirname "$d")
            [[ $d == "$PREFIX" || -L $d ]] || { log "Removendo o cache antigo $d"; rm -rf "$d"; }
        done
        find "$WORK_DIR" -mindepth 1 -maxdepth 1 ! -name "$KEY-*" -exec rm -rf {} + 2>/dev/null || true
    fi
}

# ---------------------------------------------------------------------------------------
# What a Windows folder of the program needs beside its .exe (also used by the smoke test).
# ---------------------------------------------------------------------------------------
mingw_runtime_dll() {
    local f
    f=$("$TRIPLET-g++-posix" -print-file-name="$1")
    [[ -f $f ]] || f=/usr/$TRIPLET/lib/$1
    [[ -f $f ]] || die "$1 não encontrada"
    echo "$f"
}

stage_runtime() { # dir
    local dir=$1 dll f
    mkdir -p "$dir/platforms" "$dir/styles" "$dir/translations"
    for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        cp "$(mingw_runtime_dll "$dll")" "$dir/"
        # Debian's copies keep their symbols: libstdc++-6.dll is 23 MB, 2 MB without.
        "$TRIPLET-strip" --strip-unneeded "$dir/$dll"
    done
    for dll in libzlib.dll libxlsxwriter.dll libmariadb.dll libcrypto-3-x64.dll libssl-3-x64.dll \
        Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6PrintSupport.dll; do
        f=$(find "$PREFIX/bin" "$PREFIX/lib" -name "$dll" -print -quit)
        [[ -n $f ]] || die "$dll não está em $PREFIX"
        cp "$f" "$dir/"
    done
    cp "$PREFIX/plugins/platforms/qwindows.dll" "$dir/platforms/"
    cp "$PREFIX/plugins/styles/qwindowsvistastyle.dll" "$dir/styles/"
    cp /usr/share/qt6/translations/qtbase_pt_BR.qm "$dir/translations/"
}

wine_bin() {
    local wine=/usr/lib/wine/$1
    [[ -x $wine ]] || wine=$(command -v "$1" || command -v "${1%64}")
    echo "$wine"
}

wine_run() { # exe args... (in the exe's folder)
    # mscoree/mshtml off: no Mono or Gecko installer dialog on a fresh prefix.
    (cd "$(dirname "$1")" && WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 timeout 120 "${LOW[@]}" "$(wine_bin wine64)" "$@")
}

# Our prefix's wineserver: one started without a display makes a later Qt window spin
# forever, so every program runs under the same Xvfb and the server goes with it.
wine_stop() { "$(wine_bin wineserver64)" -k 2>/dev/null || true; }

smoke_programs() { # folder
    wine_run "$1/mariadb_smoke.exe"
    wine_run "$1/xlsx_smoke.exe" smoke.xlsx
    # Once in about ten runs the window program has printed nothing: one more try.
    local qt i
    for i in 1 2; do
        qt=$(wine_run "$1/qt_smoke.exe" smoke.png) && [[ $qt == *qt=* ]] && break
        echo "qt_smoke: sem saída (tentativa $i)" >&2
    done
    printf '%s\n' "$qt"
    wine_stop
}

smoke_test() {
    local work=$WORK_DIR/$KEY-smoke run out
    locale -a 2>/dev/null | grep -qix 'pt_BR.utf8' ||
        low localedef -i pt_BR -c -f UTF-8 pt_BR.UTF-8 2>/dev/null || true
    log "Testando as dependências sob o Wine (WINEPREFIX=$WINEPREFIX)"
    rm -rf "$work"
    run=$work/run
    # The way the program will be configured: toolchain, prefix and the host's Qt tools.
    if ! {
        low cmake -S "$ROOT/windows/smoke" -B "$work/build" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_PREFIX_PATH="$PREFIX" -DQT_HOST_PATH="$QT_HOST_PATH" \
            -DQT_HOST_PATH_CMAKE_DIR="$QT_HOST_PATH_CMAKE_DIR" &&
            low cmake --build "$work/build" -j "$JOBS"
    } >"$PREFIX/logs/smoke-build.log" 2>&1; then
        tail -n 40 "$PREFIX/logs/smoke-build.log" >&2
        die "os testes das dependências não compilaram (log: $PREFIX/logs/smoke-build.log)"
    fi
    stage_runtime "$run"
    cp "$work/build"/*.exe "$run/"
    mkdir -p "$WINEPREFIX"
    wine_stop
    # Windows' console ends lines with CR LF.
    out=$(xvfb-run -a -s "-screen 0 1024x768x24" bash -c \
        "LOW=(${LOW[*]}); $(declare -f wine_bin wine_run wine_stop smoke_programs); smoke_programs \"\$1\"" \
        _ "$run" 2>"$PREFIX/logs/smoke-run.log" | tr -d '\r') || true
    printf '%s\n' "$out" | tee "$PREFIX/logs/smoke.txt" | sed 's/^/    /'
    cp -f "$run/smoke.png" "$PREFIX/logs/smoke.png" 2>/dev/null || true
    local want
    for want in '^mariadb=3\.' '^xlsx=ok' '^locale=pt_BR$' '^label=Conexão' \
        '^platform=windows$' '^translation=Cancelar$'; do
        grep -q "$want" <<<"$out" || die "teste das dependências: falta '$want' na saída"
    done
    unzip -tq "$run/smoke.xlsx" >/dev/null || die "teste das dependências: smoke.xlsx inválido"
    touch "$PREFIX/parts/smoke.ok"
    log "Testes das dependências: ok"
    rm -rf "$work"
}

# ---------------------------------------------------------------------------------------
# The program
# ---------------------------------------------------------------------------------------
BUILD=$ROOT/build-windows
CCACHE=$(command -v ccache || true)
VERSION=$(sed -n 's/^project(VerificarEstoque VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")

build_program() {
    local started=$SECONDS launcher=()
    # The Linux builds' compiler cache, when there is one.
    [[ -n $CCACHE ]] && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    log "Compilando o programa para Windows em $BUILD"
    mkdir -p "$BUILD"
    low cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_PREFIX_PATH="$PREFIX" \
        -DQT_HOST_PATH="$QT_HOST_PATH" -DQT_HOST_PATH_CMAKE_DIR="$QT_HOST_PATH_CMAKE_DIR" \
        -DVE_BUILD_BENCH=OFF -DVE_BUILD_TESTS="$( ((TEST)) && echo ON || echo OFF)" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$(wine_bin wine64)" \
        "${launcher[@]}" >"$BUILD/configure.log" 2>&1 ||
        { tail -n 40 "$BUILD/configure.log" >&2; die "configuração falhou ($BUILD/configure.log)"; }
    low cmake --build "$BUILD" -j "$JOBS"
    log "Programa compilado em $(fmt_secs $((SECONDS - started)))"
}

# The folder of the zip, also what the installer installs: the program and what it loads.
stage_program() { # dir
    local dir=$1
    rm -rf "$dir"
    stage_runtime "$dir"
    if [[ -d $PREFIX/plugins/printsupport ]]; then
        mkdir -p "$dir/printsupport"
        cp "$PREFIX"/plugins/printsupport/*.dll "$dir/printsupport/"
    fi
    cp "$BUILD/verificar-estoque.exe" "$dir/" # Qt puts programs at the top on Windows
    "$TRIPLET-strip" "$dir"/*.exe "$dir"/*.dll "$dir"/*/*.dll
}

package_program() {
    local name=verificar-estoque-$VERSION-win64 stage
    stage=$BUILD/$name
    stage_program "$stage"
    rm -f "$BUILD/$name.zip"
    (cd "$BUILD" && zip -q -r -X "$name.zip" "$name")
    low makensis -V2 -DVERSION="$VERSION" -DSTAGE="$stage" -DICON="$BUILD/app/verificar-estoque.ico" \
        -DOUTFILE="$BUILD/verificar-estoque-$VERSION-setup.exe" "$ROOT/windows/installer.nsi"
    log "Feito:"
    ls -l "$BUILD/$name.zip" "$BUILD/verificar-estoque-$VERSION-setup.exe" | sed 's/^/    /'
}

# --- --test -----------------------------------------------------------------------------
WINE_OUT=$BUILD/test-wine # what the checks leave, to look at (the screenshot among them)

winpath() { printf 'Z:%s' "${1//\//\\}"; } # a Unix path as Wine's Z: drive sees it

# The Linux program, to compare the Windows one's bytes with (the Linux build's compiler).
linux_program() {
    local linux=$BUILD/linux
    cmake -S "$ROOT" -B "$linux" -DVE_BUILD_TESTS=OFF \
        -DVE_BUILD_BENCH=OFF ${CCACHE:+-DCMAKE_CXX_COMPILER_LAUNCHER=ccache} >/dev/null
    low cmake --build "$linux" --target verificar-estoque -j "$JOBS" >/dev/null
    echo "$linux/app/verificar-estoque"
}

ini_value() { # file section key
    awk -F= -v s="[$2]" -v k="$3" '$0 == s {on = 1; next} /^\[/ {on = 0} on && $1 == k {print $2; exit}' "$1"
}

load_sql() { # settings section file.sql
    mariadb --protocol=tcp --host="$(ini_value "$1" "$2" Server)" --port="$(ini_value "$1" "$2" Port)" \
        --user=root --password="$(ini_value "$1" "$2" Password)" beleza <"$3"
}

with_mode() { # settings mode [ca] -> a copy whose central asks for that SslMode
    local copy=$WINE_OUT/servers-$2.ini
    # Through the environment: awk -v would take the backslashes of a Windows path as escapes.
    MODE=$2 CA=${3:-} awk '{print} $0 == "[Central]" {
        print "SslMode=" ENVIRON["MODE"]; if (ENVIRON["CA"] != "") print "SslCa=" ENVIRON["CA"]}' "$1" >"$copy"
    echo "$copy"
}

win_report() { # settings [args...]: the Windows program's --report, stdout as it is
    local ini=$1
    shift
    (cd "$WINE_OUT/program" && LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 timeout 300 \
        "$(wine_bin wine64)" verificar-estoque.exe --report --config "$(winpath "$ini")" "$@")
}

check_report() { # settings linux-program servers-dir
    local ini=$1 linux=$2 ca=$3/tls/ca.pem mode
    log "--report sob o Wine contra o da compilação Linux (LANG=pt_BR.UTF-8)"
    load_sql "$ini" Central "$ROOT/tests/fixtures/report_central.sql"
    load_sql "$ini" Voradive "$ROOT/tests/fixtures/report_branch.sql"
    LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 "$linux" --report --config "$ini" >"$WINE_OUT/linux.csv"
    win_report "$ini" >"$WINE_OUT/windows.csv"
    cmp "$WINE_OUT/linux.csv" "$WINE_OUT/windows.csv" || die "--report: bytes diferentes"
    # Every SslMode against the central, which offers TLS with a certificate for 127.0.0.1.
    for mode in disabled preferred required verify-ca verify-identity; do
        # SslCa only with the modes that check the server: the program refuses it elsewhere.
        win_report "$(with_mode "$ini" "$mode" "$([[ $mode == verify-* ]] && winpath "$ca")")" \
            >"$WINE_OUT/windows-$mode.csv" ||
            die "--report com SslMode=$mode falhou"
        cmp "$WINE_OUT/linux.csv" "$WINE_OUT/windows-$mode.csv" || die "SslMode=$mode: bytes diferentes"
    done
    # ... and a server whose certificate another authority signed is refused.
    if win_report "$(with_mode "$ini" verify-ca "$(winpath "$3/tls/other-ca.pem")")" \
        >"$WINE_OUT/windows-other-ca.csv" 2>"$WINE_OUT/windows-other-ca.err"; then
        die "SslMode=verify-ca aceitou um servidor de outra autoridade"
    fi
    grep -q "TLS" "$WINE_OUT/windows-other-ca.err" ||
        die "SslMode=verify-ca, outra autoridade: $(cat "$WINE_OUT/windows-other-ca.err")"
    log "Todos os SslMode funcionam sob o Wine; outra autoridade é recusada"
    log "XLSX e CSV do programa do Windows"
    win_report "$ini" --output "$(winpath "$WINE_OUT/windows.xlsx")"
    win_report "$ini" --output "$(winpath "$WINE_OUT/windows-output.csv")"
    cmp "$WINE_OUT/windows.csv" "$WINE_OUT/windows-output.csv" || die "--output .csv difere da saída"
    /usr/bin/python3 "$ROOT/tests/app/read_xlsx.py" --as-report "$WINE_OUT/windows.xlsx" \
        >"$WINE_OUT/windows-xlsx.csv"
    cmp "$WINE_OUT/windows.csv" "$WINE_OUT/windows-xlsx.csv" || die "a planilha difere do CSV"
}

# The window on Xvfb after one click on Atualizar (tests/app/Screenshot.cpp drives it: on an
# Xvfb without a window manager Wine hands a window no clicks), drawn to a picture.
check_window() { # servers-dir
    log "A janela sob o Wine (Xvfb), depois de Atualizar: $WINE_OUT/janela.png"
    wine_stop
    cp "$BUILD/ve_screenshot.exe" "$WINE_OUT/program/"
    (cd "$WINE_OUT/program" && VE_TEST_SERVERS_DIR=$1 LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 \
        xvfb-run -a -s "-screen 0 1024x768x24" timeout 300 "$(wine_bin wine64)" ve_screenshot.exe \
        "$(winpath "$WINE_OUT/janela.png")")
    wine_stop
    rm -f "$WINE_OUT/program/ve_screenshot.exe"
    [[ -s $WINE_OUT/janela.png ]] || die "a imagem da janela não foi feita"
}

# The installer, silent, into its default folder: the installed program starts, the Start
# menu and Settings > Apps list it; then its uninstaller takes all of that away again.
check_installer() {
    local setup=$BUILD/verificar-estoque-$VERSION-setup.exe users key inst lnk out i
    local wine
    wine=$(wine_bin wine64)
    log "O instalador e o desinstalador sob o Wine"
    wine_stop
    users=$WINEPREFIX/drive_c/users/$(id -un)/AppData
    inst="$users/Local/Programs/Verificar Estoque"
    lnk="$users/Roaming/Microsoft/Windows/Start Menu/Programs/Verificar Estoque.lnk"
    key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\verificar-estoque'
    rm -rf "$inst" "$lnk"
    "$wine" "$setup" /S || die "o instalador terminou com erro"
    for f in verificar-estoque.exe Desinstalar.exe platforms/qwindows.dll libssl-3-x64.dll \
        translations/qtbase_pt_BR.qm; do
        [[ -f $inst/$f ]] || die "instalador: falta $f em $inst"
    done
    [[ -f $lnk ]] || die "instalador: o menu Iniciar não tem $lnk"
    "$wine" reg query "$key" /v InstallLocation 2>/dev/null | tr -d '\r' | grep -q 'Verificar Estoque' ||
        die "instalador: Configurações > Aplicativos não o lista ($key)"
    out=$("$wine" "$inst/verificar-estoque.exe" --version | tr -d '\r')
    [[ $out == *"$VERSION"* ]] || die "o programa instalado não respondeu a --version: $out"
    # The uninstaller runs on from a copy of itself in %TEMP%, after this call returns.
    "$wine" "$inst/Desinstalar.exe" /S || die "o desinstalador terminou com erro"
    for ((i = 0; i < 240; i++)); do
        [[ -e $inst || -e $lnk ]] || break
        sleep 0.5
    done
    [[ ! -e $inst && ! -e $lnk ]] || die "desinstalador: ficou $inst ou $lnk"
    if "$wine" reg query "$key" >/dev/null 2>&1; then die "desinstalador: ficou $key"; fi
    wine_stop
    log "Instalador: $out instalado, no menu Iniciar e removido"
}

test_program() {
    local servers=$WINE_OUT/servers linux ini status=0
    rm -rf "$WINE_OUT"
    mkdir -p "$WINE_OUT"
    stage_program "$WINE_OUT/program"
    linux=$(linux_program)
    # The test programs find their DLLs through WINEPATH.
    export WINEPATH WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    WINEPATH=$(winpath "$WINE_OUT/program")
    mkdir -p "$WINEPREFIX"
    wine_stop
    log "Testes sob o wine64 (ctest; os servidores de teste rodam no Linux)"
    (cd "$BUILD" && LANG=pt_BR.UTF-8 ctest --output-on-failure --timeout 600) || status=1
    wine_stop
    ini=$(bash "$ROOT/tests/servers/testservers.sh" start "$servers" | sed -n 's/.*settings in //p')
    trap 'bash "$ROOT/tests/servers/testservers.sh" stop "$servers" >/dev/null 2>&1 || true' EXIT
    check_report "$ini" "$linux" "$servers" || status=1
    check_window "$servers" || status=1
    check_installer || status=1
    bash "$ROOT/tests/servers/testservers.sh" stop "$servers" >/dev/null
    trap - EXIT
    ((status == 0)) || die "--test: houve falhas (acima)"
    log "--test: tudo certo"
}

main() {
    ensure_packages
    deps_ready
    if ((CHECK)) || [[ ! -f $PREFIX/parts/smoke.ok ]]; then
        smoke_test
    fi
    printf '\nTempos da primeira compilação (%s):\n' "$PREFIX/build-times.log"
    sed 's/^/    /' "$PREFIX/build-times.log"
    cat <<EOF

Para compilar com estas dependências:
    cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \\
        -DCMAKE_TOOLCHAIN_FILE=$TOOLCHAIN \\
        -DCMAKE_PREFIX_PATH=$PREFIX \\
        -DQT_HOST_PATH=$QT_HOST_PATH -DQT_HOST_PATH_CMAKE_DIR=$QT_HOST_PATH_CMAKE_DIR
EOF
    ((DEPS_ONLY)) && return
    build_program
    package_program
    ((TEST)) && test_program
    return 0
}

main
