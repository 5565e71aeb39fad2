#!/usr/bin/env bash
# Runs the README's quick start as a newcomer would: its first code block, as written, as root in
# a bare Debian 12 (a fresh `debootstrap --variant=minbase bookworm` root) with an empty
# environment, so no locale; the clone comes from this checkout's commit. There ser2net is
# installed as `make test` does it, and its service must be left disabled and stopped. Then the
# README's block for after `make test`, on this machine's build (see `make test-quickstart`).
#
# Needs root (debootstrap, chroot, mount namespaces) and the Debian mirror. Environment:
# DEBIAN_MIRROR (default http://deb.debian.org/debian).
set -euo pipefail
cd "$(dirname "$0")/.."

MIRROR=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
WORK=$PWD/build-quickstart
ROOT=$WORK/root
# Where the clone in the root finds the source, in place of the README's placeholder.
ORIGIN=/srv/veltor-updater.git

say() { printf 'test-quickstart: %s\n' "$*"; }
fail() {
    say "FAILED: $*" >&2
    exit 1
}

# The lines of the first ```sh block after the first README line that begins with the text.
readme_block() { # text
    awk -v start="$1" '
        !found && index($0, start) == 1 { found = 1 }
        found && !inside && $0 == "```sh" { inside = 1; next }
        inside && $0 == "```" { exit }
        inside { print }' README.md
}

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot)"
quick_start=$(readme_block "## Quick start")
after_test=$(readme_block 'After `make test`')
[ -n "$quick_start" ] || fail "no sh block under the README's Quick start"
[ -n "$after_test" ] || fail "no sh block after the README's 'After \`make test\`'"
grep -qF '<repository-url>' <<<"$quick_start" || fail "the quick start clones no <repository-url>"

say "a bare Debian 12 in $ROOT"
rm -rf "$ROOT"
mkdir -p "$ROOT"
started=$SECONDS
debootstrap --variant=minbase bookworm "$ROOT" "$MIRROR" >"$WORK/debootstrap.log" 2>&1 ||
    fail "debootstrap: $(tail -n 20 "$WORK/debootstrap.log")"
say "debootstrap took $((SECONDS - started)) s"

# The commit as the only branch of a repository in the root: uncommitted changes are not in it.
git init -q --bare "$ROOT$ORIGIN"
git push -q "$ROOT$ORIGIN" HEAD:refs/heads/main
git -C "$ROOT$ORIGIN" symbolic-ref HEAD refs/heads/main

say "the quick start, as root in the root's /root:"
printf '%s\n' "$quick_start"
# Runs the shell commands as root in the root's /root with an empty environment, in mount and
# process namespaces of their own: the root's /proc and pseudo-terminals go away with them, and
# so does any process they leave behind.
in_root() { # commands
    unshare --mount --pid --fork --kill-child sh -ec '
        mount -t proc proc "$1/proc"
        mount -t devpts -o newinstance,ptmxmode=0666 devpts "$1/dev/pts"
        exec chroot "$1" /usr/bin/env -i HOME=/root TERM=dumb \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            /bin/sh -exc "cd /root; $2"' in_root "$ROOT" "$1"
}

started=$SECONDS
in_root "${quick_start//<repository-url>/$ORIGIN}" ||
    fail "the quick start failed in the bare root (see above)"
say "the quick start passed in $((SECONDS - started)) s"

# make test installs ser2net; its system service must be neither enabled nor running after it.
in_root 'cd veltor-updater
    ./tools/install-packages.sh ser2net
    for link in /etc/rc?.d/S*ser2net /etc/systemd/system/*.wants/ser2net.service; do
        if [ -e "$link" ] || [ -L "$link" ]; then echo "enabled: $link"; exit 1; fi
    done
    if grep -qsx ser2net /proc/[0-9]*/comm; then echo "ser2net runs"; exit 1; fi' ||
    fail "ser2net's service was left enabled or running"
say "ser2net installed with its service disabled and not running"
# Close to a gigabyte; kept only when a check failed, for a look inside.
rm -rf "$ROOT"

[ -x build/bin/veltor-sim ] && [ -x build/bin/veltor-update ] ||
    fail "build/bin lacks veltor-sim or veltor-update: run make test first"
say "after make test:"
printf '%s\n' "$after_test"
snippet=$WORK/after-test
rm -rf "$snippet"
mkdir -p "$snippet"
ln -s "$PWD/build" "$snippet/build"
(cd "$snippet" && env -i HOME="$HOME" PATH="$PATH" sh -exc "$after_test") ||
    fail "the README's block after make test failed"
say "the block after make test passed"
