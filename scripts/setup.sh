#!/usr/bin/env bash
# Installs what building, testing and running need, from Debian's packages.
# Idempotent: when everything is there it only checks and returns.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev libgl-dev qt6-translations-l10n
    libmariadb-dev mariadb-server mariadb-client
    libgtest-dev libbenchmark-dev
    fonts-wine fontconfig iproute2
    xvfb xauth
    libxlsxwriter-dev python3-openpyxl poppler-utils
    openssl appstream lintian dpkg-dev hyperfine
    file man-db groff-base
    locales
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Instalando: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        sudo=()
    elif command -v sudo >/dev/null 2>&1; then
        sudo=(sudo)
    else
        echo "Faltam pacotes (${missing[*]}) e não há sudo: rode este script como root." >&2
        exit 1
    fi
    # Installing mariadb-server also starts Debian's own service on port 3306; the demo
    # stores and the test servers are our own, on other ports, and do not use it.
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Our users run pt_BR.UTF-8, and the tests run there too: the locale must really exist, or
# the C library quietly falls back to C and the tests check the wrong thing.
if ! locale -a 2>/dev/null | grep -qx 'pt_BR.utf8'; then
    echo "Gerando o locale pt_BR.UTF-8"
    if [ "$(id -u)" -eq 0 ]; then
        sudo=()
    else
        sudo=(sudo)
    fi
    "${sudo[@]}" sed -i 's/^# *\(pt_BR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^pt_BR.UTF-8 UTF-8' /etc/locale.gen ||
        echo 'pt_BR.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo[@]}" locale-gen >/dev/null
fi
