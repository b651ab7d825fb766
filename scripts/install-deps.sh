#!/usr/bin/env bash
# Installs everything needed to build, run and test the program on Debian/Ubuntu.
# Safe to run again: packages that are already present are skipped without touching apt.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qtkeychain-qt6-dev
  libsqlite3-dev sqlite3
  libpcre2-dev libzip-dev libcurl4-openssl-dev libxlsxwriter-dev libzint-dev
  libgtest-dev libgmock-dev
  xvfb xauth poppler-utils zbar-tools fonts-dejavu-core fonts-dejavu-extra
  python3-aiosmtpd openssl
  cups printer-driver-cups-pdf libcups2-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
