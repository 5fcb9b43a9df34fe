#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need; does nothing when they
# are all there already.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev libcurl4-openssl-dev libpcre2-dev libsdl2-mixer-dev
  # the searched text: the HTML parser and XPath, JSON paths
  libxml2-dev nlohmann-json3-dev
  # push: signatures (libcrypto) and the services' JSON
  libssl-dev
  # Qt's own Chinese texts (standard buttons 确定 / 取消)
  qt6-translations-l10n
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev nginx-light tinyproxy openssl ca-certificates
  # a real SMTP server for the e-mail channel's tests
  python3-aiosmtpd
  # a private session bus for the notification test
  dbus-daemon
  # fuzz targets: clang with libFuzzer and its sanitizer runtimes
  clang libclang-rt-14-dev
  # the formatting check (tools/format.sh)
  clang-format
  # fonts that hold the Chinese texts of the window; a display for screenshots
  fonts-noto-cjk xvfb xauth xdotool imagemagick openbox
  # a notification daemon that draws the notification for its screenshot
  dunst
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
