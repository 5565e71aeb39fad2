#!/bin/sh
# The cases, run inside the guest against the kernel's own drivers: the 8250 driver on QEMU's
# 16550s (ttyS1..ttyS3), ftdi_sio on QEMU's FTDI adapters (serial numbers VT0..VT3) and cdc-acm
# through the USB gadget loopback (dummy_hcd + g_serial). The units of the 16550s and the FTDI
# adapters run on the host; the host judges their saved images after DONE.
#
# QEMU proves behaviour here, never speed: its UARTs send without pacing at the baud rate and
# its FTDI adapter holds nothing back for a latency timer, so a "fast" unit on them stands for a
# virtual machine's UART, and no time measured here says anything about a real line. The only
# times judged are bounds that a stuck program would exceed.
U=/bin/veltor-update
export VELTOR_PAUSE_SCALE=0.1
IMAGE=/image.bin
SMALL=/small.bin

pass() { echo "@@ RESULT PASS $*"; }
fail() { echo "@@ RESULT FAIL $*"; }

# Centiseconds since boot.
now() {
    read -r up _ </proc/uptime
    echo "${up%.*}${up#*.}"
}

alive() {
    [ -d "/proc/$1" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]
}

# What a run that does not end shows: each thread's state, kernel stack and system call, the
# open files, and the kernel's log.
dump() {
    echo "--- threads of process $1 ($(cat "/proc/$1/comm" 2>/dev/null))"
    for task in /proc/"$1"/task/*; do
        echo "thread ${task##*/} ($(cat "$task/comm")): state $(cut -d' ' -f3 "$task/stat")," \
            "wchan $(cat "$task/wchan"), syscall $(cat "$task/syscall")"
        sed 's/^/    /' "$task/stack"
    done
    echo "--- open files"
    ls -l "/proc/$1/fd"
    echo "--- kernel log"
    dmesg | tail -n 80
}

# wait_within PID CENTISECONDS: waits for PID; STATUS is its exit code. A run still going at the
# bound is shown (dump) and killed, and STATUS is "stuck".
wait_within() {
    started=$(now)
    while alive "$1"; do
        if [ $(($(now) - started)) -gt "$2" ]; then
            dump "$1"
            kill -9 "$1"
            wait "$1"
            STATUS=stuck
            return 1
        fi
        usleep 10000
    done
    wait "$1"
    STATUS=$?
    return 0
}

# The ttyUSB name of the FTDI adapter with this USB serial number, once it is there.
adapter() {
    for device in /sys/bus/usb-serial/devices/ttyUSB*; do
        [ -e "$device" ] || continue
        if [ "$(cat "$(readlink -f "$device")/../../serial" 2>/dev/null)" = "$1" ]; then
            echo "${device##*/}"
            return 0
        fi
    done
    return 1
}

# Waits up to 10 s for the adapter's device node; while waiting, every 2 s, the line given as
# $2 is said again (a request to the host that may have come too soon).
wait_for_adapter() {
    tries=0
    until name=$(adapter "$1") && [ -c "/dev/$name" ]; do
        tries=$((tries + 1))
        [ $tries -gt 1000 ] && return 1
        [ -n "$2" ] && [ $((tries % 200)) = 0 ] && echo "$2"
        usleep 10000
    done
    echo "$name"
}

# flash NAME PORT IMAGE: a whole flash with --trace, judged by its exit code and texts; the
# unit's image is judged by the host (or by the caller for the gadget).
flash() {
    "$U" flash --port "$2" --trace "$3" >"/tmp/$1.out" 2>"/tmp/$1.err" &
    wait_within $! 6000
    if [ "$STATUS" = 0 ] && grep -q "Firware Update complete! Please unplug unit now." "/tmp/$1.out"; then
        pass "$1: exit 0, complete"
    else
        fail "$1: exit $STATUS"
        tail -n 30 "/tmp/$1.out" "/tmp/$1.err"
    fi
}

# Every adapter's driver must be there before anything is asked of it.
# VELTOR_CASES (from the kernel's command line) names the groups to run, with commas: uart,ftdi,gadget,
# unplug; all when empty.
for serial in VT0 VT1 VT2 VT3; do
    wait_for_adapter $serial >/dev/null || fail "adapter $serial did not appear"
done
FAST=/dev/$(adapter VT0)
PACED=/dev/$(adapter VT1)
SLOW=/dev/$(adapter VT3)

uart_cases() {
# version on the 16550, then a flash with the fast unit: answers come before the wire time,
# which the line shows on the first block.
"$U" version --port /dev/ttyS1 >/tmp/version.out 2>/tmp/version.err
STATUS=$?
if [ $STATUS = 0 ] && grep -q "SW" /tmp/version.out; then
    pass "version on the 16550: $(tr '\n' ' ' </tmp/version.out)"
else
    fail "version on the 16550: exit $STATUS"
    cat /tmp/version.out /tmp/version.err
fi
flash uart-fast /dev/ttyS1 "$IMAGE"
grep -m 3 "note: \(line\|a whole\|[0-9]* answer bytes\)" /tmp/uart-fast.err
grep -m 6 "TX\|RX" /tmp/uart-fast.err | cut -c 1-60
grep -q "this line delivers faster than its wire" /tmp/uart-fast.err &&
    pass "uart-fast: the trace says the line delivers faster than its wire" ||
    fail "uart-fast: the trace does not say how early answers were taken"

# The paced unit: its line behaves like a wire.
flash uart-paced /dev/ttyS2 "$IMAGE"

# A paced unit that sends a copy of block 20's acknowledgement late: its first answers show that
# the line behaves like a wire, the copy arrives before block 21 can have crossed it and is
# dropped; the flash completes intact.
flash uart-late-copy /dev/ttyS3 "$IMAGE"
grep -q "this line behaves like a wire" /tmp/uart-late-copy.err &&
    pass "uart-late-copy: the trace says the line behaves like a wire" ||
    fail "uart-late-copy: the line was not seen to behave like a wire"
# Should the guest take longer than the copy's delay to send block 21, the copy is in before the
# request and the purge drops it instead: caught as well, and said so.
if grep -q "answer bytes came .* before the request can have crossed the wire" /tmp/uart-late-copy.err; then
    pass "uart-late-copy: caught by its arrival time: $(grep -m1 'answer bytes came' /tmp/uart-late-copy.err)"
elif grep -q "purge: 5 unread bytes" /tmp/uart-late-copy.err; then
    pass "uart-late-copy: caught by the purge before block 21"
else
    fail "uart-late-copy: the late copy was not caught"
    grep -B2 -A6 "block 20" /tmp/uart-late-copy.err | head -n 40
fi

}

ftdi_cases() {
# ports --json: the adapter with its USB ids and serial number.
"$U" ports --json >/tmp/ports.out 2>/tmp/ports.err
if grep "${FAST#/dev/}" /tmp/ports.out | grep '"usbVendorId":"0403"' | grep '"usbProductId":"6001"' |
    grep -q '"serialNumber":"VT0"'; then
    pass "ports --json: $(grep "${FAST#/dev/}" /tmp/ports.out)"
else
    fail "ports --json"
    cat /tmp/ports.out /tmp/ports.err
fi

# A flash over the FTDI adapter with the fast unit; the latency timer, read back from sysfs,
# is 1 ms during the session and back at 16 ms after it.
TIMER=/sys/bus/usb-serial/devices/${FAST#/dev/}/latency_timer
BEFORE=$(cat "$TIMER")
"$U" flash --port "$FAST" --trace "$IMAGE" >/tmp/ftdi-fast.out 2>/tmp/ftdi-fast.err &
PID=$!
DURING=
while alive $PID; do
    if grep -q "Upload frame No. 10$" /tmp/ftdi-fast.out 2>/dev/null; then
        DURING=$(cat "$TIMER")
        break
    fi
    usleep 10000
done
wait_within $PID 6000
AFTER=$(cat "$TIMER")
if [ "$STATUS" = 0 ] && grep -q "Firware Update complete!" /tmp/ftdi-fast.out; then
    pass "ftdi-fast: exit 0, complete"
else
    fail "ftdi-fast: exit $STATUS"
    tail -n 30 /tmp/ftdi-fast.out /tmp/ftdi-fast.err
fi
# QEMU's adapter reports a timer of 0 ms to the driver, a real FTDI chip 16 ms.
if [ "$BEFORE" != 1 ] && [ "$DURING" = 1 ] && [ "$AFTER" = "$BEFORE" ] &&
    grep -q "note: low latency: set for this session" /tmp/ftdi-fast.err &&
    grep -q "note: low latency: the port's earlier setting restored" /tmp/ftdi-fast.err; then
    pass "low latency: latency_timer $BEFORE ms before, $DURING ms during, $AFTER ms after"
else
    fail "low latency: latency_timer '$BEFORE' before, '$DURING' during, '$AFTER' after"
    grep "note:" /tmp/ftdi-fast.err
fi

# The hint's rule: a unit that takes 20 ms for each acknowledgement behind a timer at 1 ms.
"$U" flash --port "$SLOW" "$SMALL" >/tmp/hint.out 2>/tmp/hint.err
STATUS=$?
if [ $STATUS = 0 ] && grep -q "so the unit itself answers slowly" /tmp/hint.err &&
    ! grep -q "Lowering the timer" /tmp/hint.err; then
    pass "hint: $(grep -A1 '^hint:' /tmp/hint.err | tail -n 1)"
else
    fail "hint: exit $STATUS"
    cat /tmp/hint.err
fi

# A busy port: a second updater is refused with the holder named, the first completes.
"$U" flash --port "$PACED" "$IMAGE" >/tmp/busy-first.out 2>/tmp/busy-first.err &
FIRST=$!
until grep -q "Upload frame No. 5$" /tmp/busy-first.out 2>/dev/null || ! alive $FIRST; do
    usleep 10000
done
"$U" version --port "$PACED" >/tmp/busy.out 2>/tmp/busy.err
STATUS=$?
if [ $STATUS = 3 ] && grep -q "is in use by another program" /tmp/busy.err &&
    grep -q "process $FIRST (veltor-update)" /tmp/busy.err; then
    pass "busy: exit 3, $(grep process /tmp/busy.err | head -n 1)"
else
    fail "busy: exit $STATUS"
    cat /tmp/busy.err
fi
wait_within $FIRST 6000
[ "$STATUS" = 0 ] && pass "busy: the first run completed" || fail "busy: the first run: exit $STATUS"

# Ctrl-C mid-flash ends the run (exit 6) at once, and the next run opens the port at once.
"$U" flash --port "$PACED" "$IMAGE" >/tmp/interrupt.out 2>/tmp/interrupt.err &
PID=$!
until grep -q "Upload frame No. 20$" /tmp/interrupt.out 2>/dev/null || ! alive $PID; do
    usleep 10000
done
STARTED=$(now)
kill -INT $PID
wait_within $PID 300
ENDED=$(( $(now) - STARTED ))
if [ "$STATUS" = 6 ]; then
    pass "ctrl-c: exit 6 after $((ENDED * 10)) ms"
else
    fail "ctrl-c: exit $STATUS"
    cat /tmp/interrupt.err
fi
flash after-ctrl-c "$PACED" "$IMAGE"

}

gadget_cases() {
# The unit's side of the gadget loopback: cdc-acm drives /dev/ttyACM0, the gadget serves
# /dev/ttyGS0, and the unit answers as soon as a request is in (native USB).
/bin/veltor-sim --save /tmp/gadget.img >/tmp/gadget-sim.path 2>/tmp/gadget-sim.err &
SIM=$!
until [ -s /tmp/gadget-sim.path ]; do usleep 10000; done
/bin/tty_relay /dev/ttyGS0 "$(head -n 1 /tmp/gadget-sim.path)" &
RELAY=$!
flash cdc-acm /dev/ttyACM0 "$IMAGE"
grep "note: line:" /tmp/cdc-acm.err | head -n 1
kill $RELAY
kill -TERM $SIM
wait $SIM
if cmp -s /tmp/gadget.img "$IMAGE"; then
    pass "cdc-acm: the unit's image is the file's"
else
    fail "cdc-acm: the unit's image differs from the file"
fi

}

unplug_cases() {
# The adapter pulled out mid-flash, VELTOR_UNPLUG_ROUNDS times in a row (from the kernel's
# command line): each run ends within 1 s of the device's
# going with exit 5 and the reason. A run still going after 10 s is shown and killed.
PULLED=$(wait_for_adapter VT2)
for round in $(seq 1 "${VELTOR_UNPLUG_ROUNDS:-1}"); do
    "$U" flash --port "/dev/$PULLED" "$IMAGE" >/tmp/unplug.out 2>/tmp/unplug.err &
    PID=$!
    until grep -q "Upload frame No. 10$" /tmp/unplug.out 2>/dev/null || ! alive $PID; do
        usleep 10000
    done
    echo "@@ UNPLUG ftdi2"
    # Software emulation on a busy machine can take seconds to tear a device down.
    tries=0
    while [ -e "/sys/bus/usb-serial/devices/$PULLED" ] && [ $tries -lt 3000 ]; do
        tries=$((tries + 1))
        usleep 10000
    done
    GONE=$(now)
    wait_within $PID 1000
    TOOK=$(( $(now) - GONE ))
    if [ "$STATUS" = 5 ] && [ $TOOK -le 100 ] &&
        grep -q "the port went away: the adapter was unplugged" /tmp/unplug.err; then
        pass "unplug $round: exit 5 within $((TOOK * 10)) ms of the device's going, with the reason"
    else
        fail "unplug $round: exit $STATUS after $((TOOK * 10)) ms"
        cat /tmp/unplug.out /tmp/unplug.err
    fi
    # The kernel removes the old device node a little after the device; the new one must not be
    # mistaken for it.
    tries=0
    while [ -e "/dev/$PULLED" ] && [ $tries -lt 3000 ]; do
        tries=$((tries + 1))
        usleep 10000
    done
    echo "@@ REPLUG ftdi2"
    PULLED=$(wait_for_adapter VT2 "@@ REPLUG ftdi2") || { fail "unplug $round: the adapter did not come back"; break; }
    # A freshly plugged adapter can be reset by the USB core once more while it is set up, its
    # node going and coming back: the next run starts once the node has stayed for 0.5 s.
    settled=0
    while [ $settled -lt 50 ]; do
        usleep 10000
        if [ -c "/dev/$PULLED" ] && [ "$(adapter VT2)" = "$PULLED" ]; then
            settled=$((settled + 1))
        else
            settled=0
            PULLED=$(wait_for_adapter VT2) || break
        fi
    done
done
}

for group in $(echo "${VELTOR_CASES:-uart,ftdi,gadget,unplug}" | tr , " "); do
    "${group}_cases"
done
