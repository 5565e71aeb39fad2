#!/usr/bin/env bash
# Runs the Windows build under Wine against the virtual unit: the Win32 serial test cases, the
# native dialog driven in-process, then veltor-update.exe's flash and version commands end to
# end, on a COM port and through ser2net. The unit is the Linux veltor-sim on a pseudo-terminal,
# which the Wine prefix maps as a COM port or ser2net serves on 127.0.0.1. Windows are made on
# Wine's null display driver, so no X server is needed. Expects `make windows` and `make build`
# to have run (see `make test-windows`).
#
# With the argument "packages" it checks the Windows zip and installer instead (see
# `make package-windows`): the zip's contents, then the installer installed, run, upgraded and
# removed under Wine.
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
# Wine converts file names and arguments between UTF-16 and the locale's character set: under
# the C locale a name outside ASCII does not survive the trip.
export LC_ALL=C.UTF-8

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

# --- Progress in a console --------------------------------------------------------------------

# veltor-update.exe with its output on a console (Wine makes one for a pseudo-terminal, here from
# `script`): the console must take the cursor moves (virtual-terminal processing), or no progress
# is drawn in place. The bar's last state and the status lines must reach the screen.
check_console_progress() { # image, blocks
    local blocks=$2 screen=$WORK/console-screen.txt status=0
    start_unit com7
    TERM=xterm timeout 120 script -qfec \
        "wine $WINDOWS_BIN/veltor-update.exe flash --port COM7 $1" /dev/null >"$WORK/console.tty" 2>&1 ||
        status=$?
    stop_wine
    stop_unit com7
    # The screen as text: Wine's console draws it with escape sequences of its own.
    tr -d '\r' <"$WORK/console.tty" | sed 's/\x1b\[[?0-9;]*[A-Za-z]//g' >"$screen"
    [ "$status" -eq 0 ] || fail "flash in a console exited with $status: $(cat "$screen")"
    grep -qF "] 100%  block $blocks of $blocks" "$screen" ||
        fail "no progress bar drawn in the console: $(cat "$screen")"
    grep -qF "Firware Update complete! Please unplug unit now." "$screen" ||
        fail "the console lacks the last status line: $(cat "$screen")"
    say "progress drawn in place in a console"
}

# A file name outside ASCII on stderr in a console: veltor-update.exe writes a console's text as
# UTF-16 (WriteConsoleW), which it shows whatever its code page; bytes would be read in the code
# page and come out garbled.
check_console_non_ascii() { # image
    local image="$WORK/Fw ü 日本.bin" screen=$WORK/console-non-ascii.txt status=0
    cp "$1" "$image"
    start_unit com7
    LC_ALL=C.UTF-8 TERM=xterm timeout 120 script -qfec \
        "wine $WINDOWS_BIN/veltor-update.exe flash --port COM7 '$image'" /dev/null \
        >"$WORK/console-non-ascii.tty" 2>&1 || status=$?
    stop_wine
    stop_unit com7
    tr -d '\r' <"$WORK/console-non-ascii.tty" | sed 's/\x1b\[[?0-9;]*[A-Za-z]//g' >"$screen"
    [ "$status" -eq 0 ] || fail "flash of '$image' in a console exited with $status: $(cat "$screen")"
    grep -qF "Fw ü 日本.bin: " "$screen" || fail "the console garbled the file name: $(cat "$screen")"
    # The tool's own messages take the same way (std::cerr on a console).
    status=0
    LC_ALL=C.UTF-8 TERM=xterm timeout 60 script -qfec \
        "wine $WINDOWS_BIN/veltor-update.exe 'Fw-ü-日本'" /dev/null >"$WORK/console-usage.tty" 2>&1 ||
        status=$?
    stop_wine
    tr -d '\r' <"$WORK/console-usage.tty" | sed 's/\x1b\[[?0-9;]*[A-Za-z]//g' >"$screen"
    [ "$status" -eq 2 ] || fail "an unknown command in a console exited with $status: $(cat "$screen")"
    grep -qF "unknown command 'Fw-ü-日本'" "$screen" ||
        fail "the console garbled the usage error: $(cat "$screen")"
    say "a file name outside ASCII shown right in a console, in the session's and the tool's lines"
}

# --- File names outside the ANSI code page ----------------------------------------------------

# A firmware file and a log whose names Wine's Western ANSI code page cannot hold: the arguments
# must reach veltor-update.exe in full and the files be opened by their UTF-16 names.
check_non_ansi_file_names() { # image, blocks
    local image=$WORK/fw-日本.bin log=$WORK/log-日本.jsonl blocks=$2 status=0
    cp "$1" "$image"
    start_unit com7 --save "$WORK/received-non-ansi.bin"
    run_wine "$WORK/flash-non-ansi.log" "$WINDOWS_BIN/veltor-update.exe" flash --port COM7 \
        --log "$log" "$image" || status=$?
    stop_wine
    stop_unit com7
    [ "$status" -eq 0 ] || fail "flash of fw-日本.bin exited with $status: $(show_run "$WORK/flash-non-ansi.log")"
    head -c $((blocks * 32)) "$image" | cmp - "$WORK/received-non-ansi.bin" ||
        fail "the unit did not receive fw-日本.bin's whole blocks intact"
    show "$WORK/flash-non-ansi.log.err" | grep -qF "image $image: " ||
        fail "stderr does not name fw-日本.bin: $(show "$WORK/flash-non-ansi.log.err")"
    grep -qF '"path":"'"$image"'"' "$log" || fail "the log does not name fw-日本.bin: $(cat "$log")"
    grep -qF '"event":"result"' "$log" || fail "the log lacks the result: $(cat "$log")"
    say "fw-日本.bin flashed, named on stderr and in log-日本.jsonl"
}

# --- The Windows packages (make package-windows) ----------------------------------------------

# The version project() gives the packages, from the tree that built them.
project_version() {
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt
}

# The zip holds exactly the two programs, stripped, README.txt and LICENSE.txt with CR LF line
# ends, in a folder of its name.
check_windows_zip() { # zip, package name
    local zip=$1 name=$2 exe
    [ -f "$zip" ] || fail "$zip is missing: run cmake --build build-windows --target windows_packages"
    unzip -Z1 "$zip" | grep -v '/$' | sort >"$WORK/zip-contents.txt"
    printf '%s\n' "$name/LICENSE.txt" "$name/README.txt" "$name/veltor-update.exe" \
        "$name/veltor-updater.exe" >"$WORK/zip-expected.txt"
    diff -u "$WORK/zip-expected.txt" "$WORK/zip-contents.txt" || fail "$zip holds other files"
    for exe in veltor-update.exe veltor-updater.exe; do
        unzip -p "$zip" "$name/$exe" >"$WORK/zip-$exe"
        x86_64-w64-mingw32-nm "$WORK/zip-$exe" 2>&1 | grep -q 'no symbols' ||
            fail "$exe in $zip still has a symbol table"
    done
    unzip -p "$zip" "$name/README.txt" | cmp - <(sed 's/$/\r/' packaging/windows/README.txt) ||
        fail "README.txt in $zip is not packaging/windows/README.txt with CR LF line ends"
    unzip -p "$zip" "$name/LICENSE.txt" | cmp - <(sed 's/$/\r/' LICENSE) ||
        fail "LICENSE.txt in $zip is not LICENSE with CR LF line ends"
    say "zip ok: $(wc -l <"$WORK/zip-contents.txt") files in $name/, programs stripped"
}

# The dialog's Start-menu entries: Wine puts a machine-wide install's into the user's menu,
# Windows into the one of all users.
start_menu_entries() {
    find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/VELTOR Updater.lnk'
}

# The versions of the VELTOR Updater products installed, one a line, from their uninstall entries.
installed_versions() {
    local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
    wine reg query "$key" /s >"$WORK/uninstall-keys.txt" 2>&1 || true
    stop_wine
    tr -d '\r' <"$WORK/uninstall-keys.txt" | awk '
        function flush() { if (name == "VELTOR Updater") print version }
        /^HKEY_/ { flush(); name = ""; version = "" }
        /^ +DisplayName / { name = $0; sub(/.*REG_SZ +/, "", name) }
        /^ +DisplayVersion / { version = $0; sub(/.*REG_SZ +/, "", version) }
        END { flush() }'
}

run_msiexec() { # log name, msiexec arguments...
    local log=$WORK/$1
    shift
    local status=0
    run_wine "$log" msiexec "$@" || status=$?
    stop_wine
    return "$status"
}

# Installs the package, flashes a unit on COM7 with the installed veltor-update.exe, replaces the
# package by a newer one built from the same source, refuses the older one over it, and removes
# it: its folder and its Start-menu entry must be gone.
check_windows_installer() { # msi, version
    local msi=$1 version=$2
    local folder="$WINEPREFIX/drive_c/Program Files/VELTOR Updater"
    local status
    [ -f "$msi" ] || fail "$msi is missing: run cmake --build build-windows --target windows_packages"
    msiinfo export "$msi" Property | tr -d '\r' | grep -qFx "ProductVersion	$version" ||
        fail "$msi does not carry the version $version"
    [ ! -e "$folder" ] || fail "$folder exists before the install"

    run_msiexec msi-install.log /i "$msi" /qn || fail "msiexec /i: $(show_run "$WORK/msi-install.log")"
    for file in veltor-update.exe veltor-updater.exe README.txt LICENSE.txt; do
        [ -f "$folder/$file" ] || fail "the install lacks $file: $(ls "$folder" 2>&1)"
    done
    [ -n "$(start_menu_entries)" ] || fail "no Start-menu entry after the install"
    [ "$(installed_versions)" = "$version" ] || fail "installed: $(installed_versions), expected $version"
    say "installed into C:\\Program Files\\VELTOR Updater with a Start-menu entry"

    status=0
    run_wine "$WORK/installed-version.log" "$folder/veltor-update.exe" --version || status=$?
    stop_wine
    [ "$status" -eq 0 ] || fail "the installed veltor-update.exe --version exited with $status"
    show "$WORK/installed-version.log" | grep -q "^veltor-update $version" ||
        fail "the installed veltor-update.exe --version: $(show_run "$WORK/installed-version.log")"

    local blocks=20 image=$WORK/package-image.bin
    byte_pattern 3 | head -c $((blocks * 32 + 7)) >"$image"
    start_unit com7 --save "$WORK/package-received.bin"
    status=0
    run_wine "$WORK/installed-flash.log" "$folder/veltor-update.exe" flash --port COM7 "$image" ||
        status=$?
    stop_wine
    stop_unit com7
    [ "$status" -eq 0 ] || fail "the installed flash exited with $status: $(show_run "$WORK/installed-flash.log")"
    head -c $((blocks * 32)) "$image" | cmp - "$WORK/package-received.bin" ||
        fail "the unit did not receive the image from the installed veltor-update.exe intact"
    say "the installed veltor-update.exe flashed $blocks blocks into COM7"

    # A newer package: the same programs under the next patch number, which Windows Installer
    # compares (it ignores a fourth number).
    local major minor patch newer_version newer_msi
    IFS=. read -r major minor patch _ <<<"$version"
    newer_version=$major.$minor.$((patch + 1))
    newer_msi=$PWD/$WORK/veltor-updater-$newer_version-win64.msi
    (cd build-windows/package &&
        wixl --arch x64 --define "Version=$newer_version" --define "BinDir=$(basename "${msi%.msi}")" \
            --define SourceDir=../.. --output "$newer_msi" ../../packaging/windows/veltor-updater.wxs) \
        >"$WORK/wixl-newer.log" 2>&1 || fail "wixl for $newer_version: $(cat "$WORK/wixl-newer.log")"
    run_msiexec msi-upgrade.log /i "$newer_msi" /qn || fail "the upgrade: $(show_run "$WORK/msi-upgrade.log")"
    [ "$(installed_versions)" = "$newer_version" ] ||
        fail "after the upgrade installed: $(installed_versions), expected $newer_version alone"
    [ -f "$folder/veltor-update.exe" ] || fail "the upgrade lost the programs"
    [ -n "$(start_menu_entries)" ] || fail "the upgrade lost the Start-menu entry"
    status=0
    run_msiexec msi-downgrade.log /i "$msi" /qn || status=$?
    [ "$status" -ne 0 ] || fail "the older package installed over the newer one"
    [ "$(installed_versions)" = "$newer_version" ] ||
        fail "the refused downgrade left installed: $(installed_versions)"
    say "$newer_version replaced $version; $version over $newer_version refused (msiexec exit $status)"

    run_msiexec msi-remove.log /x "$newer_msi" /qn || fail "msiexec /x: $(show_run "$WORK/msi-remove.log")"
    [ ! -e "$folder" ] || fail "$folder is still there after the removal: $(ls -R "$folder")"
    [ -z "$(start_menu_entries)" ] || fail "the Start-menu entry is still there: $(start_menu_entries)"
    [ -z "$(installed_versions)" ] || fail "still registered after the removal: $(installed_versions)"
    say "removed: folder, Start-menu entry and uninstall entry gone"
}

check_windows_packages() {
    local version name
    version=$(project_version)
    [ -n "$version" ] || fail "no project version in build-windows/CMakeCache.txt"
    name=veltor-updater-$version-win64
    check_windows_zip "build-windows/$name.zip" "$name"
    check_windows_installer "$PWD/build-windows/$name.msi" "$version"
}

# --- the native dialog's view -------------------------------------------------------------------
# Wine draws "MS Shell Dlg" in Tahoma, which comes with fonts-wine; without it the dialog is drawn
# in a stand-in face of other metrics.
install_dialog_fonts() {
    ./tools/install-packages.sh fonts-wine
}

# Debian's Wine does not look for fonts where fonts-wine puts them: they go into the prefix's
# Fonts folder, where Wine finds them as Windows finds its own.
copy_dialog_fonts() {
    local fonts=$WINEPREFIX/drive_c/windows/Fonts
    mkdir -p "$fonts"
    cp /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$fonts/" ||
        fail "fonts-wine's fonts could not be copied into $fonts"
    [ -f "$fonts/tahoma.ttf" ] || fail "fonts-wine has no tahoma.ttf"
}

# The screen's resolution as Wine reads it from the registry when its server starts.
set_screen_dpi() { # dots per inch
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
        >"$WORK/dpi.log" 2>&1 || fail "LogPixels $1: $(show "$WORK/dpi.log")"
    stop_wine
}

# The dialog's layout cases at 200 %: the window, history unfolded, fits the work area; labels,
# the long state texts (a version read from the unit on COM8 among them), the image summary, the
# port list and the about box are whole and in place, also maximised.
dialog_at_200_percent() {
    say "dialog at 200 % (LogPixels 192): it fits the work area, its texts are whole"
    set_screen_dpi 192
    start_unit com8
    local status=0
    VELTOR_TEST_DPI=192 VELTOR_TEST_SPARE_PORT=COM8 run_wine "$WORK/dialog-200.log" \
        "$WINDOWS_BIN/updater_dialog_tests.exe" \
        --gtest_filter='UpdaterDialogTest.OpensCentred*:UpdaterDialogTest.ButtonsCarry*:UpdaterDialogTest.AFailedSession*:UpdaterDialogTest.TheSystemMenu*:UpdaterDialogTest.LongStateTexts*:UpdaterDialogTest.AVersionRead*:UpdaterDialogTest.TheImageSummary*:UpdaterDialogTest.PortEntries*:UpdaterDialogTest.Maximised*' ||
        status=$?
    show "$WORK/dialog-200.log" | grep -E '^\[ +(OK|FAILED|SKIPPED) +\]' || true
    stop_wine
    stop_unit com8
    set_screen_dpi 96
    [ "$status" -eq 0 ] || fail "updater_dialog_tests.exe at 200 %: $(show_run "$WORK/dialog-200.log")"
}

[ -x "$SIM" ] || fail "$SIM is missing: run make build first"
for exe in windows_serial_tests link_tests updater_dialog_tests veltor-update veltor-updater; do
    [ -f "$WINDOWS_BIN/$exe.exe" ] || fail "$WINDOWS_BIN/$exe.exe is missing: run make windows first"
done

./tools/install-packages.sh wine64 wine ser2net openssl
install_dialog_fonts

say "fresh Wine prefix in $WINEPREFIX"
stop_wine
rm -rf "$WINEPREFIX" "$WORK"
mkdir -p "$WORK"
wineboot -i >"$WORK/wineboot.log" 2>&1 || fail "wineboot: $(show "$WORK/wineboot.log")"
copy_dialog_fonts
# The dialogs need a display driver; the null driver draws nowhere. It takes effect when the
# server starts again.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >"$WORK/driver.log" 2>&1 ||
    fail "display driver: $(show "$WORK/driver.log")"
stop_wine

if [ "${1:-}" = packages ]; then
    check_windows_packages
    say "all package checks passed"
    exit 0
fi

say "core tests"
run_wine "$WORK/link_tests.log" "$WINDOWS_BIN/link_tests.exe" ||
    fail "link_tests.exe: $(show_run "$WORK/link_tests.log")"
show "$WORK/link_tests.log" | grep -E '^\[  (PASSED|SKIPPED) ' || true

say "serial cases: COM7 answers normally, COM8 answers the open-session request short"
start_unit com7
# The same unit under a number above 98, for the port listing.
ln -sfn "$UNIT_DEVICE" "$WINEPREFIX/dosdevices/com120"
start_unit com8 --open-answer-length 3
status=0
VELTOR_TEST_PORT=COM7 VELTOR_TEST_SHORT_ANSWER_PORT=COM8 VELTOR_TEST_HIGH_NUMBER_PORT=COM120 \
    run_wine "$WORK/windows_serial_tests.log" "$WINDOWS_BIN/windows_serial_tests.exe" || status=$?
show "$WORK/windows_serial_tests.log" | grep -E '^\[ +(OK|FAILED|SKIPPED) +\]|Skipped|^port busy' || true
[ "$status" -eq 0 ] || fail "windows_serial_tests.exe: $(show_run "$WORK/windows_serial_tests.log")"
stop_wine
rm -f "$WINEPREFIX/dosdevices/com120"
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

say "flash: a firmware file and a log named outside the ANSI code page"
check_non_ansi_file_names "$image" "$blocks"

say "flash: progress in a console"
check_console_progress "$image" "$blocks"
say "flash: a file name outside ASCII in a console"
check_console_non_ascii "$image"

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

# flash_remote KIND UNIT RECEIVED PORT-OPTIONS...: flashes the image through the serial server
# of UNIT (started by the caller), stops both, and checks the exit status, the status lines and
# the image the unit saved in RECEIVED.
flash_remote() {
    local kind=$1 unit=$2 received=$3 status=0
    shift 3
    run_wine "$WORK/flash-$kind.log" "$WINDOWS_BIN/veltor-update.exe" flash "$@" "$image" ||
        status=$?
    stop_wine
    stop_serial_server "$unit"
    stop_unit "$unit"
    [ "$status" -eq 0 ] || fail "flash via $kind exited with $status: $(show_run "$WORK/flash-$kind.log")"
    show "$WORK/flash-$kind.log" | diff -u "$WORK/flash.expected" - ||
        fail "flash via $kind printed other status lines"
    head -c $((blocks * 32)) "$image" | cmp - "$received" ||
        fail "the unit behind $kind did not receive the whole blocks of the image intact"
}

say "remote ports: flash through rfc2217:// and version through socket:// (ser2net on 127.0.0.1)"
launch_unit rfc2217-unit --save "$WORK/received-rfc2217.bin"
rfc2217_port=$(free_port)
start_serial_server rfc2217-unit 'telnet(rfc2217),' "$rfc2217_port" "$UNIT_DEVICE"
flash_remote rfc2217 rfc2217-unit "$WORK/received-rfc2217.bin" \
    --port "rfc2217://127.0.0.1:$rfc2217_port"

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

say "remote ports over TLS: Schannel against ser2net's ssl accepter, certificates of a throwaway CA"
tls=$WORK/tls
rm -rf "$tls" && mkdir -p "$tls"
new_key=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)
openssl req -x509 "${new_key[@]}" -keyout "$tls/ca.key" -out "$tls/ca.pem" -days 2 \
    -subj "/CN=Wine test CA" 2>/dev/null
openssl req "${new_key[@]}" -keyout "$tls/server.key" -out "$tls/server.csr" -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost" 2>/dev/null
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
    -days 2 -copy_extensions copy -out "$tls/server.pem" 2>/dev/null
ssl="ssl(key=$PWD/$tls/server.key,cert=$PWD/$tls/server.pem),"
launch_unit tls-unit --save "$WORK/received-tls.bin"
tls_port=$(free_port)
start_serial_server tls-unit "telnet(rfc2217),$ssl" "$tls_port" "$UNIT_DEVICE"
# Refused, each with its reason: the system's trust store does not know the CA, and the
# certificate names localhost, not 127.0.0.1.
for refusal in "localhost|unknown issuer" "127.0.0.1|name mismatch"; do
    host=${refusal%%|*} reason=${refusal#*|}
    ca=()
    [ "$reason" = "unknown issuer" ] || ca=(--tls-ca "$tls/ca.pem")
    status=0
    run_wine "$WORK/refused-tls.log" "$WINDOWS_BIN/veltor-update.exe" version \
        --port "rfc2217+tls://$host:$tls_port" "${ca[@]}" || status=$?
    stop_wine
    [ "$status" -eq 3 ] || fail "TLS with $reason exited with $status: $(show_run "$WORK/refused-tls.log")"
    show "$WORK/refused-tls.log.err" | grep -qF "$reason" ||
        fail "TLS with $reason gave no reason: $(show_run "$WORK/refused-tls.log")"
done
flash_remote rfc2217+tls tls-unit "$WORK/received-tls.bin" \
    --port "rfc2217+tls://localhost:$tls_port" --tls-ca "$tls/ca.pem"
say "remote ports over TLS ok"

say "all Wine checks passed"
