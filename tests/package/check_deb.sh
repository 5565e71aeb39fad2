#!/usr/bin/env bash
# Makes the Debian package of a build folder, unpacks it into a scratch root and runs the programs
# from there: --version, a flash into the built-in virtual unit, and the manual pages and bash
# completions, which must name every option that --help lists.
# Usage: check_deb.sh BUILD_DIR VERSION. Exits 77 (skipped) without dpkg-deb.
set -euo pipefail

build_dir=${1:?usage: $0 BUILD_DIR VERSION}
version=${2:?usage: $0 BUILD_DIR VERSION}
command -v dpkg-deb >/dev/null || { echo "check_deb: dpkg-deb not found, skipped"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_deb: $*" >&2; exit 1; }

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
[[ -f ${debs[0]} ]] || fail "cpack made no .deb"
root="$scratch/root"
dpkg-deb -x "${debs[0]}" "$root"
bin="$root/usr/bin"

for program in veltor-update veltor-sim veltor-updater; do
    [[ -x $bin/$program ]] || { [[ $program == veltor-updater ]] && continue; fail "$program missing"; }
    got=$("$bin/$program" --version)
    [[ $got == "$program $version"* ]] || fail "$program --version printed '$got'"
done

# Four whole blocks and 5 bytes that are not sent.
head -c $((4 * 32 + 5)) /dev/urandom >"$scratch/image.bin"
"$bin/veltor-update" flash --simulate "$scratch/image.bin" >"$scratch/flash.log" 2>&1 ||
    { cat "$scratch/flash.log" >&2; fail "flash --simulate from the package failed"; }

# Every option that --help lists, from the "  --name" lines of its option list.
for program in veltor-update veltor-sim; do
    page="$root/usr/share/man/man1/$program.1.gz"
    completion="$root/usr/share/bash-completion/completions/$program"
    [[ -f $page ]] || fail "no manual page for $program"
    [[ -f $completion ]] || fail "no bash completion for $program"
    man_text=$(gzip -dc "$page" | sed 's/\\-/-/g')
    mapfile -t options < <("$bin/$program" --help | grep -oE '^  (-[a-z], )?--[a-z0-9-]+' | grep -oE -- '--[a-z0-9-]+')
    [[ ${#options[@]} -gt 0 ]] || fail "$program --help lists no options"
    for option in "${options[@]}"; do
        grep -qF -- "$option" <<<"$man_text" || fail "manual page of $program lacks $option"
        grep -qwF -- "$option" "$completion" || fail "completion of $program lacks $option"
    done
    bash -n "$completion" || fail "completion of $program is no valid bash"
done
echo "check_deb: ok (${debs[0]##*/})"
