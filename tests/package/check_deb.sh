#!/usr/bin/env bash
# Makes the two Debian packages of a build folder and checks them as a packager would:
# - what each holds, and that the command-line package veltor-update depends on no Qt library,
#   nor pulls one as far as apt's lists know, while veltor-updater depends on veltor-update of
#   its own version (dpkg refuses it alone in a clean root and takes it beside veltor-update);
# - veltor-update installed alone into a clean root (dpkg --root): its programs run from there
#   (--version, a flash into the built-in virtual unit), and its manual pages and bash
#   completions name every option that --help lists;
# - the upgrade from the single package veltor-updater of revision 1, which held every file, to
#   the pair: the moved files change hands (Breaks/Replaces), and removing the dialog's package
#   afterwards leaves the command-line updater working;
# - veltor-updater --help without a display, and the desktop entry's Exec under the prefix of
#   the install itself (cmake --install --prefix).
# Usage: check_deb.sh BUILD_DIR VERSION. Exits 77 (skipped) without dpkg-deb.
set -euo pipefail

build_dir=${1:?usage: $0 BUILD_DIR VERSION}
version=${2:?usage: $0 BUILD_DIR VERSION}
command -v dpkg-deb >/dev/null || { echo "check_deb: dpkg-deb not found, skipped"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_deb: $*" >&2; exit 1; }

# dpkg into a root of its own; without root rights under fakeroot. The roots hold no C library
# or Qt, which the dependencies name: only the packages' own relations are checked here.
root_dpkg() { # root, dpkg arguments...
    local root=$1
    shift
    if [[ $(id -u) -eq 0 ]]; then
        dpkg --root="$root" --force-depends --force-script-chrootless "$@"
    else
        fakeroot dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless "$@"
    fi
}
new_root() { # root
    mkdir -p "$1/var/lib/dpkg/info" "$1/var/lib/dpkg/updates"
    touch "$1/var/lib/dpkg/status" "$1/var/lib/dpkg/available"
}
owner() { # root, path
    dpkg-query --admindir="$1/var/lib/dpkg" -S "$2" 2>/dev/null | cut -d: -f1
}

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
cli_deb=$(echo "$scratch"/out/veltor-update_*.deb)
dialog_deb=$(echo "$scratch"/out/veltor-updater_*.deb)
[[ -f $cli_deb ]] || fail "cpack made no veltor-update package: $(ls "$scratch/out")"
deb_version=$(dpkg-deb -f "$cli_deb" Version)

cli_files=$(dpkg-deb -c "$cli_deb")
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
grep -qi 'qt' <<<"$cli_depends" && fail "veltor-update depends on Qt: $cli_depends"
# What installing it pulls, as far as this machine's package lists know the dependencies.
if command -v apt-cache >/dev/null; then
    # shellcheck disable=SC2046 # one word per package
    pulled=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$cli_depends") 2>/dev/null |
        grep -v '^ ' | sort -u || true)
    grep -qi 'qt' <<<"$pulled" && fail "veltor-update pulls Qt: $(tr '\n' ' ' <<<"$pulled")"
fi
grep -q 'usr/bin/veltor-updater$' <<<"$cli_files" && fail "veltor-update holds the dialog"
for path in usr/bin/veltor-update usr/bin/veltor-sim usr/lib/udev/rules.d/60-veltor-update.rules \
    usr/share/man/man1/veltor-update.1.gz usr/share/doc/veltor-update/copyright; do
    grep -q " \./$path\$" <<<"$cli_files" || fail "veltor-update lacks $path"
done

# --- veltor-update alone in a clean root ---
root="$scratch/root"
new_root "$root"
root_dpkg "$root" -i "$cli_deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "installing veltor-update failed"; }
installed=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Package} ${Status}\n')
[[ $installed == "veltor-update install ok installed" ]] || fail "the clean root holds: $installed"
bin="$root/usr/bin"
for program in veltor-update veltor-sim; do
    got=$("$bin/$program" --version)
    [[ $got == "$program $version"* ]] || fail "$program --version printed '$got'"
done
grep -q 'TAG+="uaccess"' "$root/usr/lib/udev/rules.d/60-veltor-update.rules" || fail "the udev rule tags nothing"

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

if [[ ! -f $dialog_deb ]]; then
    echo "check_deb: ok (${cli_deb##*/}; built without the dialog)"
    exit 0
fi

dialog_files=$(dpkg-deb -c "$dialog_deb")
dialog_depends=$(dpkg-deb -f "$dialog_deb" Depends)
grep -qF "veltor-update (= $deb_version)" <<<"$dialog_depends" ||
    fail "veltor-updater does not depend on veltor-update $deb_version: $dialog_depends"
for path in usr/bin/veltor-updater usr/share/man/man1/veltor-updater.1.gz \
    usr/share/applications/veltor-updater.desktop usr/share/metainfo/veltor-updater.metainfo.xml \
    usr/share/icons/hicolor/48x48/apps/veltor-updater.png usr/share/doc/veltor-updater/copyright; do
    grep -q " \./$path\$" <<<"$dialog_files" || fail "veltor-updater lacks $path"
done

# The dialog's package asks for veltor-update of its version: alone in a clean root, dpkg names
# it among what is missing; beside it, it does not.
dialog_root="$scratch/dialog-root"
new_root "$dialog_root"
dialog_alone=$(fakeroot dpkg --root="$dialog_root" --force-not-root --force-script-chrootless \
    -i "$dialog_deb" 2>&1 || true)
grep -qF "depends on veltor-update (= $deb_version)" <<<"$dialog_alone" ||
    fail "veltor-updater installed without veltor-update: $dialog_alone"
root_dpkg "$root" -i "$dialog_deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "installing veltor-updater failed"; }
grep -q "depends on veltor-update" "$scratch/dpkg.log" && fail "veltor-updater did not take the installed veltor-update: $(cat "$scratch/dpkg.log")"

# --- the upgrade from the single package ---
# Revision 1 as it was: one package veltor-updater with every program and file.
old="$scratch/old"
for path in usr/bin/veltor-update usr/bin/veltor-sim usr/bin/veltor-updater \
    usr/share/man/man1/veltor-update.1.gz usr/share/man/man1/veltor-sim.1.gz \
    usr/share/bash-completion/completions/veltor-update \
    usr/share/bash-completion/completions/veltor-sim \
    usr/share/doc/veltor-updater/README.md usr/share/doc/veltor-updater/LICENSE \
    usr/share/doc/veltor-updater/copyright usr/share/doc/veltor-updater/changelog.Debian.gz \
    usr/share/applications/veltor-updater.desktop \
    usr/share/icons/hicolor/48x48/apps/veltor-updater.png; do
    mkdir -p "$old/$(dirname "$path")"
    echo "revision 1" >"$old/$path"
done
mkdir -p "$old/DEBIAN"
printf '%s\n' "Package: veltor-updater" "Version: $version" "Architecture: $(dpkg-deb -f "$cli_deb" Architecture)" \
    "Maintainer: $(dpkg-deb -f "$cli_deb" Maintainer)" "Description: the single package of revision 1" >"$old/DEBIAN/control"
dpkg-deb --root-owner-group -b "$old" "$scratch/old.deb" >/dev/null
upgraded="$scratch/upgraded"
new_root "$upgraded"
root_dpkg "$upgraded" -i "$scratch/old.deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "installing revision 1 failed"; }
# As apt runs it for an upgrade: the new veltor-update breaks the old package until the new
# veltor-updater is unpacked too.
root_dpkg "$upgraded" --auto-deconfigure -i "$cli_deb" "$dialog_deb" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log" >&2; fail "the upgrade to the pair failed"; }
installed=$(dpkg-query --admindir="$upgraded/var/lib/dpkg" -W -f='${Package} ${Version} ${Status}\n')
[[ $installed == *"veltor-update $deb_version install ok installed"* &&
    $installed == *"veltor-updater $deb_version install ok installed"* ]] || fail "after the upgrade: $installed"
[[ $(owner "$upgraded" /usr/bin/veltor-update) == veltor-update ]] || fail "veltor-update was not handed over"
[[ $(owner "$upgraded" /usr/bin/veltor-updater) == veltor-updater ]] || fail "veltor-updater lost its program"
[[ -e $upgraded/usr/share/doc/veltor-updater/LICENSE ]] && fail "revision 1's LICENSE was left behind"
root_dpkg "$upgraded" -r veltor-updater >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "removing veltor-updater failed"; }
"$upgraded/usr/bin/veltor-update" --version >/dev/null || fail "veltor-update went with veltor-updater"

# --- the dialog's program and desktop entry ---
dpkg-deb -x "$dialog_deb" "$scratch/dialog"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$scratch/dialog/usr/bin/veltor-updater" --help) ||
    fail "veltor-updater --help without a display failed"
[[ $help == *"Usage:"*"veltor-updater --help"* ]] || fail "veltor-updater --help printed: $help"
grep -qx 'Exec=/usr/bin/veltor-updater' "$scratch/dialog/usr/share/applications/veltor-updater.desktop" ||
    fail "the package's desktop entry: $(grep Exec "$scratch/dialog/usr/share/applications/veltor-updater.desktop")"
prefix="$scratch/prefix"
cmake --install "$build_dir" --prefix "$prefix" --component dialog >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install --prefix failed"; }
grep -qx "Exec=$prefix/bin/veltor-updater" "$prefix/share/applications/veltor-updater.desktop" ||
    fail "desktop entry under --prefix: $(grep Exec "$prefix/share/applications/veltor-updater.desktop")"
echo "check_deb: ok (${cli_deb##*/}, ${dialog_deb##*/})"
