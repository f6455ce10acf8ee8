#!/usr/bin/env bash
# Turns assets/src into the resource tree the game reads. Usage: build.sh SRC_DIR OUT_DIR
set -euo pipefail
src="$1/src"; out="$2"
mkdir -p "$out"
