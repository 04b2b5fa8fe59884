#!/usr/bin/env bash
# Starts a program with folders of its own, sends it a signal once it has taken that signal over,
# and checks that it quits normally: status 0 and nothing left in the temporary folder.
# quits-on-signal.sh SIGNAL PROGRAM [ARGS…]
set -euo pipefail
signal=$1
shift
work=$(mktemp -d)
pid=""
cleanup() {
  if [[ -n $pid ]]; then kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/tmp" "$work/config" "$work/data" "$work/cache" "$work/run"
chmod 700 "$work/run"
export TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen

"$@" &
pid=$!
number=$(kill -l "$signal")
# The kernel lists the signals a process catches as a hexadecimal mask (bit n-1 for signal n).
caught() {
  local mask
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || return 1
  [[ -n $mask ]] && (( (16#$mask >> (number - 1)) & 1 ))
}
# Started: it has written its controls' settings, below its own cache folder.
started() { caught && [[ -n $(find "$work/cache" -name controls.conf) ]]; }
SECONDS=0
while ((SECONDS < 30)); do
  if started; then break; fi
  if ! kill -0 "$pid" 2>/dev/null; then echo "the program ended before it was sent SIG$signal" >&2; exit 1; fi
  sleep 0.05
done
if ! caught; then echo "the program does not catch SIG$signal" >&2; exit 1; fi
if ! started; then echo "the program wrote no controls.conf below its cache folder" >&2; exit 1; fi

kill -"$signal" "$pid"
status=0
wait "$pid" || status=$?
pid=""
if ((status != 0)); then echo "SIG$signal ended the program with status $status" >&2; exit 1; fi
left=$(find "$work/tmp" -mindepth 1)
if [[ -n $left ]]; then echo "left in the temporary folder:" >&2; echo "$left" >&2; exit 1; fi
echo "SIG$signal: status 0, nothing left in the temporary folder"
