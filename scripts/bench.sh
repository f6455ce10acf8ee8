#!/usr/bin/env bash
# Runs every benchmark in BUILD/bench headless. The drawing benchmark also measures on GL in a window,
# so when there is no X display an Xvfb (Mesa's llvmpipe draws there) is started for the run.
set -euo pipefail
build=${1:?usage: bench.sh BUILD}
xvfb=""
cleanup() { if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$fdfile" ] && break; sleep 0.1; done
  if [ -s "$fdfile" ]; then export DISPLAY=":$(head -n1 "$fdfile")"; else echo "Xvfb did not start: GL is not measured"; fi
  rm -f "$fdfile"
fi
for b in "$build"/bench/bench_*; do
  echo "== $b"
  "$b"
done
