#!/usr/bin/env bash
# The desktop entry that scripts/install-desktop-entry writes hands a torvane:// link to the program
# through the real xdg-open in its generic mode (no GNOME or KDE session, as under a plain window
# manager), and still quotes a path that the desktop entry rules require quoted.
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

# A stand-in for the program that records what it was started with.
program="$work/bin/Brevaro"
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/opened"\n' "$work" >"$program"
chmod +x "$program"

"$install_script" "$program" >/dev/null
entry="$XDG_DATA_HOME/applications/net.quellmark.torvane.desktop"
link='torvane://auth?code=abc&state=xyz'
status=0
xdg-open "$link" || status=$?
((status == 0)) || fail "xdg-open ended with status $status ($(grep '^Exec=' "$entry"))"
for _ in $(seq 50); do
  [[ -s $work/opened ]] && break
  sleep 0.1
done
[[ $(cat "$work/opened" 2>/dev/null) == "$link" ]] || fail "the program got \"$(cat "$work/opened" 2>/dev/null)\", not $link"
grep -qx "Exec=$program %u" "$entry" || fail "the Exec line is not the bare path: $(grep '^Exec=' "$entry")"

# A path with a space stays one argument for the desktops' own openers: quoted.
spaced="$work/my programs/Brevaro"
"$install_script" "$spaced" >/dev/null 2>&1
grep -qxF "Exec=\"$spaced\" %u" "$entry" || fail "a path with a space is not quoted: $(grep '^Exec=' "$entry")"
echo "desktop-entry-opens-links: the link reached the program"
