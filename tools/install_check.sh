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
#    and the desktop program on the offscreen platform, started and closed
#    by SIGTERM as a session ending does. Afterwards the preferences, the
#    window's settings, the updated catalogue, the stored pages and the
#    project are in the user's folders, and the installed tree is unchanged.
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
cleanup() {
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

  local changed
  changed=$(find "$tree" -newer "$stamp" | head)
  [ -z "$changed" ] || fail "$name: the installation was written to: $changed"
  echo "install check ($name): $hits hits replayed; the user's files:"
  (cd "$home" && find . -type f ! -path './run/*' | sort | sed 's/^/    /')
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
lintian --fail-on error --no-tag-display-limit "$deb" || fail "lintian reports errors on $deb"
dpkg-deb -I "$deb" | sed -n 's/^ *\(Depends\|Version\|Installed-Size\):/  &/p'
debroot=$work/deb
dpkg-deb -x "$deb" "$debroot"
check_tree deb "$debroot" /usr
echo "install check: passed"
