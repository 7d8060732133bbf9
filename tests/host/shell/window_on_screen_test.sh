#!/usr/bin/env bash
# The real window under a real window manager (openbox on a virtual X server) at 100, 150, 175 and 200 % scale: once
# framed, the whole window, title bar included, lies on the screen. Then, across restarts, it opens at its usual size
# the first time and at the size, or maximised, as the last run was closed.
#   window_on_screen_test.sh <build folder>
# Exits 77 (skipped) while the program is not built, or without Xvfb, openbox or xprop.
set -euo pipefail
build=$1

if [ ! -x "$build/bin/tarvane" ] || [ ! -f "$build/bin/data/app.so" ]; then
  echo "skipped: $build/bin/tarvane or its data/app.so is not built"
  exit 77
fi
for tool in xvfb-run openbox xprop xwininfo xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup installs it)"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvane-window-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
export WORK=$work PROGRAM=$build/bin/tarvane
# The tests run with the offscreen platform; this one needs the X server's windows.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
export XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/runtime HOME=$WORK/home
mkdir -p "$XDG_CONFIG_HOME" "$HOME" && mkdir -p -m 700 "$XDG_RUNTIME_DIR"
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT
sleep 1
screen_w=$(xdpyinfo 2>/dev/null | sed -n 's/ *dimensions: *\([0-9]*\)x\([0-9]*\).*/\1/p'); screen_w=${screen_w:-1280}
screen_h=$(xdpyinfo 2>/dev/null | sed -n 's/ *dimensions: *\([0-9]*\)x\([0-9]*\).*/\2/p'); screen_h=${screen_h:-800}
status=0
for scale in 1 1.5 1.75 2; do
  mkdir -p "$WORK/dest"
  QT_SCALE_FACTOR=$scale TARVANE_SIMULATED_DEVICES= "$PROGRAM" --destination "$WORK/dest" >"$WORK/program-$scale.log" 2>&1 &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tarvane$' | head -n 1) || true
  if [ -z "$window" ]; then
    echo "FAIL: scale $scale: no window appeared; the program said:"; cat "$WORK/program-$scale.log"; exit 1
  fi
  # The window manager frames it, then the program may move it once more: wait for the frame, then settle.
  extents=""
  for _ in $(seq 50); do
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
    [ -n "$extents" ] && break
    sleep 0.2
  done
  sleep 1.5
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
  # Where the window lies on the screen (xdotool would tell its place inside the frame).
  info=$(xwininfo -id "$window")
  X=$(sed -n 's/ *Absolute upper-left X: *//p' <<<"$info"); Y=$(sed -n 's/ *Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/ *Width: *//p' <<<"$info"); HEIGHT=$(sed -n 's/ *Height: *//p' <<<"$info")
  frame_x=$(( X - left )); frame_y=$(( Y - top ))
  frame_r=$(( X + WIDTH + right )); frame_b=$(( Y + HEIGHT + bottom ))
  echo "scale $scale: window ${WIDTH}x${HEIGHT} at $X,$Y; frame $frame_x,$frame_y to $frame_r,$frame_b (extents $extents) on ${screen_w}x${screen_h}"
  if [ -z "$extents" ] || [ "$top" -le 0 ]; then
    echo "FAIL: scale $scale: the window manager gave the window no title bar"; status=1
  fi
  if [ "$frame_x" -lt 0 ] || [ "$frame_y" -lt 0 ] || [ "$frame_r" -gt "$screen_w" ] || [ "$frame_b" -gt "$screen_h" ]; then
    echo "FAIL: scale $scale: the framed window does not lie wholly on the screen"; status=1
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done

# The window keeps its size, and being maximised, from one run to the next. Each run is closed the way a user
# closes it (the window manager's Alt+F4), so the program writes what it remembers.
start_window() { # sets pid and window
  "$PROGRAM" --destination "$WORK/dest" >"$WORK/program-$1.log" 2>&1 &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tarvane$' | head -n 1) || true
  [ -n "$window" ] || { echo "FAIL: $1: no window appeared"; cat "$WORK/program-$1.log"; exit 1; }
  sleep 2
}
close_window() {
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  timeout 20 tail --pid="$pid" -f /dev/null || { echo "FAIL: $1: the window did not close"; kill "$pid"; status=1; }
}
size_of() { xwininfo -id "$window" | sed -n 's/ *Width: *//p; s/ *Height: *//p' | paste -sd x; }
maximised() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }

start_window first
first=$(size_of)
echo "first run: ${first}"
[ "$first" = 640x640 ] || { echo "FAIL: the first run opens at ${first}, not the usual 640x640"; status=1; }
xdotool windowsize --sync "$window" 900 700 || true
sleep 1
close_window first
start_window second
second=$(size_of)
echo "second run: ${second}"
[ "$second" = 900x700 ] || { echo "FAIL: the second run opens at ${second}, not the 900x700 the first left"; status=1; }
close_window second
# A run that ended maximised starts maximised; closed so, it keeps the size to come back to.
conf=$XDG_CONFIG_HOME/Tarvane/Tarvane.conf
grep -q '^maximised=false' "$conf" || { echo "FAIL: $conf does not say the window was not maximised:"; cat "$conf"; status=1; }
sed -i 's/^maximised=false/maximised=true/' "$conf"
start_window third
if maximised; then echo "third run: maximised"; else echo "FAIL: the third run does not open maximised"; status=1; fi
close_window third
grep -q '^maximised=true' "$conf" || { echo "FAIL: closed maximised, $conf does not say so"; status=1; }
grep -q '^size=@Size(900 700)' "$conf" || { echo "FAIL: closed maximised, the size to come back to is lost:"; cat "$conf"; status=1; }
exit $status
INSIDE

xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/inside.sh"
