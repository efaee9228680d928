#!/usr/bin/env bash
# The system test: a Debian 12 system built with mmdebstrap from Debian's archive, the package
# installed into it with apt (its declared dependencies from the archive), booted under qemu with
# systemd, udevd and logind, and a day at its keyboard (day.sh), the keyboard being a USB gadget
# on the kernel's dummy host controller.
#   system_test.sh --work DIR --keys KEYS [--deb PACKAGE.deb] [--bench [ROUNDS]]
# KEYS is the static helper built from keys.c. Without --deb the package is built (tools/package).
# The root without the package is cached in build/system/ by the list of packages it holds, so a
# second run only installs the package, makes the disk image and boots.
# Exits 0 when the day passed, 1 when a step failed, 77 (skipped) when qemu or mmdebstrap cannot
# run here, always saying why.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
work= keys= deb= mode=day rounds=200
while [[ $# -gt 0 ]]; do
  case "$1" in
    --work) work=$2; shift 2 ;;
    --keys) keys=$2; shift 2 ;;
    --deb) deb=$2; shift 2 ;;
    --bench) mode=bench; shift; [[ $# -gt 0 && "$1" =~ ^[0-9]+$ ]] && { rounds=$1; shift; } ;;
    *) echo "system_test.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -n "$work" && -x "$keys" ]] || { echo "system_test.sh: --work and --keys are required" >&2; exit 2; }
mkdir -p "$(dirname "$work")"
rm -f "$work.skipped"
what="system test"; [[ $mode == bench ]] && what="system bench (login-to-ready, restart-to-ready, remap-vs-peer)"
skip() { echo "SKIPPED $what: $*" | tee "$work.skipped"; exit 77; }
fail() { echo "not ok - $*"; exit 1; }
elapsed() { echo $(( $(date +%s) - started ))s; }
started=$(date +%s)

if ! "$repo/tools/deps" qemu-system-x86 mmdebstrap e2fsprogs python3 > "$work.deps.log" 2>&1; then
  skip "could not install qemu-system-x86, mmdebstrap, e2fsprogs and python3 (see $work.deps.log)"
fi
command -v qemu-system-x86_64 > /dev/null || skip "qemu-system-x86_64 is not installed"
command -v mmdebstrap > /dev/null || skip "mmdebstrap is not installed"
[[ $(id -u) -eq 0 ]] || skip "building the root needs root (chroot, ownership of its files)"

# --- the package ----------------------------------------------------------------------------
if [[ -z "$deb" ]]; then
  deb=$("$repo/tools/package" 2> "$work.package.log" | tail -n 1) || { tail -n 30 "$work.package.log"; fail "tools/package"; }
fi
[[ -f "$deb" ]] || fail "no package at '$deb'"
echo "package: $(basename "$deb") ($(elapsed))"

# --- the root, cached by what it holds ----------------------------------------------------------
# The system's own packages and the libraries the package is known to need (so that a run seldom
# fetches anything). The package itself is installed into a copy of this root with apt, which
# fetches from the archive whatever else it declares; so is, for the benchmark, the peer it is
# compared with (input-remapper's service; its GUI plays no part in remapping).
base=(systemd-sysv udev dbus libpam-systemd linux-image-amd64 initramfs-tools login util-linux kmod kbd zstd acl procps
      libqt6widgets6 libpugixml1v5)
extra=()
[[ $mode == bench ]] && extra=(input-remapper-daemon)
packages=$(printf '%s\n' "${base[@]}" | sort -u | paste -sd, -)
sources=$(grep -lE '^[[:space:]]*(Suites:.*[[:space:]]bookworm([[:space:]]|$)|deb[[:space:]].*[[:space:]]bookworm[[:space:]])' \
  /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null | head -n 1 || true)
[[ -n "$sources" ]] || skip "no apt source for Debian 12 (bookworm) on this machine"
cachedir=$repo/build/system
mkdir -p "$cachedir/apt-cache"
key=$( (echo "$packages"; cat "$sources") | sha256sum | cut -c1-16)
tarball=$cachedir/root-$key.tar
if [[ ! -f "$tarball" ]]; then
  echo "building the root ($packages)"
  rm -rf "$cachedir"/root-*.tar "$cachedir"/root-*.tar.new
  # Packages fetched before (by this test, the package test or this machine's apt) are linked
  # into the root's cache instead of fetched again; apt checks each one.
  archives=/var/cache/apt/archives
  # The initramfs only has to find a virtio disk with ext4 on it: a small list of modules, lightly
  # compressed, is made in seconds where the default (most modules, zstd -9) takes minutes.
  initramfs_conf='mkdir -p "$1/etc/initramfs-tools/conf.d"; printf "MODULES=list\nCOMPRESS=zstd\nCOMPRESSLEVEL=1\n" > "$1/etc/initramfs-tools/conf.d/system-test.conf"; mkdir -p "$1/usr/share/initramfs-tools/modules.d"; printf "virtio_pci\nvirtio_blk\next4\n" > "$1/usr/share/initramfs-tools/modules.d/system-test"'
  # The root is written as a tarball whatever its name ends in (".new" alone would make a folder).
  mmdebstrap --variant=minbase --format=tar --include="$packages" --dpkgopt=force-unsafe-io --essential-hook="$initramfs_conf" \
    --setup-hook="mkdir -p \"\$1\"$archives" \
    --setup-hook="for d in '$cachedir/apt-cache' '$repo/build/package/apt-cache' $archives; do cp -l -n \"\$d\"/*.deb \"\$1\"$archives/ 2>/dev/null || cp -n \"\$d\"/*.deb \"\$1\"$archives/ 2>/dev/null || true; done" \
    --customize-hook="for f in \"\$1\"$archives/*.deb; do [ -e $archives/\${f##*/} ] || cp -n \"\$f\" '$cachedir/apt-cache'/; done" \
    bookworm "$tarball.new" "$sources" > "$work.mmdebstrap.log" 2>&1 \
    || { grep -v '^I: ' "$work.mmdebstrap.log" | tail -n 30; rm -rf "$tarball.new"; fail "mmdebstrap could not build the root"; }
  mv "$tarball.new" "$tarball"
  echo "root built ($(elapsed), $(du -m "$tarball" | cut -f1) MB)"
else
  echo "root from the cache: $tarball"
fi

# --- this run's system: the package installed with apt, the users, the day -----------------------
root=$work/root
cleanup() {
  umount "$root/proc" 2>/dev/null
  [[ -n "${qemu_pid:-}" ]] && kill "$qemu_pid" 2>/dev/null
  [[ -n "${waker_pid:-}" ]] && kill "$waker_pid" 2>/dev/null
}
trap cleanup EXIT
trap "exit 1" TERM INT
rm -rf "$work"
mkdir -p "$root"
tar -C "$root" -xf "$tarball" || fail "cannot unpack $tarball"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
mkdir -p "$root/var/cache/day" "$root/usr/local/lib/day"
cp "$deb" "$root/var/cache/day/tavelintools.deb"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$' > "$root/var/cache/day/files"
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null
archives=$root/var/cache/apt/archives
mkdir -p "$archives"
cp -l -n "$cachedir"/apt-cache/*.deb "$archives/" 2>/dev/null || cp -n "$cachedir"/apt-cache/*.deb "$archives/" 2>/dev/null
apt_install() { in_root apt-get install -y -o Dpkg::Options::=--force-unsafe-io /var/cache/day/tavelintools.deb "${extra[@]}" >> "$work/apt.log" 2>&1; }
# A dependency the root lacks is fetched from the archive: that needs the package lists.
apt_install || { in_root apt-get update >> "$work/apt.log" 2>&1 && apt_install; } \
  || { umount "$root/proc"; tail -n 30 "$work/apt.log"; fail "apt install ./$(basename "$deb") in the root"; }
for f in "$archives"/*.deb; do [[ -e $f && ! -e $cachedir/apt-cache/${f##*/} ]] && cp "$f" "$cachedir/apt-cache/"; done
in_root apt-get clean
umount "$root/proc"
echo "ok - apt install ./$(basename "$deb") in the Debian 12 root"

cp "$here/day.sh" "$here/session.sh" "$here/bench.sh" "$root/usr/local/lib/day/"
cp "$keys" "$root/usr/local/lib/day/keys"
chmod 755 "$root/usr/local/lib/day/"*
# Two users, each with one assignment made earlier in the settings files: A gives B for alice,
# A gives C for bob. Their login shells become session.sh, which starts the program as the
# desktop does.
assignment() {
  printf '<?xml version="1.0"?>\n<record code="70004" play="1" type="1" repeat="1" name="A" group="%s">\n\t<item code="%s" state="1" delay="0" name="%s" />\n</record>\n' "$1" "$2" "$1"
}
for user in alice:70005:B bob:70006:C; do
  IFS=: read -r name code key <<< "$user"
  in_root useradd -m -s /bin/bash "$name" || fail "useradd $name"
  mkdir -p "$root/home/$name/.config/TavelinTools"
  assignment "$key" "$code" > "$root/home/$name/.config/TavelinTools/record.xml"
  echo '[ -p "/run/day/$USER/cmd" ] && exec /usr/local/lib/day/session.sh' > "$root/home/$name/.profile"
  in_root chown -R "$name:$name" "/home/$name"
done
cat > "$root/etc/systemd/system/day.service" <<EOF
[Unit]
Description=The system test's day at the keyboard
After=systemd-logind.service systemd-user-sessions.service systemd-udevd.service vhidflt.service

[Service]
Type=simple
ExecStart=/bin/sh -c '/usr/local/lib/day/day.sh $mode $rounds; echo "day: finished \$?" > /dev/ttyS0; systemctl poweroff'

[Install]
WantedBy=multi-user.target
EOF
in_root systemctl enable day.service > /dev/null 2>&1 || fail "cannot enable day.service"
# input-remapper's service is a Python program that has to own its D-Bus name within systemd's
# 90 s; on an emulated CPU its start takes longer, so the benchmark gives it more time.
if [[ $mode == bench ]]; then
  mkdir -p "$root/etc/systemd/system/input-remapper-daemon.service.d"
  printf '[Service]\nTimeoutStartSec=600\n' > "$root/etc/systemd/system/input-remapper-daemon.service.d/slow-cpu.conf"
  # Its udev rule starts a Python program for every input device that appears (to load presets
  # at plug-in): on an emulated CPU that holds udev's workers for minutes at boot. The benchmark
  # starts its preset itself.
  ln -sf /dev/null "$root/etc/udev/rules.d/60-input-remapper-daemon.rules"
fi
# Nobody logs in at boot (day.sh starts each getty with its autologin), the serial console stays
# the test's, logout ends the user's processes, and nothing runs apt behind the test's back.
rm -f "$root/etc/systemd/system/getty.target.wants/getty@tty1.service"
in_root systemctl mask serial-getty@ttyS0.service apt-daily.timer apt-daily-upgrade.timer dpkg-db-backup.timer > /dev/null 2>&1
mkdir -p "$root/etc/systemd/logind.conf.d"
printf '[Login]\nNAutoVTs=0\nReserveVT=0\nKillUserProcesses=yes\n' > "$root/etc/systemd/logind.conf.d/day.conf"
echo day > "$root/etc/hostname"
echo '/dev/vda / ext4 rw 0 1' > "$root/etc/fstab"
kernel=$(ls -1 "$root"/boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)
initrd=$(ls -1 "$root"/boot/initrd.img-* 2>/dev/null | sort -V | tail -n 1)
[[ -f "$kernel" && -f "$initrd" ]] || fail "the root has no kernel or initramfs in /boot"
cp "$kernel" "$work/vmlinuz"; cp "$initrd" "$work/initrd.img"
mke2fs -q -t ext4 -d "$root" "$work/root.img" 4G > "$work/mke2fs.log" 2>&1 || fail "mke2fs could not make the disk image"
rm -rf "$root"
echo "ok - the disk image ($(elapsed))"

# --- the boot -----------------------------------------------------------------------------------
# TCG: KVM is not usable here. S3 is enabled so that the guest can suspend; the host wakes it
# through QMP (the waker below answers every SUSPEND event with system_wakeup).
console=$work/console.log
limit=2400
booted=$(date +%s)
qemu-system-x86_64 -accel tcg -m 2048 -smp 2 -display none -vga std -nic none -monitor none \
  -serial "file:$console" -no-reboot -global PIIX4_PM.disable_s3=0 -qmp "unix:$work/qmp.sock,server=on,wait=off" \
  -kernel "$work/vmlinuz" -initrd "$work/initrd.img" -drive "file=$work/root.img,if=virtio,format=raw" \
  -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 systemd.show_status=0 panic=-1" \
  > "$work/qemu.log" 2>&1 &
qemu_pid=$!
python3 - "$work/qmp.sock" > "$work/waker.log" 2>&1 <<'PY' &
import json, socket, sys, time
path = sys.argv[1]
for _ in range(600):
    try:
        s = socket.socket(socket.AF_UNIX); s.connect(path); break
    except OSError:
        time.sleep(0.1)
else:
    sys.exit("no QMP socket")
f = s.makefile("rw")
def send(cmd):
    f.write(json.dumps({"execute": cmd}) + "\n"); f.flush()
f.readline(); send("qmp_capabilities")
for line in f:
    msg = json.loads(line)
    if msg.get("event") == "SUSPEND":
        print("suspended; waking the guest", flush=True)
        time.sleep(1)
        send("system_wakeup")
    elif msg.get("event"):
        print("event", msg["event"], flush=True)
PY
waker_pid=$!
# The guest powers off when the day ends; the console says how it went.
deadline=$(( booted + limit ))
while kill -0 "$qemu_pid" 2>/dev/null && [[ $(date +%s) -lt $deadline ]]; do
  sleep 1  # polling a child process's end with a bound; qemu has no other signal for it here
done
if kill -0 "$qemu_pid" 2>/dev/null; then
  kill "$qemu_pid"; wait "$qemu_pid" 2>/dev/null
  timed_out=1
else
  wait "$qemu_pid"; qemu_status=$?
fi
qemu_pid=
kill "$waker_pid" 2>/dev/null; wait "$waker_pid" 2>/dev/null; waker_pid=
tr -d '\r' < "$console" > "$console.txt" 2>/dev/null || touch "$console.txt"
if ! grep -q '^day: booted' "$console.txt"; then
  if [[ -z "${timed_out:-}" && ${qemu_status:-0} -ne 0 ]] && [[ ! -s "$console.txt" ]]; then
    cat "$work/qemu.log"
    skip "qemu-system-x86_64 could not start a VM here (exit status $qemu_status)"
  fi
  tail -n 60 "$console.txt"
  fail "the guest did not reach the day's script ($(elapsed))"
fi
grep -E '^(ok|not ok) - |^    |^# step|^step |^day: |^BENCH|^bench ' "$console.txt"
[[ -n "${timed_out:-}" ]] && fail "the day did not end within ${limit}s"
echo "system test: boot and day $(( $(date +%s) - booted ))s, whole run $(elapsed)"
grep -q '^day: finished 0' "$console.txt" && ! grep -q '^not ok - ' "$console.txt" && exit 0
exit 1
