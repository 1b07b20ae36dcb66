#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Zerdan need.
# Only the missing ones are installed; runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  # tests, benchmarks, fuzzing; the format and generated-table checks
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev clang-format python3 git
  # reference libraries for the accuracy report and the parser benchmark
  libmpfr-dev libgmp-dev libmuparser-dev
  # window layer; libxcb for the window manager requests Qt does not make
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6svg6 qt6-svg-dev libgl-dev fonts-dejavu-core
  libxcb1-dev
  # Qt's own texts in the user's language
  qt6-translations-l10n
  # headless GUI tests, screenshots and the startup benchmark
  xvfb xauth x11-utils imagemagick
  # the window under a real X11 window manager, driven through XTest
  openbox python3-xlib
  # the Wayland smoke test: a headless compositor and the Qt platform plugin for it
  weston qt6-wayland
  # the window read through AT-SPI from outside, on a private session bus
  at-spi2-core python3-pyatspi dbus-daemon
  # the window with a real screen reader: Orca speaking through the speech server into libao's
  # null driver, under openbox (above), with keys and clicks sent through XTest; the Russian
  # locale it runs under is made below
  orca speech-dispatcher speech-dispatcher-espeak-ng libao4 locales
  # the spreadsheet key: an office to evaluate in, and its SDK
  libreoffice-calc-nogui libreoffice-dev
  # desktop integration checks
  desktop-file-utils appstream lintian dpkg-dev file man-db groff-base
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The screen-reader test runs under ru_RU.UTF-8, which a clean machine does not have.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  echo "Making the locale ru_RU.UTF-8"
  "${sudo[@]}" localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
