#!/usr/bin/env bash
# Builds KURVAN and starts it in DIR (default: daten/ in this checkout), where it keeps
# its exchanges.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/tools/deps.sh"
ensure_packages cmake g++ make
cmake -S "$here" -B "$here/build-run" -DCMAKE_BUILD_TYPE=Release -DKURVAN_TESTS=OFF >/dev/null
cmake --build "$here/build-run" -j"$(nproc)" >/dev/null
dir="${1:-$here/daten}"
mkdir -p "$dir"
cd "$dir"
exec "$here/build-run/kurvan" "${@:2}"
