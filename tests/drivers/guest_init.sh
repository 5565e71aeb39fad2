#!/bin/sh
# The guest's first process: mounts what the programs need, loads the serial drivers from the
# kernel's own modules (in the order modules.dep gives), runs the cases and powers off. Every
# line that starts with "@@" is read by the host: BOOTED, UNPLUG/REPLUG requests, RESULT lines
# and DONE.
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /tmp /dev/pts
mount -t tmpfs tmpfs /tmp
mount -t devpts devpts /dev/pts
while read -r module; do
    insmod "/modules/$module" || echo "@@ RESULT FAIL modules: $module did not load"
done </modules/order
echo "@@ BOOTED"
sh /cases.sh
echo "@@ DONE"
sync
poweroff -f
