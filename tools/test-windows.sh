#!/usr/bin/env bash
# Runs the Windows build under Wine against the virtual unit: the Win32 serial test cases, the
# native dialog driven in-process, then veltor-update.exe's flash and version commands end to
# end, on a COM port and through ser2net. The unit is the Linux veltor-sim on a pseudo-terminal,
# which the Wine prefix maps as a COM port or ser2net serves on 127.0.0.1. Windows are made on
# Wine's null display driver, so no X server is needed. Expects `make windows` and `make build`
# to have run (see `make test-windows`).
#
# Environment: VELTOR_SIM (default build/bin/veltor-sim), VELTOR_WINDOWS_BIN (default
# build-windows/bin).
set -euo pipefail
cd "$(dirname "$0")/.."

SIM=${VELTOR_SIM:-build/bin/veltor-sim}
WINDOWS_BIN=${VELTOR_WINDOWS_BIN:-build-windows/bin}
# Relative, so that the Windows programs can be given paths in it as they are.
WORK=build-windows/wine-test

export WINEPREFIX=$PWD/build-windows/wineprefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

say() { printf 'test-windows: %s\n' "$*"; }
fail() {
    say "FAILED: $*" >&2
    exit 1
}

# Wine's console output has CRLF line ends.
show() { tr -d '\r' <"$1"; }

# Runs a Windows program with its stdout in the file and its stderr in file.err: never into a
# pipe, as Wine's services inherit the pipe and its reader would wait for them.
run_wine() { # file, program, arguments...
    local out=$1
    shift
    local status=0
    wine "$@" >"$out" 2>"$out.err" || status=$?
    return "$status"
}

# Both outputs of a run_wine, for failure messages.
show_run() { # file
    show "$1"
    show "$1.err"
}

# The server must be gone before a unit closes its pseudo-terminal.
stop_wine() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
}

declare -A SIM_PID=()
declare -A SERVER_PID=()

# Starts a unit with the given options; its pseudo-terminal's path is left in UNIT_DEVICE.
launch_unit() { # name, veltor-sim options...
    local name=$1
    shift
    "$SIM" "$@" >"$WORK/$name.sim-out" 2>"$WORK/$name.sim-err" &
    SIM_PID[$name]=$!
    UNIT_DEVICE=""
    # Up to 20 s: on a machine still busy building, a fresh unit can take seconds to start. Its
    # output file may not exist yet either: the background job opens it when it gets to run.
    for _ in $(seq 400); do
        UNIT_DEVICE=$(head -n 1 "$WORK/$name.sim-out" 2>/dev/null || true)
        [ -n "$UNIT_DEVICE" ] && break
        sleep 0.05
    done
    [ -c "$UNIT_DEVICE" ] || fail "veltor-sim gave no device for $name: $(cat "$WORK/$name.sim-err")"
}

# Starts a unit with the given options and maps its pseudo-terminal as the port (com7, ...).
start_unit() { # port, veltor-sim options...
    local port=$1
    shift
    launch_unit "$port" "$@"
    ln -sfn "$UNIT_DEVICE" "$WINEPREFIX/dosdevices/$port"
}

# Whether something listens on 127.0.0.1:port (read from the kernel: a probing connection
# would take the server's one client place).
listening() { # port
    grep -q "^ *[0-9]*: 0100007F:$(printf '%04X' "$1") [0-9A-F:]* 0A " /proc/net/tcp
}

# The first port from 47217 on that nothing listens on: another run's servers (a second checkout
# testing at the same time) must not make this one fail.
free_port() {
    local port
    for port in $(seq 47217 47416); do
        listening "$port" || {
            echo "$port"
            return 0
        }
    done
    fail "no free port between 47217 and 47416 on 127.0.0.1"
}

# Serves a unit's pseudo-terminal through ser2net on 127.0.0.1: as RFC 2217 with the accepter
# prefix 'telnet(rfc2217),', as raw TCP with an empty one.
start_serial_server() { # name, accepter prefix, tcp port, device
    local name=$1 prefix=$2 port=$3 device=$4
    listening "$port" && fail "127.0.0.1:$port is taken"
    printf '%s\n' "%YAML 1.1" "---" "connection: &unit" \
        "    accepter: ${prefix}tcp,127.0.0.1,$port" \
        "    connector: serialdev,$device,115200n81,local" >"$WORK/$name.yaml"
    ser2net -n -c "$WORK/$name.yaml" -P "$PWD/$WORK/$name.pid" >"$WORK/$name.ser2net-log" 2>&1 &
    SERVER_PID[$name]=$!
    for _ in $(seq 100); do
        listening "$port" && return 0
        sleep 0.05
    done
    fail "ser2net does not listen on $port: $(cat "$WORK/$name.ser2net-log")"
}

stop_serial_server() { # name
    kill -KILL "${SERVER_PID[$1]}"
    wait "${SERVER_PID[$1]}" 2>/dev/null || true
    unset "SERVER_PID[$1]"
}

# Ends a unit; fails when it saw a protocol error.
stop_unit() { # port
    local port=$1 status=0
    kill -TERM "${SIM_PID[$port]}"
    wait "${SIM_PID[$port]}" || status=$?
    unset "SIM_PID[$port]"
    rm -f "$WINEPREFIX/dosdevices/$port"
    [ "$status" -eq 0 ] || fail "the unit on $port: $(cat "$WORK/$port.sim-err")"
}

cleanup() {
    stop_wine
    local pid
    for pid in "${SERVER_PID[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    for pid in "${SIM_PID[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    wait || true
}
trap cleanup EXIT

# Every byte value 0..255 in turn (line-control characters included), as many times as asked.
byte_pattern() { # rounds
    local octal
    octal=$(printf '\\%03o' $(seq 0 255))
    for _ in $(seq "$1"); do printf '%b' "$octal"; done
}

# The status lines of a flash that the unit accepts, for an image of the given number of blocks.
expected_flash_output() { # blocks
    printf '%s\n' "opening firmware file..." "trying to open programm session..." "Session is Open!"
    local block
    for block in $(seq "$1"); do
        printf '%d%% completed. Upload frame No. %d\n' $((block * 100 / $1)) "$block"
    done
    printf '%s\n' "Firware Update sucessfull - rebooting... please wait!" \
        "Firware Update complete! Please unplug unit now."
}

# --- the native dialog's view -------------------------------------------------------------------
# Wine draws "MS Shell Dlg" in its own Tahoma, which comes with fonts-wine; without it the dialog
# is drawn in a stand-in face of other metrics.
install_dialog_fonts() {
    ./tools/install-packages.sh fonts-wine
}

# The screen's resolution as Wine reads it from the registry when its server starts.
set_screen_dpi() { # dots per inch
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
        >"$WORK/dpi.log" 2>&1 || fail "LogPixels $1: $(show "$WORK/dpi.log")"
    stop_wine
}

# The dialog's cases that need no unit, at 200 %: the window, history unfolded, fits the work
# area; labels, the outcome's bold text and the about box are whole and in place.
dialog_at_200_percent() {
    say "dialog at 200 % (LogPixels 192): it fits the work area, its texts are whole"
    set_screen_dpi 192
    local status=0
    VELTOR_TEST_DPI=192 run_wine "$WORK/dialog-200.log" "$WINDOWS_BIN/updater_dialog_tests.exe" \
        --gtest_filter='UpdaterDialogTest.OpensCentred*:UpdaterDialogTest.ButtonsCarry*:UpdaterDialogTest.AFailedSession*:UpdaterDialogTest.TheSystemMenu*' ||
        status=$?
    show "$WORK/dialog-200.log" | grep -E '^\[ +(OK|FAILED|SKIPPED) +\]' || true
    set_screen_dpi 96
    [ "$status" -eq 0 ] || fail "updater_dialog_tests.exe at 200 %: $(show_run "$WORK/dialog-200.log")"
}

[ -x "$SIM" ] || fail "$SIM is missing: run make build first"
for exe in windows_serial_tests link_tests updater_dialog_tests veltor-update veltor-updater; do
    [ -f "$WINDOWS_BIN/$exe.exe" ] || fail "$WINDOWS_BIN/$exe.exe is missing: run make windows first"
done

./tools/install-packages.sh wine64 wine ser2net
install_dialog_fonts

say "fresh Wine prefix in $WINEPREFIX"
stop_wine
rm -rf "$WINEPREFIX" "$WORK"
mkdir -p "$WORK"
wineboot -i >"$WORK/wineboot.log" 2>&1 || fail "wineboot: $(show "$WORK/wineboot.log")"
# The dialogs need a display driver; the null driver draws nowhere. It takes effect when the
# server starts again.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >"$WORK/driver.log" 2>&1 ||
    fail "display driver: $(show "$WORK/driver.log")"
stop_wine

say "core tests"
run_wine "$WORK/link_tests.log" "$WINDOWS_BIN/link_tests.exe" ||
    fail "link_tests.exe: $(show_run "$WORK/link_tests.log")"
show "$WORK/link_tests.log" | grep -E '^\[  (PASSED|SKIPPED) ' || true

say "serial cases: COM7 answers normally, COM8 answers the open-session request short"
start_unit com7
start_unit com8 --open-answer-length 3
status=0
VELTOR_TEST_PORT=COM7 VELTOR_TEST_SHORT_ANSWER_PORT=COM8 \
    run_wine "$WORK/windows_serial_tests.log" "$WINDOWS_BIN/windows_serial_tests.exe" || status=$?
show "$WORK/windows_serial_tests.log" | grep -E '^\[ +(OK|FAILED|SKIPPED) +\]|Skipped|^port busy' || true
[ "$status" -eq 0 ] || fail "windows_serial_tests.exe: $(show_run "$WORK/windows_serial_tests.log")"
stop_wine
stop_unit com7
stop_unit com8

# 32 whole blocks and 13 bytes that are not sent.
blocks=32
image=$WORK/image.bin
byte_pattern 5 >"$WORK/pattern.bin"
head -c $((blocks * 32 + 13)) "$WORK/pattern.bin" >"$image"

say "dialog: the native dialog on COM7 (update) and COM8 (stopped, closed, flooded by a fast unit)"
start_unit com7 --save "$WORK/dialog-received.bin"
start_unit com8
started=$SECONDS
status=0
VELTOR_TEST_PORT=COM7 VELTOR_TEST_SPARE_PORT=COM8 VELTOR_TEST_IMAGE=$image \
    run_wine "$WORK/updater_dialog_tests.log" "$WINDOWS_BIN/updater_dialog_tests.exe" || status=$?
show "$WORK/updater_dialog_tests.log" | grep -E '^\[ +(OK|FAILED|SKIPPED) +\]' || true
[ "$status" -eq 0 ] || fail "updater_dialog_tests.exe: $(show_run "$WORK/updater_dialog_tests.log")"
stop_wine
stop_unit com7
stop_unit com8
head -c $((blocks * 32)) "$image" | cmp - "$WORK/dialog-received.bin" ||
    fail "the unit did not receive the dialog's image intact"
say "dialog ok in $((SECONDS - started)) s: $blocks blocks received intact"
dialog_at_200_percent

say "flash: veltor-update.exe flash --port COM7 ($blocks blocks and 13 trailing bytes)"
start_unit com7 --save "$WORK/received.bin"
started=$SECONDS
status=0
run_wine "$WORK/flash.log" "$WINDOWS_BIN/veltor-update.exe" flash --port COM7 "$image" || status=$?
stop_wine
stop_unit com7
[ "$status" -eq 0 ] || fail "flash exited with $status: $(show_run "$WORK/flash.log")"
show "$WORK/flash.log" >"$WORK/flash.txt"
expected_flash_output "$blocks" >"$WORK/flash.expected"
diff -u "$WORK/flash.expected" "$WORK/flash.txt" || fail "flash printed other status lines"
head -c $((blocks * 32)) "$image" | cmp - "$WORK/received.bin" ||
    fail "the unit did not receive the whole blocks of the image intact"
say "flash ok in $((SECONDS - started)) s: $blocks blocks received intact"

say "version: veltor-update.exe version --port COM7"
start_unit com7 --unit-version 10.20.30.4.5.6.7.8.9
status=0
run_wine "$WORK/version.log" "$WINDOWS_BIN/veltor-update.exe" version --port COM7 || status=$?
stop_wine
stop_unit com7
[ "$status" -eq 0 ] || fail "version exited with $status: $(show_run "$WORK/version.log")"
show "$WORK/version.log" >"$WORK/version.txt"
for line in $'SW:\t4.5.6' $'MSGCat:\t10.20.30' $'OS:\t07.08.09'; do
    grep -qFx "$line" "$WORK/version.txt" || fail "version output lacks '$line': $(cat "$WORK/version.txt")"
done
say "version ok"

say "remote ports: flash through rfc2217:// and version through socket:// (ser2net on 127.0.0.1)"
launch_unit rfc2217-unit --save "$WORK/received-rfc2217.bin"
rfc2217_port=$(free_port)
start_serial_server rfc2217-unit 'telnet(rfc2217),' "$rfc2217_port" "$UNIT_DEVICE"
status=0
run_wine "$WORK/flash-rfc2217.log" "$WINDOWS_BIN/veltor-update.exe" flash \
    --port "rfc2217://127.0.0.1:$rfc2217_port" "$image" || status=$?
stop_wine
stop_serial_server rfc2217-unit
stop_unit rfc2217-unit
[ "$status" -eq 0 ] || fail "flash via rfc2217 exited with $status: $(show_run "$WORK/flash-rfc2217.log")"
show "$WORK/flash-rfc2217.log" | diff -u "$WORK/flash.expected" - ||
    fail "flash via rfc2217 printed other status lines"
head -c $((blocks * 32)) "$image" | cmp - "$WORK/received-rfc2217.bin" ||
    fail "the unit behind rfc2217 did not receive the whole blocks of the image intact"

launch_unit socket-unit
socket_port=$(free_port)
start_serial_server socket-unit '' "$socket_port" "$UNIT_DEVICE"
status=0
run_wine "$WORK/version-socket.log" "$WINDOWS_BIN/veltor-update.exe" version \
    --port "socket://127.0.0.1:$socket_port" || status=$?
stop_wine
stop_serial_server socket-unit
stop_unit socket-unit
[ "$status" -eq 0 ] || fail "version via socket exited with $status: $(show_run "$WORK/version-socket.log")"
show "$WORK/version-socket.log" | grep -qFx $'SW:\t4.5.6' ||
    fail "version via socket: $(show "$WORK/version-socket.log")"

refused_port=$(free_port)
status=0
run_wine "$WORK/refused.log" "$WINDOWS_BIN/veltor-update.exe" flash \
    --port "rfc2217://127.0.0.1:$refused_port" "$image" || status=$?
stop_wine
[ "$status" -eq 3 ] || fail "a refused connection exited with $status: $(show_run "$WORK/refused.log")"
show "$WORK/refused.log.err" | grep -qF "connection refused" ||
    fail "a refused connection gave no reason: $(show_run "$WORK/refused.log")"
say "remote ports ok"

say "all Wine checks passed"
