#!/usr/bin/env bash
# `make run`: starts brummo-server on loopback with its embedded database under the user's data folder,
# runs the game against it, and stops the server when the game exits.
#   run.sh BUILD_DIR [game options...]      BRUMMO_PORT picks another port than 8080
set -uo pipefail
build="$1"
shift
port="${BRUMMO_PORT:-8080}"
data="${XDG_DATA_HOME:-$HOME/.local/share}/brummo-server"
mkdir -p "$data"
out="$(mktemp)"
"$build/server/brummo-server" --listen "127.0.0.1:$port" --db "sqlite:$data/brummo.sqlite" \
  >"$out" 2>>"$data/server.log" &
server=$!
stop_server() {
  kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -f "$out"
}
trap stop_server EXIT
# It prints its address once it serves.
for _ in $(seq 1 200); do
  grep -q '^listening on' "$out" && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "brummo-server did not start (is port $port in use?); see $data/server.log" >&2
    exit 1
  fi
  sleep 0.05
done
echo "brummo-server on 127.0.0.1:$port, database $data/brummo.sqlite"
"$build/game/brummo" --server "http://127.0.0.1:$port" "$@"
