#!/usr/bin/env bash
# The desktop entry that scripts/install-desktop-entry writes hands a torvane:// link to the program
# through the real xdg-open in its generic mode (no GNOME or KDE session, as under a plain window
# manager); a path that the desktop entry rules reserve is quoted and still opens through a desktop
# session's opener; a path with a line break is refused, also one that gets it only when resolved.
# desktop-entry-opens-links.sh INSTALL_SCRIPT
set -euo pipefail
install_script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_DATA_DIRS="$work/none"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
# The generic mode: a display (only named: nothing draws), and no desktop session that xdg-open
# would hand the link to.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION GNOME_DESKTOP_SESSION_ID \
  MATE_DESKTOP_SESSION_ID XDG_SESSION_DESKTOP BROWSER WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export DISPLAY=:99

fail() {
  echo "desktop-entry-opens-links: $*" >&2
  exit 1
}

# A stand-in for the program at this path that records what it was started with.
stand_in() {
  mkdir -p "$(dirname "$1")"
  printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/opened"\n' "$work" >"$1"
  chmod +x "$1"
}

entry="$XDG_DATA_HOME/applications/net.quellmark.torvane.desktop"
link='torvane://auth?code=abc&state=xyz'

# The link through the real xdg-open (its environment as given) reaches the program unchanged.
opens_link() {
  rm -f "$work/opened"
  local status=0
  env "$@" xdg-open "$link" || status=$?
  ((status == 0)) || fail "xdg-open ended with status $status ($(grep '^Exec=' "$entry"))"
  for _ in $(seq 50); do
    [[ -s $work/opened ]] && break
    sleep 0.1
  done
  [[ $(cat "$work/opened" 2>/dev/null) == "$link" ]] || fail "the program got \"$(cat "$work/opened" 2>/dev/null)\", not $link"
}

program="$work/bin/Brevaro"
stand_in "$program"
"$install_script" "$program" >/dev/null
opens_link
grep -qx "Exec=$program %u" "$entry" || fail "the Exec line is not the bare path: $(grep '^Exec=' "$entry")"

# Parentheses are reserved as well: the path is quoted, and a desktop session's opener, which reads
# the entry by its rules (GNOME's gio here), still runs it. gio finds the handler by the user's
# choice, as no desktop database is kept here.
bracketed="$work/Brevaro(1)/bin/Brevaro"
stand_in "$bracketed"
"$install_script" "$bracketed" >/dev/null
grep -qxF "Exec=\"$bracketed\" %u" "$entry" || fail "a path with parentheses is not quoted: $(grep '^Exec=' "$entry")"
xdg-mime default net.quellmark.torvane.desktop x-scheme-handler/torvane
opens_link XDG_CURRENT_DESKTOP=GNOME

# A path with a space stays one argument for the desktops' own openers: quoted.
spaced="$work/my programs/Brevaro"
"$install_script" "$spaced" >/dev/null 2>&1
grep -qxF "Exec=\"$spaced\" %u" "$entry" || fail "a path with a space is not quoted: $(grep '^Exec=' "$entry")"

# A line break would split the entry: refused, and nothing written.
status=0
XDG_DATA_HOME="$work/refused" "$install_script" "$work/new"$'\n'"line/Brevaro" 2>"$work/refusal" || status=$?
((status != 0)) || fail "a path with a line break was accepted"
[[ ! -e $work/refused ]] || fail "a path with a line break left an entry: $(find "$work/refused")"
grep -q "line break" "$work/refusal" || fail "the refusal does not name the line break: $(cat "$work/refusal")"
# So is a relative path, given from inside a folder whose name holds the line break.
broken_folder="$work/new"$'\n'"line"
stand_in "$broken_folder/Brevaro"
status=0
(cd "$broken_folder" && XDG_DATA_HOME="$work/refused-relative" "$install_script" ./Brevaro 2>"$work/refusal") || status=$?
((status != 0)) || fail "a relative path inside a folder with a line break was accepted"
[[ ! -e $work/refused-relative ]] || fail "a relative path inside a folder with a line break left an entry: $(find "$work/refused-relative")"
grep -q "line break" "$work/refusal" || fail "the refusal of the relative path does not name the line break: $(cat "$work/refusal")"
echo "desktop-entry-opens-links: the link reached the program"
