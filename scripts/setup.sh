#!/usr/bin/env bash
# Installs what building, running and testing NV畅格 needs on Debian 12.
# Idempotent and cheap once done: apt only when a package is missing,
# npm ci only when node_modules is missing or older than the lock file.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libsecret-1-dev libsecret-tools
  libbrotli-dev libssl-dev libsodium-dev nlohmann-json3-dev libgtest-dev libgmock-dev
  libx11-dev libdbusmenu-glib-dev
  xvfb xauth dbus dbus-x11 gnome-keyring webkit2gtk-driver
  xclip xdotool x11-utils imagemagick desktop-file-utils
  haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
  minisign openssl fonts-noto-cjk at-spi2-core
  metacity openbox tint2 zenity
)
# A machine that already has a node of its own keeps it.
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)"
  [[ "$status" == installed ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "[setup] installing: ${missing[*]}"
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [[ ! -d node_modules || package-lock.json -nt node_modules ]]; then
  echo "[setup] npm ci"
  npm ci --no-audit --no-fund
  # npm ci leaves the folder's time at its creation; mark it fresh for the check above.
  touch node_modules
fi
