#!/usr/bin/env bash
# Installs the Debian package into a fresh, minimal Debian 12 root with
# apt-get, as on a machine that has nothing else, then starts the main window
# from that root on an Xvfb screen and takes its screenshot.
#   scripts/debian12-check.sh [PACKAGE.deb] [SCREENSHOT.png]
# Needs root (debootstrap, chroot). The downloaded base system is kept in
# ~/.cache/velmaro/debian12-minbase.tgz; the root itself is new every time.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "${1:-$(ls build/velmaro_*.deb | head -n 1)}")
screenshot=$(realpath -m "${2:-build/debian12-window.png}")
scripts/deps.sh debootstrap xvfb x11-utils imagemagick
mirror=http://deb.debian.org/debian

stage() { printf '== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

cache=${XDG_CACHE_HOME:-$HOME/.cache}/velmaro
base=$cache/debian12-minbase.tgz
if [ ! -f "$base" ]; then
  stage "Downloading the base system"
  mkdir -p "$cache"
  debootstrap --variant=minbase --make-tarball="$base.part" bookworm "$(mktemp -d)" "$mirror" >/dev/null
  mv "$base.part" "$base"
fi

scratch=$(mktemp -d /tmp/velmaro-debian12.XXXXXX)
root=$scratch/root
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  for mounted in "$root/tmp/.X11-unix" "$root/proc"; do
    mountpoint -q "$mounted" && umount "$mounted"
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

stage "Debian 12 root"
debootstrap --variant=minbase --unpack-tarball="$base" bookworm "$root" "$mirror" >/dev/null
mount -t proc proc "$root/proc"
inside() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

stage "apt-get install $(basename "$deb")"
cp "$deb" "$root/tmp/"
inside apt-get update -qq
inside env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "/tmp/$(basename "$deb")" \
  >"$scratch/apt.log" || fail "apt-get install: $(tail -n 20 "$scratch/apt.log")"
grep '^[0-9]* upgraded' "$scratch/apt.log"
inside velmaro --version
inside velmaro-cli --version
font=$(inside fc-match -f '%{file}' "DejaVu Sans Condensed")
echo "DejaVu Sans Condensed: $font"
[[ $font == *DejaVuSansCondensed.ttf ]] || fail "the layout's font is not installed"

stage "Main window on Xvfb"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
display=:$(cat "$scratch/display")
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
inside env DISPLAY="$display" velmaro >"$scratch/velmaro.log" 2>&1 &
pids+=($!)
window=""
for _ in $(seq 60); do
  window=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null | awk '/"Velmaro  mini"/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || fail "no main window within 30 s: $(cat "$scratch/velmaro.log")"
sleep 2 # the first paint
mkdir -p "$(dirname "$screenshot")"
import -display "$display" -window "$window" "$screenshot"
echo "screenshot: $screenshot"
stage "The package works in a clean Debian 12 root"
