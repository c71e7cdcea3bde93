#!/usr/bin/env bash
# Installs every package the build, the tests and the oracles need, only when one is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-14 libclang-rt-14-dev clang-format-14
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libtiff-dev liblcms2-dev libfreetype-dev
  libleptonica-dev libjsoncpp-dev libssl-dev libzip-dev libcurl4-openssl-dev libfontconfig-dev fonts-dejavu-core fonts-liberation fonts-wqy-zenhei fonts-ipafont-mincho fonts-urw-base35
  qpdf poppler-utils mupdf-tools libopenjp2-tools jbig2dec libtiff-tools netpbm openssl
  libxml2-utils python3 python3-fonttools libreoffice-calc-nogui
  libjpeg-turbo-progs liblcms2-utils libimage-exiftool-perl img2pdf python3-pil pngcheck imagemagick libgs10-common icc-profiles-free
  mingw-w64 wine64
  ghostscript libagg-dev poppler-data
  texlive-pictures-doc time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
