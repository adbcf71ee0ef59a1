#!/usr/bin/env bash
# Builds KURVAN and starts it in DIR (default: daten/ in this checkout), where it keeps
# its exchanges. A directory it creates gets the demo exchange DEMO of this year.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/tools/deps.sh"
ensure_packages cmake g++ make pkg-config libchafa-dev libglib2.0-dev zlib1g-dev hershey-fonts-data libcsv-dev
echo "Building KURVAN ..." >&2
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$here" -B "$here/build-run" -DCMAKE_BUILD_TYPE=Release -DKURVAN_TESTS=OFF &&
       cmake --build "$here/build-run" -j"$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
dir="${1:-$here/daten}"
if [ ! -d "$dir" ]; then
  # A new data directory starts with the demo exchange, so there is something to load.
  mkdir -p "$dir"
  "$here/build-run/mkdemo" "$dir" || echo "The demo exchange could not be written." >&2
fi
cd "$dir"
exec "$here/build-run/kurvan" "${@:2}"
