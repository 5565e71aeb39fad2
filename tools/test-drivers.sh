#!/usr/bin/env bash
# The updater on the Linux kernel's own serial drivers: boots a small QEMU guest (the machine's
# Debian kernel, a busybox initramfs with the project's programs and their libraries) and runs
# tests/drivers/guest_cases.sh in it, against the 8250 driver on three emulated 16550s, ftdi_sio
# on four of QEMU's emulated FTDI adapters, and cdc-acm through a USB gadget loopback inside the
# guest. veltor-sim serves each emulated port from the host; QEMU's monitor (QMP) pulls an
# adapter out (device_del) and plugs it back in (device_add) when the guest asks. The guest proves behaviour, never speed: QEMU's UARTs and
# its FTDI adapter deliver without the wire's or a latency timer's delay.
#
# KVM is used when the guest boots under it; a kernel that does not (nested virtualisation that
# hangs, no /dev/kvm) is detected by its silence and the guest is booted again under software
# emulation. Usage: tools/test-drivers.sh [BIN_DIR]   (default build/bin); VELTOR_CASES may
# name the groups of cases to run (uart,ftdi,gadget,unplug: see the guest's cases),
# VELTOR_UNPLUG_ROUNDS how often the adapter is pulled out in a row (default 1; 20 and more for
# a long look, which plugs the emulated adapter back in between), and VELTOR_ACCEL=tcg skips
# the try under KVM.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$(realpath "${1:-build/bin}")

KVM_BOOT_BOUND=20   # s until a guest under KVM must have booted, else software emulation
TCG_BOOT_BOUND=180  # s for a boot under software emulation
CASES_BOUND=420     # s for all the cases once booted

KERNEL=$(ls -v /boot/vmlinuz-* | tail -n 1)
KERNEL_VERSION=${KERNEL#/boot/vmlinuz-}
WORK=$(mktemp -d /tmp/veltor-drivers.XXXXXX)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
STARTED=$(date +%s.%N)

# The serial and USB drivers with what they need, in load order, and the gadget's functions
# (g_serial loads them by name at run time, which busybox insmod cannot).
ROOT=$WORK/root
mkdir -p "$ROOT"/{bin,modules,proc,sys,dev,tmp}
for module in usbcore usb-common xhci_pci ftdi_sio cdc-acm dummy_hcd u_serial usb_f_acm g_serial; do
    modprobe -S "$KERNEL_VERSION" --show-depends "$module" | awk '$1 == "insmod" { print $2 }'
done | awk '!seen[$0]++' | while read -r file; do
    name=$(basename "$file")
    case "$name" in
    *.ko.xz) xz -dc "$file" >"$ROOT/modules/${name%.xz}" && name=${name%.xz} ;;
    *.ko.zst) zstd -qdc "$file" >"$ROOT/modules/${name%.zst}" && name=${name%.zst} ;;
    *) cp "$file" "$ROOT/modules/$name" ;;
    esac
    echo "$name" >>"$ROOT/modules/order"
done

# The programs and every library they load, at the same paths as here.
c++ -std=c++20 -O2 -o "$WORK/tty_relay" tests/drivers/tty_relay.cpp
for program in "$BIN/veltor-update" "$BIN/veltor-sim" "$WORK/tty_relay"; do
    cp "$program" "$ROOT/bin/"
    ldd "$program" | grep -o '/[^ ]*' | while read -r library; do
        mkdir -p "$ROOT$(dirname "$library")"
        cp -L "$library" "$ROOT$library"
    done
done
cp /bin/busybox "$ROOT/bin/busybox"
for applet in $("$ROOT/bin/busybox" --list); do
    [ -e "$ROOT/bin/$applet" ] || ln -s busybox "$ROOT/bin/$applet"
done
cp tests/drivers/guest_init.sh "$ROOT/init"
cp tests/drivers/guest_cases.sh "$ROOT/cases.sh"
head -c 32768 /dev/urandom >"$ROOT/image.bin"
head -c 2048 /dev/urandom >"$ROOT/small.bin"
(cd "$ROOT" && find . | cpio -o -H newc --quiet | gzip -1 >"$WORK/initrd.gz")

# The host's units, one per emulated port: NAME, the image its last session must have left, and
# veltor-sim's options. The guest's cases say which session is last on each.
UNITS=(
    "uart-fast image.bin"
    "uart-paced image.bin --pace"
    "uart-late-copy image.bin --pace --extra-after-block 20 --extra-bytes 81F177765F --extra-delay 1"
    "ftdi-fast image.bin"
    "ftdi-paced image.bin --pace"
    "ftdi-pulled - --pace"
    "ftdi-slow small.bin --ack-delay-ms 20"
)
declare -A UNIT_PATH
start_units() {
    for unit in "${UNITS[@]}"; do
        read -r name _ options <<<"$unit"
        rm -f "$WORK/$name.path" "$WORK/$name.img"
        # shellcheck disable=SC2086 # the options are words
        "$BIN/veltor-sim" $options --save "$WORK/$name.img" >"$WORK/$name.path" 2>"$WORK/$name.log" &
        PIDS+=($!)
    done
    for unit in "${UNITS[@]}"; do
        read -r name _ <<<"$unit"
        until [ -s "$WORK/$name.path" ]; do sleep 0.01; done
        UNIT_PATH[$name]=$(head -n 1 "$WORK/$name.path")
    done
}

stop_units() {
    for pid in "${PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    PIDS=()
}

# The FTDI adapters: monitor id, chardev id and USB serial number.
FTDI=("ftdi0 ftdi-fast VT0" "ftdi1 ftdi-paced VT1" "ftdi2 ftdi-pulled VT2" "ftdi3 ftdi-slow VT3")
start_guest() {
    local accel=$1
    # One processor: two virtual ones on a machine with few cores spin on each other's locks
    # (the guest's soft-lockup watchdog fired under software emulation on two host cores).
    local args=(-accel "$accel" -m 512 -smp 1 -nodefaults -display none -no-reboot
        -kernel "$KERNEL" -initrd "$WORK/initrd.gz" -append "console=ttyS0 quiet panic=-1 VELTOR_CASES=${VELTOR_CASES:-} VELTOR_UNPLUG_ROUNDS=${VELTOR_UNPLUG_ROUNDS:-1}"
        -chardev "file,id=console,path=$WORK/console.log" -serial chardev:console
        -chardev "pipe,id=qmp,path=$WORK/monitor" -mon chardev=qmp,mode=control
        -device qemu-xhci,id=xhci)
    for name in uart-fast uart-paced uart-late-copy; do
        args+=(-chardev "serial,id=$name,path=${UNIT_PATH[$name]}" -serial "chardev:$name")
    done
    for adapter in "${FTDI[@]}"; do
        read -r id chardev serial <<<"$adapter"
        args+=(-chardev "serial,id=$chardev,path=${UNIT_PATH[$chardev]}"
            -device "usb-serial,id=$id,chardev=$chardev,serial=$serial")
    done
    rm -f "$WORK/console.log" "$WORK/monitor.in" "$WORK/monitor.out"
    mkfifo "$WORK/monitor.in" "$WORK/monitor.out"
    touch "$WORK/console.log"
    qemu-system-x86_64 "${args[@]}" 2>"$WORK/qemu.log" &
    GUEST=$!
    PIDS+=("$GUEST")
    cat "$WORK/monitor.out" >"$WORK/monitor.log" &
    PIDS+=($!)
    exec 7>"$WORK/monitor.in"
    echo '{"execute": "qmp_capabilities"}' >&7
    ADDED=0
}

# device_add for the adapter with monitor id $1, once QEMU has said that the device pulled out
# before is gone (DEVICE_DELETED): adding it back sooner is refused.
replug() {
    local id chardev serial deleted tries=0
    for adapter in "${FTDI[@]}"; do
        read -r id chardev serial <<<"$adapter"
        [ "$id" = "$1" ] || continue
        until deleted=$(grep -c "\"DEVICE_DELETED\".*\"device\": \"$id\"" "$WORK/monitor.log") &&
            [ "$deleted" -gt "$ADDED" ]; do
            tries=$((tries + 1))
            [ $tries -gt 500 ] && return 0 # the guest asks again, and fails the case in the end
            sleep 0.01
        done
        ADDED=$((ADDED + 1))
        printf '{"execute": "device_add", "arguments": {"driver": "usb-serial", "id": "%s", "chardev": "%s", "serial": "%s"}}\n' \
            "$id" "$chardev" "$serial" >&7
    done
}

stop_guest() {
    kill "$GUEST" 2>/dev/null || true
    wait "$GUEST" 2>/dev/null || true
    exec 7>&-
}

# Follows the guest's console until DONE: answers UNPLUG and REPLUG through the monitor and
# keeps every RESULT line. Fails when the guest is silent past its bound.
follow_guest() {
    local line shown=0 deadline=$((SECONDS + $1))
    BOOTED=0
    while :; do
        local lines
        mapfile -t lines < <(tail -n +$((shown + 1)) "$WORK/console.log")
        for line in "${lines[@]}"; do
            shown=$((shown + 1))
            line=${line%$'\r'}
            echo "guest: $line"
            case "$line" in
            "@@ BOOTED"*)
                BOOTED=1
                BOOTED_AT=$(date +%s.%N)
                deadline=$((SECONDS + CASES_BOUND))
                ;;
            "@@ UNPLUG "*)
                printf '{"execute": "device_del", "arguments": {"id": "%s"}}\n' \
                    "${line#@@ UNPLUG }" >&7
                ;;
            "@@ REPLUG "*) replug "${line#@@ REPLUG }" ;;
            "@@ RESULT "*) echo "${line#@@ RESULT }" >>"$WORK/results" ;;
            "@@ DONE"*) return 0 ;;
            esac
        done
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$GUEST" 2>/dev/null; then
            return 1
        fi
        sleep 0.05
    done
}

: >"$WORK/results"
ACCEL=tcg
if [ -w /dev/kvm ] && [ "${VELTOR_ACCEL:-}" != tcg ]; then
    start_units
    start_guest kvm
    if follow_guest "$KVM_BOOT_BOUND"; then
        ACCEL=kvm
    elif [ "${BOOTED:-0}" = 1 ]; then
        echo "test-drivers: the guest under KVM did not finish its cases" >&2
        cat "$WORK/qemu.log" >&2
        exit 1
    else
        echo "test-drivers: the guest did not boot under KVM within ${KVM_BOOT_BOUND} s;" \
            "booting it under software emulation"
        sed 's/^/  qemu: /' "$WORK/qemu.log"
        stop_guest
        stop_units
    fi
fi
# QEMU's emulated USB adapter can crash QEMU itself (SIGSEGV) when it is pulled out mid-transfer
# on a busy machine: seen in about half the runs of 20 pulls on two cores. That is the
# emulator's fault, not the updater's: the stage says so and runs again, up to three times in
# all; a crash on the last try, or any other failure, fails it.
if [ $ACCEL = tcg ]; then
    for attempt in 1 2 3; do
        : >"$WORK/results"
        start_units
        start_guest tcg
        follow_guest "$TCG_BOOT_BOUND" && break
        status=0
        kill -0 "$GUEST" 2>/dev/null || { wait "$GUEST" 2>/dev/null || status=$?; }
        if [ $status -gt 128 ] && [ $attempt -lt 3 ]; then
            echo "test-drivers: QEMU itself ended on signal $((status - 128)) during the cases;" \
                "the cases so far:"
            sed 's/^/  /' "$WORK/results"
            echo "test-drivers: running the stage once more"
            stop_guest
            stop_units
            continue
        fi
        echo "test-drivers: the guest did not boot or did not finish its cases in time" >&2
        cat "$WORK/qemu.log" >&2
        exit 1
    done
fi
wait "$GUEST" 2>/dev/null || true
DONE_AT=$(date +%s.%N)
stop_units

# Each unit's image: what the last session on its port left in it.
for unit in "${UNITS[@]}"; do
    read -r name image _ <<<"$unit"
    [ "$image" = - ] && continue
    if cmp -s "$WORK/$name.img" "$ROOT/$image"; then
        echo "PASS $name: the unit's image is the file's" >>"$WORK/results"
    else
        echo "FAIL $name: the unit's image differs from the file" >>"$WORK/results"
        cat "$WORK/$name.log"
    fi
done

echo
echo "test-drivers: results (accelerator $ACCEL):"
sed 's/^/  /' "$WORK/results"
printf 'test-drivers: %.1f s in all, boot included; the cases took %.1f s after the boot\n' \
    "$(echo "$DONE_AT - $STARTED" | bc)" "$(echo "$DONE_AT - $BOOTED_AT" | bc)"
if grep -q '^FAIL' "$WORK/results" || ! grep -q '^PASS' "$WORK/results"; then
    echo "test-drivers: what the monitor said:" >&2
    grep -v '"return": {}' "$WORK/monitor.log" | tail -n 20 | sed 's/^/  monitor: /' >&2
    echo "test-drivers: $(grep -c '^FAIL' "$WORK/results") cases failed" >&2
    exit 1
fi
