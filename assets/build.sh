#!/usr/bin/env bash
# Turns assets/src into the resource tree the game reads. Usage: build.sh ASSETS_DIR OUT_DIR
# Everything under assets/src/tree/ is copied as it stands, keeping its path below the resource root.
set -euo pipefail
src="$1/src"; out="$2"
mkdir -p "$out"
if [ -d "$src/tree" ]; then
  cp -a "$src/tree/." "$out/"
fi
