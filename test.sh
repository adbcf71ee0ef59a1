#!/usr/bin/env bash
# Builds KURVAN and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source ./tools/deps.sh
ensure_packages cmake g++ make pkg-config libgtest-dev libvterm-dev tmux libchafa-dev libglib2.0-dev zlib1g-dev libsixel-dev xterm xvfb x11-apps imagemagick hershey-fonts-data libcsv-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKURVAN_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
