#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent and non-interactive; this is the one list of what we depend on.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git python3
  clang libclang-rt-14-dev clang-format clang-tidy lld
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libminizip-dev libsqlite3-dev libxml2-dev libssl-dev libplist-dev libicu-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-svg-dev
  qt6-qpa-plugins libgl-dev
  # Qt's own texts in Chinese (the fields' right-click menus); the program runs without them
  qt6-translations-l10n
  # the credential store, and the private session bus and key daemon its tests run under
  libsecret-1-dev gnome-keyring dbus-daemon
  fonts-noto-cjk fonts-liberation
  xvfb xauth
  locales
)

# Tests check that number texts never follow a comma-decimal locale, so one must exist.
ensure_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
  $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen > /dev/null
  $SUDO locale-gen > /dev/null
}

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
ensure_locale
