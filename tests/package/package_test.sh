#!/usr/bin/env bash
# The Debian package, built as a user gets it (tools/package): its file list and control data,
# lintian (no errors), its AppStream metadata, and a life in a clean Debian 12 root made with
# mmdebstrap from Debian's archive: installed with dpkg against only the dependencies it
# declares, the service enabled, tavelinctl run, installed again as an upgrade, removed and
# purged, after which the root holds exactly the files it held before.
#   package_test.sh <work dir> [package.deb]   (a package given is checked instead of building one)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
work=${1:?usage: package_test.sh <work dir>}
rm -rf "$work"
mkdir -p "$work"
fail() { echo "not ok - $*"; exit 1; }
ok() { echo "ok - $*"; }

"$repo/tools/deps" lintian mmdebstrap desktop-file-utils >/dev/null
deb=${2:-}
[[ -n "$deb" ]] || deb=$("$repo/tools/package" | tail -n 1)
[[ -f "$deb" ]] || fail "tools/package made no package"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# --- control data and file list --------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == tavelintools ]] || fail "package name is '$(field Package)'"
depends=$(field Depends)
echo "depends: $depends"
names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g')
for lib in libqt6widgets6 libudev1 libpugixml1v5 libc6; do
  grep -qx "$lib" <<< "$names" || fail "Depends lacks $lib (dpkg-shlibdeps)"
done
# The layouts are compiled into the program: nothing of Qt's run-time form loader is needed.
if grep -qx libqt6uitools6 <<< "$names"; then fail "Depends names libqt6uitools6"; fi
ok "control data, with the dependencies of the shared libraries"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$' | sort > "$work/files"
required=(
  /usr/bin/tavelintools /usr/bin/tavelinctl /usr/libexec/tavelintools/vhidflt
  /usr/share/tavelintools/uires/uires.idx /usr/share/tavelintools/uires/theme/theme.qss
  /usr/share/tavelintools/uires/translations/lang_cn.qm /usr/share/tavelintools/uires/translations/lang_en.qm
  /usr/share/applications/org.tavelintools.TavelinTools.desktop
  /etc/xdg/autostart/org.tavelintools.TavelinTools.desktop
  /usr/share/metainfo/org.tavelintools.TavelinTools.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/tavelintools.svg
  /usr/share/man/man1/tavelintools.1.gz /usr/share/man/man1/tavelinctl.1.gz
  /usr/share/bash-completion/completions/tavelinctl
  /usr/share/doc/tavelintools/copyright /usr/share/doc/tavelintools/changelog.gz
)
[[ -f "$repo/data/config.xml" ]] && required+=(/usr/share/tavelintools/config.xml)
[[ -f "$repo/driver/system/vhidflt.service.in" ]] && required+=(/lib/systemd/system/vhidflt.service /lib/systemd/system/vhidflt@.service)
for rule in "$repo"/driver/system/*.rules; do
  [[ -f "$rule" ]] && required+=("/lib/udev/rules.d/$(basename "$rule")")
done
for f in "${required[@]}"; do grep -qxF "$f" "$work/files" || fail "the package lacks $f"; done
# Nothing outside the standard places, no translation sources or layouts (they are compiled in),
# nothing of the build tree.
allowed='^/(etc|etc/xdg|etc/xdg/autostart|usr|usr/bin|usr/libexec|usr/share|lib|lib/systemd|lib/systemd/system|lib/udev|lib/udev/rules.d)$|^/usr/bin/(tavelintools|tavelinctl)$|^/usr/libexec/tavelintools(/|$)|^/usr/share/(tavelintools|applications|metainfo|icons|man|bash-completion|doc|doc/tavelintools)(/|$)|^/lib/systemd/system/vhidflt@?\.service$|^/lib/udev/rules\.d/[0-9]+-vhidflt\.rules$|^/etc/xdg/autostart/org\.tavelintools\.TavelinTools\.desktop$'
if grep -Ev "$allowed" "$work/files" > "$work/stray"; then fail "files outside the package's places: $(tr '\n' ' ' < "$work/stray")"; fi
if grep -E '\.ts$|\.ui$|CMake|/build/' "$work/files" > "$work/stray"; then fail "build leftovers: $(tr '\n' ' ' < "$work/stray")"; fi
# The service runs the daemon where the package puts it.
dpkg-deb -x "$deb" "$work/tree"
if [[ -f "$work/tree/lib/systemd/system/vhidflt.service" ]]; then
  grep -q '^ExecStart=/usr/libexec/tavelintools/vhidflt' "$work/tree/lib/systemd/system/vhidflt.service" \
    || fail "the service unit does not start /usr/libexec/tavelintools/vhidflt"
  # One daemon for each further seat: the same service with --seat, never a second one for seat0;
  # /run/vhidflt, where every seat's socket is, outlives each of them.
  seat_unit=$work/tree/lib/systemd/system/vhidflt@.service
  grep -qx 'ExecStart=/usr/libexec/tavelintools/vhidflt --seat %i $VHIDFLT_OPTIONS' "$seat_unit" \
    || fail "the per-seat unit does not start the daemon with --seat %i"
  grep -qx 'ExecCondition=/usr/bin/test %i != seat0' "$seat_unit" || fail "the per-seat unit would run a second daemon for seat0"
  for unit in vhidflt.service vhidflt@.service; do
    grep -qx 'RuntimeDirectoryPreserve=yes' "$work/tree/lib/systemd/system/$unit" \
      || fail "$unit removes /run/vhidflt, and the other seats' sockets with it, when it stops"
  done
fi
# The desktop starts the installed program hidden in the tray; dpkg treats the entry as the
# administrator's file (kept on upgrades, removed on purge).
autostart=$work/tree/etc/xdg/autostart/org.tavelintools.TavelinTools.desktop
grep -qx 'Exec=/usr/bin/tavelintools -hid' "$autostart" || fail "the autostart entry does not start /usr/bin/tavelintools -hid"
desktop-file-validate "$autostart" || fail "desktop-file-validate rejects the autostart entry"
dpkg-deb -I "$deb" conffiles | grep -qx /etc/xdg/autostart/org.tavelintools.TavelinTools.desktop \
  || fail "the autostart entry is not a conffile"
ok "file list ($(wc -l < "$work/files") entries) in the standard places"

appstreamcli validate --no-net "$work/tree/usr/share/metainfo/org.tavelintools.TavelinTools.metainfo.xml" \
  || fail "appstreamcli rejects the metainfo"
ok "AppStream metainfo"

# --- lintian ------------------------------------------------------------------------------------
lintian --fail-on error --tag-display-limit 0 "$deb" > "$work/lintian.txt" 2>&1 || lintian_rc=$?
sed 's/^/lintian: /' "$work/lintian.txt"
grep -q '^E: ' "$work/lintian.txt" && fail "lintian reports errors"
[[ ${lintian_rc:-0} -eq 0 ]] || fail "lintian failed (status $lintian_rc)"
ok "lintian: no errors"

# --- a clean Debian 12 root ---------------------------------------------------------------------
# Only the dependencies the package declares (the first of each choice) beside the essential set.
packages=$(echo "$depends" | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' | grep -v '^$' | paste -sd, -)
# Debian's archive as this machine's apt knows it.
sources=$(grep -lE '^[[:space:]]*(Suites:.*[[:space:]]bookworm([[:space:]]|$)|deb[[:space:]].*[[:space:]]bookworm[[:space:]])' \
  /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null | head -n 1 || true)
[[ -n "$sources" ]] || fail "no apt source for Debian 12 (bookworm) on this machine"
# The root is thrown away afterwards, so dpkg need not sync every file it writes. Packages
# already fetched, by this test before or by this machine's apt (it keeps what it
# installed), are linked into the root's cache instead of fetched again; apt checks each one.
cache="$repo/build/package/apt-cache"
mkdir -p "$cache"
cp "$deb" "$work/tavelintools.deb"
archives=/var/cache/apt/archives
mmdebstrap --variant=essential --include="$packages" --skip=essential/unlink --dpkgopt=force-unsafe-io \
  --setup-hook="mkdir -p \"\$1\"$archives" \
  --setup-hook="for d in '$cache' $archives; do cp -l -n \"\$d\"/*.deb \"\$1\"$archives/ 2>/dev/null || cp -n \"\$d\"/*.deb \"\$1\"$archives/ 2>/dev/null || true; done" \
  --customize-hook="for f in \"\$1\"$archives/*.deb; do [ -e $archives/\${f##*/} ] || cp -n \"\$f\" '$cache'/; done" \
  --customize-hook="'$here/in_root.sh' \"\$1\" '$work/tavelintools.deb'" \
  bookworm /dev/null "$sources" > "$work/mmdebstrap.log" 2>&1 \
  || { sed 's/^/mmdebstrap: /' "$work/mmdebstrap.log" | grep -v '^mmdebstrap: I: ' | tail -n 40; fail "the life in a Debian 12 root (see above)"; }
grep -E '^(ok|not ok) - ' "$work/mmdebstrap.log"
echo "== package test passed"
