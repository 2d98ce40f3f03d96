#!/bin/bash
# Screenshots of the desktop program as a new user first sees it on a
# 1600 x 1000 screen under a window manager (openbox): the first window
# after a search against two local engines (and one that cannot be
# resolved), and the same window maximised.
#
#   tools/window_screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR defaults to ./build, OUT_DIR to docs/. Needs Xvfb, openbox,
# wmctrl, xdotool, ImageMagick and python3. Everything runs in a program directory
# of its own (ORVINE_HOME); nothing of the user's settings is read.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$root/docs}
orvine=$build/bin/orvine
cli=$build/bin/orvine-cli
for tool in Xvfb openbox wmctrl xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "window_screenshots: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "${KEEP_WORK:-}" ] && echo "work: $work" || rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/home" "$work/xdg"
page() { # page FILE ENGINE HOST...
  local file=$1 engine=$2
  shift 2
  {
    echo "<html><head><title>$engine</title></head><body><ul>"
    local n=1
    for host in "$@"; do
      echo "<li><a href=\"https://www.$host/guides/apples/varieties-and-harvest-season-$n.html\">Apple varieties and their harvest season, part $n ($host)</a>"
      echo "Which apples ripen when, how to store them over the winter &amp; which ones make the best cider, entry $n.</li>"
      n=$((n + 1))
    done
    echo "</ul></body></html>"
  } >"$work/www/$file"
}
page alpha.html Alpha orchard.example fruit.example cider.example pie.example harvest.example \
  growers.example
page beta.html Beta applesauce.example crumble.example orchard.example tart.example \
  market.example

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/www" >"$work/http.log" 2>&1 &
pids+=($!)

cat >"$work/engines.txt" <<EOF
[Alpha]
URL=http://127.0.0.1:$port/
ACTION=http://127.0.0.1:$port/alpha.html?q=__QUERY__
FORMAT=<li><a href="__URL__">__TITLE__</a>__PREVIEW__</li>

[Beta]
URL=http://127.0.0.1:$port/
ACTION=http://127.0.0.1:$port/beta.html?q=__QUERY__
FORMAT=<li><a href="__URL__">__TITLE__</a>__PREVIEW__</li>

[Gamma]
URL=http://gamma.invalid/
ACTION=http://gamma.invalid/search?q=__QUERY__
FORMAT=<li><a href="__URL__">__TITLE__</a>__PREVIEW__</li>
EOF

export ORVINE_HOME=$work/home ORVINE_INSTANCE_NAME=orvine-screenshots-$$
"$cli" catalogue build "$work/engines.txt" "$ORVINE_HOME/orvine-engines.dat" 1 2>/dev/null
for f in "$build"/bin/libadvert* "$build"/bin/ad468x60* "$build"/bin/help; do
  [ -e "$f" ] && ln -s "$f" "$ORVINE_HOME/"
done
export XDG_DATA_HOME=$work/xdg XDG_DATA_DIRS=$work/xdg XDG_CONFIG_HOME=$work/xdg

display=99
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=:$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
XDG_DATA_DIRS=/usr/local/share:/usr/share XDG_DATA_HOME=$work/obdata XDG_CONFIG_HOME=$work/obconfig \
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1
unset QT_QPA_PLATFORM

"$orvine" >"$work/orvine.log" 2>&1 &
pids+=($!)
window=$(xdotool search --sync --onlyvisible --name '^Orvine' | head -1)
sleep 1.5
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool type --delay 40 "apple harvest"
xdotool key Return
for _ in $(seq 100); do
  [ "$(grep -c 'GET /' "$work/http.log" || true)" -ge 2 ] && break
  sleep 0.1
done
sleep 2.5
xdotool mousemove 1590 990
mkdir -p "$out"
import -window root "$out/first-window-1600x1000.png"
echo "screenshot: $out/first-window-1600x1000.png ($(xdotool getwindowgeometry "$window" | tr '\n' ' '))"
# Maximised, as the title bar's button does it.
wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
sleep 1.5
import -window root "$out/maximised-1600x1000.png"
echo "screenshot: $out/maximised-1600x1000.png"
