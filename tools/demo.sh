#!/usr/bin/env bash
# Flashes a sample image into the built-in virtual unit with the command-line updater, then
# reads the unit's version. Usage: tools/demo.sh BIN_DIR (the directory holding veltor-update).
# Exits non-zero when any step fails. About 7 s, nearly all of it the session's fixed pauses.
set -euo pipefail

bin_dir=${1:?usage: $0 BIN_DIR}
updater="$bin_dir/veltor-update"
[[ -x $updater ]] || { echo "demo: $updater not found; build first (make build)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image="$work/sample.bin"

# 4 KiB and 7 bytes of deterministic pseudo-random data: 128 whole blocks are sent, the
# 7 bytes after them are not.
size=$((4096 + 7))
state=20240607
escapes=''
for ((i = 0; i < size; i++)); do
    state=$(((state * 1103515245 + 12345) & 0x7fffffff))
    printf -v escapes '%s\\x%02x' "$escapes" $(((state >> 16) & 0xff))
done
# shellcheck disable=SC2059 # the format holds the bytes as \x escapes on purpose
printf "$escapes" >"$image"
[[ $(stat -c %s "$image") -eq $size ]] || { echo "demo: sample image is not $size bytes" >&2; exit 1; }

echo "== veltor-update flash --simulate sample.bin ($size bytes)"
"$updater" flash --simulate "$image"

echo
echo "== veltor-update version --simulate"
"$updater" version --simulate

echo
echo "demo: ok"
