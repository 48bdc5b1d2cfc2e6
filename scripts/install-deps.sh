#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quorvane need.
# Quick and quiet when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libgtk-3-dev libpng-dev libx11-dev libxext-dev libassimp-dev
  libgtest-dev libgmock-dev libbenchmark-dev lib3ds-dev
  # the mesh readers' benchmark: the OBJ reader it is measured against
  libtinyobjloader-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-apps x11-utils imagemagick xfonts-base zenity
  desktop-file-utils shared-mime-info libglib2.0-bin
  # the benchmark's OpenGL peer: EGL and OpenGL to link, Mesa's EGL and llvmpipe to run
  libegl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
  # the large-object benchmark: assimp's own tool to compare with, GNU time for peak memory
  assimp-utils time
  # the generators of the checked-in tables, and the console font the panel font is made from
  python3 console-setup-linux
  # chattr and mount: the save tests make a read-only file and a full disk as root
  e2fsprogs mount
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
