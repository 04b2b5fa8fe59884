#!/usr/bin/env bash
# Starts the demo server on a free port as scripts/run does, points the app at it and runs the
# rest of the command line (the app headless): with-demo-server.sh SERVER COMMAND [ARGS…]
set -euo pipefail
server=$1
shift
work=$(mktemp -d)
server_pid=""
cleanup() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
"$server" --port 0 --port-file "$work/port" --state-file "$work/state.json" >/dev/null &
server_pid=$!
for _ in $(seq 200); do
  if [[ -s $work/port ]]; then break; fi
  if ! kill -0 "$server_pid" 2>/dev/null; then echo "demo server did not start" >&2; exit 1; fi
  sleep 0.05
done
if [[ ! -s $work/port ]]; then echo "demo server did not report its port" >&2; exit 1; fi
export BREVARO_SERVER_URL="http://127.0.0.1:$(<"$work/port")/"
export QT_QPA_PLATFORM=offscreen
"$@"
