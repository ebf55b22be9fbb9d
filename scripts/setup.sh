#!/usr/bin/env bash
# Installs everything ORVO needs to build, run and test on Debian 12.
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  # Qt 5 with the SQLite driver and Xml; SQLite's own header for the list's collation
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libsqlite3-dev
  # the R interpreter that programs run in; readxl and openxlsx read the
  # workbooks orvo-xlsx writes in the tests, and time it in the benchmark
  r-base-core r-cran-readxl r-cran-openxlsx
  # the batch recipes make answers files from a table with jsonlite
  r-cran-jsonlite
  # zip packages, downloads, secrets
  libquazip1-qt5-dev libcurl4-openssl-dev libsodium-dev
  # icons are drawn as SVG and rendered at build time
  librsvg2-bin
  # reports: TeX Live with the packages of the standard preamble (babel
  # english, british and french, T1 fonts with outlines at every size (cm-super:
  # without it a new user's first report waits for bitmap fonts), float, hyperref,
  # geometry, ams, url, color, graphicx, diagbox), and PDF text and pages for
  # checks
  texlive-latex-base texlive-latex-recommended texlive-latex-extra texlive-lang-french
  cm-super poppler-utils
  # reports as Word and HTML files: pandoc; python3-docx reads them in tests
  pandoc python3-docx
  # update tests: signatures made with minisign, transfers through tinyproxy
  minisign tinyproxy
  # screenshots and GUI checks under a virtual display
  xvfb x11-apps imagemagick
  # "View report", "Open output folder" and "Help" hand files and addresses
  # to the desktop through xdg-open
  xdg-utils
  # process tools the tests use
  procps time bc
  # many unattended runs: GNU parallel on one machine; Slurm and its munge
  # authentication for the job-array recipe (examples/batch), which a test
  # runs on a one-node cluster of its own
  parallel slurm-wlm munge
  # locales, for the tests that run R under another language
  locales
  # installing: the Debian package (dpkg-shlibdeps, file) and the checks of
  # what it installs
  dpkg-dev file lintian desktop-file-utils appstream shared-mime-info
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The tests run R under Arabic, whose digits are not the C locale's; R needs
# the locale installed, and Debian generates only those that /etc/locale.gen
# names (locale-gen drops any other when it runs again).
if ! locale -a | grep -qx 'ar_EG.utf8'; then
  $SUDO sed -i 's/^# *ar_EG.UTF-8 UTF-8$/ar_EG.UTF-8 UTF-8/' /etc/locale.gen
  $SUDO locale-gen
  locale -a | grep -qx 'ar_EG.utf8' || { echo "setup: could not generate ar_EG.UTF-8" >&2; exit 1; }
fi
