#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet.
# Needs root for the install; without root it only says what is missing.
#
# ser2net's package would start and enable a system service serving the machine's serial ports
# on TCP ports; the tests start servers of their own. When this script installs ser2net it lets
# no service start during the install and disables ser2net's service afterwards.
set -euo pipefail
missing=()
for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]} (run as root, or install them with apt-get)" >&2
    exit 1
fi

quiet_service=""
case " ${missing[*]} " in *" ser2net "*) quiet_service=ser2net ;; esac

# invoke-rc.d and deb-systemd-invoke ask this program before they start a service (by its
# script's or its unit's name): 101 forbids it, 0 allows it. One the machine already has is left
# as it is.
policy=/usr/sbin/policy-rc.d
own_policy=""
if [ -n "$quiet_service" ] && [ ! -e "$policy" ]; then
    printf '%s\n' '#!/bin/sh' "case \$1 in $quiet_service | $quiet_service.service) exit 101 ;; esac" \
        'exit 0' >"$policy"
    chmod 755 "$policy"
    own_policy=$policy
    trap 'rm -f "$own_policy"' EXIT
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"

if [ -n "$quiet_service" ]; then
    # Off at boot for both init systems, and stopped in case a policy of the machine's let it
    # start. deb-systemd-helper acts for the package, as in its own scripts, so that upgrades
    # keep the unit disabled; it works with or without systemd installed.
    DPKG_MAINTSCRIPT_PACKAGE=$quiet_service deb-systemd-helper disable "$quiet_service.service"
    update-rc.d "$quiet_service" disable >/dev/null
    if [ -d /run/systemd/system ]; then
        systemctl stop "$quiet_service.service"
    else
        "/etc/init.d/$quiet_service" stop >/dev/null || true
    fi
    echo "install-packages: $quiet_service installed with its system service disabled and stopped"
fi
