#!/usr/bin/env bash
# Makes the screenshots in docs/screenshots/ again: the main window, the patient dialog, the
# product selector, the script dialog, a label's preview and the system options, on the
# demonstration pharmacy, at 1366 x 768 in the light and the dark look, at 150 % on a 2049 x 1152 screen and at 200 % on a
# 2732 x 1536 screen. Runs the real program under Xvfb and works it with keys (xdotool);
# needs a built tree (scripts/build.sh) and xvfb, xdotool and ImageMagick.
#   scripts/screenshots.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
program="$build/src/corvane"
initdb="$build/tools/corvane-initdb"
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (apt-get install xvfb xdotool imagemagick)" >&2; exit 1; }
done
[ -x "$program" ] && [ -x "$initdb" ] || { echo "Build the program first: scripts/build.sh" >&2; exit 1; }

out=docs/screenshots
mkdir -p "$out"
work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses.
display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
export DISPLAY=":$display"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb

# Waits until a visible window's title contains the text, and gives it the keyboard (there is
# no window manager to do that).
wait_for() {
  local id=""
  for _ in $(seq 1 60); do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1)" || true
    if [ -n "$id" ]; then
      xdotool windowfocus --sync "$id" 2>/dev/null || true
      sleep 1.5
      return 0
    fi
    sleep 0.5
  done
  echo "No window titled '$1' appeared" >&2
  return 1
}
# Gives the keyboard to the window shown last (a question whose caption varies).
focus_newest() {
  local id
  id="$(xdotool search --onlyvisible --name . 2>/dev/null | tail -1)" || true
  [ -n "$id" ] && xdotool windowfocus --sync "$id" 2>/dev/null || true
  sleep 0.5
}
keys() { xdotool key --delay 120 "$@"; sleep 0.6; }
type_text() { xdotool type --delay 60 "$1"; sleep 0.4; }
# The whole screen, as a palette PNG: a screen of flat colours loses nothing a reader sees.
shoot() {
  import -display "$DISPLAY" -window root "$work/shot.png"
  convert "$work/shot.png" -strip -dither None -colors 256 "PNG8:$out/$1.png"
  echo "  $out/$1.png"
}

# One round: screen size, scale factor, look, and the suffix of the file names.
round() {
  local size="$1" scale="$2" look="$3" suffix="$4"
  echo "Screen $size at scale $scale, look \"$look\":"
  export CORVANE_DATA_DIR="$work/data-$suffix" XDG_CONFIG_HOME="$work/config-$suffix"
  mkdir -p "$CORVANE_DATA_DIR" "$XDG_CONFIG_HOME/Halvern"
  "$initdb" --demo "$CORVANE_DATA_DIR/Corvane.db3" >/dev/null
  # The pictures follow one script from the selector to its label, without the pack scan.
  python3 -c 'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); c.execute("UPDATE ZENTRO_META SET META_VALUE = 0 WHERE META_ID = 1005"); c.commit()' "$CORVANE_DATA_DIR/Corvane.db3"
  printf '[Environment]\nDesktopTheme=%s\n' "$look" > "$XDG_CONFIG_HOME/Halvern/Corvane.conf"

  Xvfb "$DISPLAY" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 40); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.25; done

  QT_SCALE_FACTOR="$scale" "$program" >/dev/null 2>&1 &
  app_pid=$!
  wait_for "Role:"
  # The patient list: find the Smiths.
  type_text "SMITH"
  keys Return
  shoot "main-window-$suffix"

  # The highlighted patient's dialog.
  keys F2
  wait_for "Patient:"
  shoot "patient-dialog-$suffix"
  keys Escape
  wait_for "Role:"

  # A new script: the product selector on F4, a brand found, picked; directions and prescriber.
  keys F5
  wait_for "Script"
  keys F4
  wait_for "Product Selector"
  type_text "PANADOL"
  keys Return
  sleep 1
  shoot "product-selector-$suffix"
  keys Return
  wait_for "Script"
  keys Tab Tab
  type_text "ONE TWICE DAILY"
  keys Tab
  type_text "0101"
  keys Tab
  sleep 1
  shoot "script-dialog-$suffix"
  # Saved; Yes to the label question shows the label's preview.
  keys ctrl+s
  sleep 1.5
  focus_newest
  keys alt+y
  wait_for "Preview"
  shoot "report-preview-$suffix"
  keys Escape
  wait_for "Role:"

  # Tools > System Options.
  keys alt+t o
  wait_for "System Options"
  shoot "options-dialog-$suffix"
  keys Escape

  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

round 1366x768 1 "Corvane Light" light
round 1366x768 1 "Corvane Dark" dark
round 2049x1152 1.5 "Corvane Light" 150
round 2732x1536 2 "Corvane Light" 200
du -ch "$out"/*.png | tail -1
