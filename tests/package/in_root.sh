#!/usr/bin/env bash
# Runs, from the host, the package's life inside a fresh Debian root (mmdebstrap's customize
# hook, with /proc, /sys and /dev mounted there): install, use, upgrade, remove, purge.
#   in_root.sh <root> <package.deb>
set -euo pipefail
root=${1:?}
deb=${2:?}
fail() { echo "not ok - $*"; exit 1; }
ok() { echo "ok - $*"; }
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }

# Every file of the root, apart from what the system itself changes as it runs and dpkg's own
# journal (its per-package records in /var/lib/dpkg/info are kept).
snapshot() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./run -o -path ./tmp \
      -o -path ./var/cache -o -path ./var/log \) -prune -o -print) \
    | grep -Ev '^\./var/lib/dpkg/(status|status-old|available|available-old|diversions|lock.*|triggers/.*|updates/.*)$' \
    | sort
}
snapshot > "$root/tmp/before"

cp "$deb" "$root/tmp/tavelintools.deb"
in_root dpkg -i /tmp/tavelintools.deb > "$root/tmp/dpkg.log" 2>&1 || { cat "$root/tmp/dpkg.log"; fail "dpkg -i"; }
ok "installs with dpkg beside only the dependencies it declares"

in_root ldd /usr/bin/tavelintools /usr/bin/tavelinctl /usr/libexec/tavelintools/vhidflt > "$root/tmp/ldd" 2>&1
if grep -q 'not found' "$root/tmp/ldd"; then grep 'not found' "$root/tmp/ldd"; fail "missing shared libraries"; fi
ok "every shared library of the three programs is there"

unit=/lib/systemd/system/vhidflt.service
if [[ -f "$root$unit" ]]; then
  [[ -L "$root/etc/systemd/system/multi-user.target.wants/vhidflt.service" ]] || fail "the service is not enabled"
  ok "the service is enabled"
fi

# The command-line tool against the simulated keyboard, as an installed program: its settings go
# to the user's configuration directory, never beside the program, and the shipped config.xml
# is read from the data directory.
in_root mkdir -p /tmp/home
in_root env HOME=/tmp/home tavelinctl --platform sim-wired info > "$root/tmp/info" 2>&1 \
  || { cat "$root/tmp/info"; fail "tavelinctl --platform sim-wired info"; }
sed 's/^/info: /' "$root/tmp/info"
grep -qi 'firmware' "$root/tmp/info" || fail "tavelinctl info shows no firmware version"
in_root env HOME=/tmp/home tavelinctl --platform sim-wired paths > "$root/tmp/paths"
grep -qx 'settings:  /tmp/home/.config/TavelinTools' "$root/tmp/paths" || { cat "$root/tmp/paths"; fail "settings directory of the installed program"; }
if [[ -f "$root/usr/share/tavelintools/config.xml" ]]; then
  grep -qx 'config:    /usr/share/tavelintools/config.xml' "$root/tmp/paths" || { cat "$root/tmp/paths"; fail "the shipped config.xml is not read"; }
fi
ok "tavelinctl --platform sim-wired info works as an installed program, its settings in ~/.config"

# Installing the same version again runs the upgrade path of the scripts.
in_root dpkg -i /tmp/tavelintools.deb > "$root/tmp/dpkg.log" 2>&1 || { cat "$root/tmp/dpkg.log"; fail "dpkg -i again"; }
if [[ -f "$root$unit" ]]; then
  [[ -L "$root/etc/systemd/system/multi-user.target.wants/vhidflt.service" ]] || fail "the upgrade disabled the service"
fi
ok "upgrade keeps the service enabled"

in_root dpkg --remove tavelintools > "$root/tmp/dpkg.log" 2>&1 || { cat "$root/tmp/dpkg.log"; fail "dpkg --remove"; }
[[ ! -e "$root/usr/bin/tavelintools" && ! -e "$root$unit" ]] || fail "removal left the program or the unit"
[[ ! -e "$root/etc/systemd/system/multi-user.target.wants/vhidflt.service" ]] || fail "removal left the service enabled"
# The autostart entry stays until the purge, as every file in /etc does; it starts nothing while
# the program is gone (its TryExec).
[[ -f "$root/etc/xdg/autostart/org.tavelintools.TavelinTools.desktop" ]] || fail "removal took the autostart entry before the purge"
grep -qx 'TryExec=/usr/bin/tavelintools' "$root/etc/xdg/autostart/org.tavelintools.TavelinTools.desktop" \
  || fail "the autostart entry has no TryExec"
in_root dpkg --purge tavelintools > "$root/tmp/dpkg.log" 2>&1 || { cat "$root/tmp/dpkg.log"; fail "dpkg --purge"; }
snapshot > "$root/tmp/after"
if ! diff "$root/tmp/before" "$root/tmp/after" > "$root/tmp/left"; then
  cat "$root/tmp/left"
  fail "removal and purge left the root different (above: < gone, > left behind)"
fi
ok "removal and purge leave the root as it was"
