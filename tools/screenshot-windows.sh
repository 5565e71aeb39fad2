#!/usr/bin/env bash
# Renders the native dialog under Wine in the middle of a real update into a PNG for the README:
# a paced virtual unit on a pseudo-terminal mapped as COM3, an image of 3000 blocks, the dialog
# driven by veltor-screenshot-session.exe, and the picture taken from an X server in memory
# (Xvfb, 1280x800) while blocks flow. Expects `make windows` and `make build` to have run (see
# `make screenshot-windows`).
#
# Usage: tools/screenshot-windows.sh [OUTPUT.png]   (default docs/updater-dialog-windows.png)
set -euo pipefail
cd "$(dirname "$0")/.."

OUTPUT=${1:-docs/updater-dialog-windows.png}
SIM=${VELTOR_SIM:-build/bin/veltor-sim}
WINDOWS_BIN=${VELTOR_WINDOWS_BIN:-build-windows/bin}
WORK=build-windows/screenshot
BLOCKS=3000

export WINEPREFIX=$PWD/build-windows/wineprefix-screenshot
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine takes its code pages from the locale: the same UTF-8 one on every run, whatever the
# caller's (under the C locale it refuses file names outside ASCII).
export LC_ALL=C.UTF-8

say() { printf 'screenshot-windows: %s\n' "$*"; }
fail() {
    say "FAILED: $*" >&2
    exit 1
}

[ -x "$SIM" ] || fail "$SIM is missing: run make build first"
[ -f "$WINDOWS_BIN/veltor-screenshot-session.exe" ] ||
    fail "$WINDOWS_BIN/veltor-screenshot-session.exe is missing: run make windows first"
./tools/install-packages.sh wine64 wine fonts-wine xvfb imagemagick

XVFB_PID=""
SIM_PID=""
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -z "$SIM_PID" ] || kill -TERM "$SIM_PID" 2>/dev/null || true
    [ -z "$XVFB_PID" ] || kill -TERM "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

rm -rf "$WORK"
mkdir -p "$WORK" "$(dirname "$OUTPUT")"

# The first display number from 90 on that no X server holds.
display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=":$display"
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.05
done
[ -e "/tmp/.X11-unix/X$display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"

say "Wine prefix in $WINEPREFIX"
if [ ! -d "$WINEPREFIX" ]; then
    wineboot -i >"$WORK/wineboot.log" 2>&1 || fail "wineboot: $(cat "$WORK/wineboot.log")"
fi
# Debian's Wine does not look for fonts where fonts-wine puts them: copied into the prefix's
# Fonts folder, they draw the dialog in Tahoma, as on Windows, rather than in a stand-in face.
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/" ||
    fail "fonts-wine's fonts could not be copied into the prefix"
# No window manager runs: Wine draws the windows' captions and frames itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >"$WORK/reg.log" 2>&1 ||
    fail "X11 driver settings: $(cat "$WORK/reg.log")"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >>"$WORK/reg.log" 2>&1 ||
    fail "LogPixels: $(cat "$WORK/reg.log")"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

"$SIM" --pace >"$WORK/sim-out" 2>"$WORK/sim-err" &
SIM_PID=$!
device=""
for _ in $(seq 200); do
    device=$(head -n 1 "$WORK/sim-out" 2>/dev/null || true)
    [ -n "$device" ] && break
    sleep 0.05
done
[ -c "$device" ] || fail "veltor-sim gave no device: $(cat "$WORK/sim-err")"
ln -sfn "$device" "$WINEPREFIX/dosdevices/com3"

# A firmware image of whole blocks and a few bytes more, with a name a release would carry, in a
# folder of the Windows drive, so that the picture shows a Windows path.
mkdir -p "$WINEPREFIX/drive_c/Firmware"
head -c $((BLOCKS * 32 + 4)) /dev/zero | tr '\0' '\132' >"$WINEPREFIX/drive_c/Firmware/veltor-fw-2.4.1.bin"
image='C:\Firmware\veltor-fw-2.4.1.bin'

say "a paced update of $BLOCKS blocks on COM3; the picture is taken at 40 %"
wine "$WINDOWS_BIN/veltor-screenshot-session.exe" COM3 "$image" "$WORK/place.txt" 40 \
    >"$WORK/session.log" 2>&1 &
session=$!
for _ in $(seq 1200); do
    [ -s "$WORK/place.txt" ] && break
    kill -0 "$session" 2>/dev/null || break
    sleep 0.05
done
[ -s "$WORK/place.txt" ] || fail "the dialog did not reach 40 %: $(cat "$WORK/session.log")"
read -r left top width height <"$WORK/place.txt"
# A repaint may still be on its way when the place is written.
sleep 0.3
import -window root -crop "${width}x${height}+${left}+${top}" +repage "$OUTPUT"
status=0
wait "$session" || status=$?
[ "$status" -eq 0 ] || fail "the session did not end well: $(cat "$WORK/session.log")"
say "wrote $OUTPUT (${width}x${height})"
