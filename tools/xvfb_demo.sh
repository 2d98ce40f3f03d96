#!/bin/bash
# Runs the desktop program under a virtual X server against two local engine
# servers and one engine whose host cannot be resolved, drives a search the
# way a person would (type the query, Enter, wait, double-click a hit) with
# xdotool, and takes a screenshot: the engine panel tells how each engine
# fared.
#
#   tools/xvfb_demo.sh [BUILD_DIR] [SCREENSHOT]
#
# BUILD_DIR defaults to ./build (it holds bin/orvine and bin/orvine-cli),
# SCREENSHOT to docs/search-demo.png. Needs Xvfb, xdotool, ImageMagick and
# python3. The program runs in a program directory of its own (ORVINE_HOME),
# so nothing of the user's settings is read or written; the web browser is a
# small script that only records the address it was given.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shot=${2:-$root/docs/search-demo.png}
build=$(cd "$build" && pwd)
orvine=$build/bin/orvine
cli=$build/bin/orvine-cli
for tool in Xvfb xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "xvfb_demo: $tool is missing" >&2; exit 1; }
done
[ -x "$orvine" ] && [ -x "$cli" ] || { echo "xvfb_demo: build $build first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# --- two engines: static result pages served by python's http.server --------
mkdir -p "$work/www" "$work/home" "$work/xdg"
page() {  # page FILE ENGINE HOST...
  local file=$1 engine=$2
  shift 2
  {
    echo "<html><head><title>$engine</title></head><body><ul>"
    local n=1
    for host in "$@"; do
      echo "<li><a href=\"http://$host/apple/$n.html\">$host: apples, page $n</a>"
      echo "All about apples from $host &amp; friends, entry $n.</li>"
      n=$((n + 1))
    done
    echo "</ul></body></html>"
  } >"$work/www/$file"
}
page alpha.html Alpha orchard.example fruit.example cider.example pie.example
page beta.html Beta applesauce.example crumble.example orchard.example tart.example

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

export ORVINE_HOME=$work/home
"$cli" catalogue build "$work/engines.txt" "$ORVINE_HOME/orvine-engines.dat" 1 2>/dev/null
# The advertising module, its pictures and the help pages, as installed.
for f in "$build"/bin/libadvert* "$build"/bin/ad468x60* "$build"/bin/help; do
  [ -e "$f" ] && ln -s "$f" "$ORVINE_HOME/"
done

# The "browser": records its arguments.
cat >"$work/browser" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$work/viewed.txt"
EOF
chmod +x "$work/browser"
export BROWSER=$work/browser
export XDG_DATA_HOME=$work/xdg XDG_DATA_DIRS=$work/xdg XDG_CONFIG_HOME=$work/xdg

# --- the X server -------------------------------------------------------------
display=99
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=:$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
unset QT_QPA_PLATFORM

"$orvine" >"$work/orvine.log" 2>&1 &
pids+=($!)

window=$(xdotool search --sync --onlyvisible --name '^Orvine' | head -1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"  # X Y WIDTH HEIGHT
# No window manager: the keyboard goes where the window says.
xdotool mousemove $((X + WIDTH / 2)) $((Y + 120))
xdotool windowfocus --sync "$window"

# Type the query into the focused query box and press Enter.
xdotool type --delay 60 "apple"
xdotool key Return
# Wait until both engines were asked, then for the hits to settle.
for _ in $(seq 100); do
  [ "$(grep -c 'GET /' "$work/http.log" || true)" -ge 2 ] && break
  sleep 0.1
done
sleep 2

# Double-click the second hit: below the menu bar, the tool bar (33), the
# search box (180) and the column header, rows of 18 pixels.
row_y=$((Y + 21 + 33 + 180 + 17 + 1 * 18 + 9))
xdotool mousemove $((X + 120)) "$row_y" click --repeat 2 --delay 80 1
for _ in $(seq 50); do [ -s "$work/viewed.txt" ] && break; sleep 0.1; done
# Show the description (Options > Show Description): a pane docked below
# the list that follows the focused hit.
xdotool key alt+o
sleep 0.3
xdotool key e
sleep 0.8
# Put the pointer where it hides nothing.
xdotool mousemove 1020 760

mkdir -p "$(dirname "$shot")"
import -window root "$shot"
echo "screenshot: $shot"
if [ -s "$work/viewed.txt" ]; then
  echo "opened in the browser: $(cat "$work/viewed.txt")"
else
  echo "xvfb_demo: the double click opened nothing" >&2
  cat "$work/orvine.log" >&2
  exit 1
fi
