#!/usr/bin/env bash
# Installs a build the way a user would and uses it as an ordinary user:
#
#   tools/install_check.sh [BUILD_DIR]
#
# 1. `cmake --install` with DESTDIR into a temporary prefix; the desktop
#    entry and the AppStream metainfo are validated.
# 2. The Debian package (`cpack -G DEB`) is built, checked with lintian and
#    unpacked into a second temporary tree.
# 3. In each tree, as an unprivileged user (nobody when run as root) with a
#    fresh, empty home: orvine-cli --version, a replayed search that saves a
#    project, an engine update from a local HTTPS server, orvine --version,
#    the desktop program on the offscreen platform, started and closed by
#    SIGTERM as a session ending does, and (when Xvfb and xdotool are there)
#    the window under a virtual X server, started by the menu entry's Exec
#    line: a replayed search typed in, Ctrl+S, Preferences OK, Ctrl+Q.
#    Afterwards the preferences, the window's settings, the updated
#    catalogue, the stored pages and the projects are in the user's folders,
#    and the installed tree is unchanged.
#
# Needs the packages of tools/debian-packages.txt (desktop-file-utils,
# appstream, lintian, dpkg-dev, openssl).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
jobs=${ORVINE_JOBS:-4}

fail() {
  echo "install check: $*" >&2
  exit 1
}

cmake --build "$build" -j "$jobs" >/dev/null
work=$(mktemp -d)
server_pid=
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# Everyone may look in (the user below is not the one who made it).
chmod 755 "$work"

# The user the installed program runs as: never root, whose permissions
# would hide a write into the installation.
if [ "$(id -u)" -eq 0 ]; then
  user=nobody
  group=$(id -gn nobody)
  runner=(setpriv --reuid="$user" --regid="$group" --clear-groups)
else
  user=$(id -un)
  group=$(id -gn)
  runner=()
fi
as_user() { "${runner[@]}" "$@"; }

# ---- a local update server: HTTPS on the loopback with a throwaway CA -----
www=$work/www
mkdir -p "$www"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
chmod 644 "$work/cert.pem"
update_version=900
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$build/bin/orvine-cli" catalogue build "$root/data/engines.txt" "$www/engines-new.dat" \
  "$update_version"
# The update takes a catalogue only with a signature by the key the build
# trusts; a development build trusts the development key.
"$build/bin/orvine-cli" catalogue sign "$root/tools/dev-catalogue-key.pem" "$www/engines-new.dat" >/dev/null
printf 'VERSION=%s\nURL=https://127.0.0.1:%s/engines-new.dat\n' "$update_version" "$port" \
  >"$work/update.txt"
"$build/bin/orvine-cli" update-info build "$work/update.txt" "$www/update.dat"
(cd "$www" && exec openssl s_server -quiet -WWW -accept "127.0.0.1:$port" \
  -cert "$work/cert.pem" -key "$work/key.pem" >/dev/null 2>&1) &
server_pid=$!
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

# check_tree NAME ROOT PREFIX: the programs installed under ROOT$PREFIX.
check_tree() {
  local name=$1 tree=$2 prefix=$3
  local inst=$tree$prefix
  local home=$work/home-$name
  local stamp=$work/stamp-$name
  echo "install check ($name): $inst as $user"
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  # The stored pages a replayed search reads: in the user's data folder.
  mkdir -p "$home/.local/share/orvine/search"
  cp "$root"/tests/data/definitions/*1.htm "$home/.local/share/orvine/search/"
  chown -R "$user:$group" "$home"
  touch "$stamp"
  sleep 1 # file times of later writes differ from the stamp's

  local env_args=(env -i "HOME=$home" "PATH=/usr/bin:/bin" "LANG=C.UTF-8"
    "XDG_RUNTIME_DIR=$home/run" "SSL_CERT_FILE=$work/cert.pem")
  local cli=$inst/bin/orvine-cli
  local out
  out=$(as_user "${env_args[@]}" "$cli" --version) || fail "$name: orvine-cli --version failed"
  grep -q "^orvine-cli " <<<"$out" || fail "$name: orvine-cli --version: $out"
  grep -q "engine catalogue version [0-9]* ($inst/share/orvine/orvine-engines.dat)" <<<"$out" ||
    fail "$name: the shipped catalogue is not the one in use: $out"

  out=$(as_user "${env_args[@]}" "$cli" search --replay --save "$home/check.orv" test \
    2>"$work/search-$name.err") || fail "$name: the replayed search failed: $(cat "$work/search-$name.err")"
  local hits
  hits=$(grep -c . <<<"$out" || true)
  ((hits > 0)) || fail "$name: the replayed search found no hit"
  as_user "${env_args[@]}" "$cli" project show "$home/check.orv" >/dev/null ||
    fail "$name: the saved project does not read back"

  as_user "${env_args[@]}" "$cli" update --from "https://127.0.0.1:$port/update.dat" \
    >/dev/null 2>"$work/update-$name.err" ||
    fail "$name: the engine update failed: $(cat "$work/update-$name.err")"
  out=$(as_user "${env_args[@]}" "$cli" --version)
  grep -q "engine catalogue version $update_version ($home/.local/share/orvine/orvine-engines.dat)" \
    <<<"$out" || fail "$name: the updated catalogue is not the one in use: $out"

  if [ -x "$inst/bin/orvine" ]; then
    out=$(as_user "${env_args[@]}" "$inst/bin/orvine" --version)
    grep -q "engine catalogue version $update_version" <<<"$out" ||
      fail "$name: orvine --version: $out"
    # The desktop program: starts, stays up, and on SIGTERM closes its
    # window and writes the preferences and the window's settings.
    # Started without a shell function around it: $! is the program itself.
    "${runner[@]}" "${env_args[@]}" QT_QPA_PLATFORM=offscreen "$inst/bin/orvine" \
      >"$work/gui-$name.log" 2>&1 &
    local gui=$!
    # Up once its window is shown: that is when it starts catching SIGTERM
    # (bit 15 of the caught-signal mask).
    local up=
    for _ in $(seq 200); do
      kill -0 "$gui" 2>/dev/null || fail "$name: orvine ended at start: $(cat "$work/gui-$name.log")"
      local caught
      caught=$(sed -n 's/^SigCgt:\s*//p' "/proc/$gui/status" 2>/dev/null || true)
      if [ -n "$caught" ] && (((16#$caught >> 14) & 1)); then
        up=1
        break
      fi
      sleep 0.1
    done
    [ -n "$up" ] || fail "$name: orvine did not show its window within 20 s"
    sleep 1 # its first activation (the last project, the about box) has run
    kill -TERM "$gui"
    local rc=0
    wait "$gui" || rc=$?
    ((rc == 0)) || fail "$name: orvine ended with $rc: $(cat "$work/gui-$name.log")"
    for f in .config/orvine/orvine.prefs .config/orvine/orvine-window.ini; do
      [ -s "$home/$f" ] || fail "$name: orvine did not write ~/$f"
    done
  fi

  if [ -x "$inst/bin/orvine" ] && [ -n "$display" ]; then
    gui_session "$name" "$inst" "$home" "${env_args[@]}"
  fi

  local changed
  changed=$(find "$tree" -newer "$stamp" | head)
  [ -z "$changed" ] || fail "$name: the installation was written to: $changed"
  echo "install check ($name): $hits hits replayed; the user's files:"
  (cd "$home" && find . -type f ! -path './run/*' | sort | sed 's/^/    /')
}

# ---- the desktop program as a person uses it --------------------------------
# Under a virtual X server (no window manager), started by the Exec line of
# the installed menu entry with --replay: type a query, Enter, Ctrl+S (the
# project goes to ~/Documents/Orvine/ under the query's name), Ctrl+, and
# Enter (Preferences, OK: written at once), Ctrl+Q.
display=
xvfb_pid=
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  display=97
  while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  # -ac: the user below may connect; nothing else listens (no TCP).
  Xvfb ":$display" -ac -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do DISPLAY=:$display xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
fi

wait_for_file() { # wait_for_file PATH SECONDS
  local i
  for i in $(seq $(($2 * 10))); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

gui_session() { # gui_session NAME INST HOME ENV...
  local name=$1 inst=$2 home=$3
  shift 3
  local entry exec_line
  entry=$(ls "$inst"/share/applications/*.desktop)
  exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -1)
  read -r -a words <<<"${exec_line//%f/}"
  # The menu starts the program found in PATH: the installed one.
  "${runner[@]}" "$@" "PATH=$inst/bin:/usr/bin:/bin" "DISPLAY=:$display" "${words[@]}" --replay \
    >"$work/gui-x-$name.log" 2>&1 &
  local gui=$!
  export DISPLAY=:$display
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Orvine' | head -1) ||
    fail "$name: no window from the menu entry's command: $(cat "$work/gui-x-$name.log")"
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 120))
  xdotool windowfocus --sync "$window"
  xdotool type --delay 40 "replay"
  xdotool key Return
  sleep 2
  xdotool key ctrl+s
  wait_for_file "$home/Documents/Orvine/replay.orv" 10 ||
    fail "$name: Ctrl+S did not save ~/Documents/Orvine/replay.orv"
  rm -f "$home/.config/orvine/orvine.prefs"
  xdotool key ctrl+comma
  local dialog
  dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '^Preferences$' | head -1) ||
    fail "$name: Ctrl+, opened no Preferences"
  xdotool windowfocus --sync "$dialog"
  xdotool key Return
  wait_for_file "$home/.config/orvine/orvine.prefs" 10 ||
    fail "$name: OK in Preferences wrote no preferences"
  xdotool windowfocus --sync "$window"
  xdotool key ctrl+q
  local rc=0 i
  for i in $(seq 100); do kill -0 "$gui" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$gui" 2>/dev/null && fail "$name: Ctrl+Q did not end the program"
  wait "$gui" || rc=$?
  ((rc == 0)) || fail "$name: the program ended with $rc"
  local hits
  hits=$("${runner[@]}" "$@" "$inst/bin/orvine-cli" project show "$home/Documents/Orvine/replay.orv" |
    grep -c "$(printf '\t')" || true)
  ((hits > 0)) || fail "$name: the project saved from the window holds no hit"
  echo "install check ($name): the window found, saved and kept $hits hits"
}

# ---- 1. cmake --install into a temporary prefix ---------------------------
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /opt/orvine-check >/dev/null
desktop-file-validate "$stage"/opt/orvine-check/share/applications/*.desktop ||
  fail "the desktop entry does not validate"
appstreamcli validate --no-net "$stage"/opt/orvine-check/share/metainfo/*.metainfo.xml >/dev/null ||
  fail "the AppStream metainfo does not validate"
check_tree install "$stage" /opt/orvine-check

# ---- 2. the Debian package -------------------------------------------------
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack -G DEB failed"
deb=$(ls -t "$build"/orvine_*.deb | head -1)
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors on $deb"
dpkg-deb -I "$deb" | sed -n 's/^ *\(Depends\|Version\|Installed-Size\):/  &/p'
debroot=$work/deb
dpkg-deb -x "$deb" "$debroot"
check_tree deb "$debroot" /usr
echo "install check: passed"
