#!/usr/bin/env bash
# Boots the Debian kernel under qemu (TCG) with a busybox initramfs holding the vhidflt daemon and
# the checks program, and reads the verdicts back over the serial console.
#   run_vm.sh --checks <kernel_checks> --daemon <vhidflt> --work <dir> [--bench [rounds]]
# Exits 0 when every check passed, 1 when one failed, 77 (skipped) when the VM cannot run here,
# always saying why.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
checks= daemon= work= mode=checks rounds=200
while [[ $# -gt 0 ]]; do
  case "$1" in
    --checks) checks=$2; shift 2 ;;
    --daemon) daemon=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --bench) mode=bench; shift; [[ $# -gt 0 && "$1" =~ ^[0-9]+$ ]] && { rounds=$1; shift; } ;;
    *) echo "run_vm.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -x "$checks" && -x "$daemon" && -n "$work" ]] || { echo "run_vm.sh: --checks, --daemon and --work are required" >&2; exit 2; }

# A skip is said plainly: on the test's output and in <work>.skipped, which tools/test prints.
mkdir -p "$(dirname "$work")"
rm -f "$work.skipped"
what="kernel tests"; [[ $mode == bench ]] && what="kernel bench (pass-through-vs-peer and the VM latencies)"
skip() { echo "SKIPPED $what: $*" | tee "$work.skipped"; exit 77; }

# The kernel, qemu and busybox come from Debian's archive.
if ! "$repo/tools/deps" qemu-system-x86 linux-image-amd64 busybox-static cpio kmod udev >"$work.deps.log" 2>&1; then
  skip "could not install qemu-system-x86, linux-image-amd64, busybox-static, cpio, kmod and udev (see $work.deps.log)"
fi
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed"
kernel=$(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V | tail -1)
[[ -n "$kernel" && -r "$kernel" ]] || skip "no readable kernel in /boot"
version=${kernel#/boot/vmlinuz-}
modules=/lib/modules/$version
[[ -d "$modules" ]] || skip "no modules for kernel $version in $modules"
busybox=$(command -v busybox || true)
[[ -n "$busybox" ]] && file -L "$busybox" 2>/dev/null | grep -q "statically linked" || busybox=/bin/busybox
[[ -x "$busybox" ]] || skip "no static busybox"

# --- the initramfs ---------------------------------------------------------------------------
rm -rf "$work"
root=$work/root
mkdir -p "$root"/{bin,lib/modules,proc,sys,dev,run,tmp}
cp "$busybox" "$root/bin/busybox"
for applet in sh mount insmod cat echo poweroff dmesg mkdir ls sleep ln grep wc readlink basename kill; do ln -s busybox "$root/bin/$applet"; done
cp "$daemon" "$root/bin/vhidflt"
cp "$checks" "$root/bin/kernel_checks"
# The daemon as its service unit runs it, as far as the VM can apply the unit: the capability
# bounding set, NoNewPrivileges and UMask (through setpriv). There is no systemd in the VM, so the
# system call filter, the address families, the device policy and the file system view are not
# applied here (systemd-analyze rates them in the unit test of the installer).
setpriv=$(command -v setpriv || true)
[[ -n "$setpriv" ]] || skip "setpriv (util-linux) is not installed"
cp "$setpriv" "$root/bin/setpriv"
unit=$repo/driver/system/vhidflt.service.in
caps=$(sed -n 's/^CapabilityBoundingSet=//p' "$unit" | tr 'A-Z' 'a-z' | sed 's/cap_//g; s/ \+/,+/g')
umask_value=$(sed -n 's/^UMask=//p' "$unit")
no_new=; grep -qx 'NoNewPrivileges=yes' "$unit" && no_new=--no-new-privs
cat > "$root/bin/vhidflt-service" <<SERVICE
#!/bin/sh
umask ${umask_value:-0022}
exec /bin/setpriv --bounding-set=-all${caps:+,+$caps} --inh-caps=-all $no_new /bin/vhidflt "\$@"
SERVICE
chmod +x "$root/bin/vhidflt-service"
# The real udevd with the package's rule, and a vendor-page report descriptor for the USB gadgets
# that stand in for the keyboard and its receiver (udev_rule_check.sh).
udevadm=$(command -v udevadm || true)
[[ -n "$udevadm" ]] || skip "udevadm (udev) is not installed"
mkdir -p "$root/etc/udev/rules.d" "$root/lib/systemd"
cp "$udevadm" "$root/bin/udevadm"
ln -s /bin/udevadm "$root/lib/systemd/systemd-udevd"
cp "$repo/driver/system/70-vhidflt.rules" "$root/etc/udev/rules.d/"
cp "$here/udev_rule_check.sh" "$root/bin/udev_rule_check"
chmod +x "$root/bin/udev_rule_check"
printf '\x06\x00\xff\x09\x01\xa1\x01\x15\x00\x26\xff\x00\x75\x08\x95\x08\x09\x01\x81\x02\x09\x01\x91\x02\xc0' \
  > "$root/lib/vendor-report.desc"
# The benchmark compares the daemon's pass-through with interception-tools' grab-and-reinject
# pipeline (`interception -g <node> | uinput -d <node>`); without the package that figure is skipped.
peers=()
if [[ $mode == bench ]]; then
  if "$repo/tools/deps" interception-tools >>"$work.deps.log" 2>&1 && [[ -x /usr/bin/interception && -x /usr/bin/uinput ]]; then
    peers=(/usr/bin/interception /usr/bin/uinput)
    cp "${peers[@]}" "$root/bin/"
  else
    echo "run_vm.sh: interception-tools could not be installed (see $work.deps.log); its comparison is skipped"
  fi
fi
# Shared libraries of the programs, at the paths the loader looks for them.
for lib in $(ldd "$daemon" "$checks" "$setpriv" "$udevadm" "${peers[@]}" | awk '$2 == "=>" {print $3} $1 ~ /^\// {print $1}' | sort -u); do
  [[ -f "$lib" ]] || continue
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done
# Modules in dependency order, decompressed when the package ships them compressed.
load_order=()
add_module() {
  local name=$1 dep path
  for dep in $(modinfo -k "$version" -F depends "$name" 2>/dev/null | tr ',' ' '); do add_module "$dep"; done
  [[ " ${load_order[*]} " == *" $name "* ]] && return
  path=$(modinfo -k "$version" -n "$name" 2>/dev/null) || return
  [[ "$path" == /* && -f "$path" ]] || return  # built into the kernel
  case "$path" in
    *.ko.xz) xz -dc "$path" > "$root/lib/modules/$name.ko" ;;
    *.ko.zst) zstd -qdc "$path" > "$root/lib/modules/$name.ko" ;;
    *.ko.gz) gzip -dc "$path" > "$root/lib/modules/$name.ko" ;;
    *) cp "$path" "$root/lib/modules/$name.ko" ;;
  esac
  load_order+=("$name")
}
for m in hid uhid hid-generic uinput evdev configfs dummy_hcd usb_f_hid usbhid; do add_module "$m"; done
# Two dummy host controllers: the wired keyboard and the receiver are plugged in at once.
module_args() { [[ $1 == dummy_hcd ]] && echo "num=2"; }
insmods=
for m in "${load_order[@]}"; do insmods+="insmod /lib/modules/$m.ko $(module_args "$m") || echo \"not ok - insmod $m\""$'\n'; done

if [[ $mode == bench ]]; then run="/bin/kernel_checks bench $rounds"; else run="/bin/kernel_checks"; fi
cat > "$root/init" <<INIT
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
$insmods
echo "vm: booted"
$run
status=\$?
if [ "$mode" = checks ]; then /bin/udev_rule_check || status=1; fi
if [ \$status -ne 0 ]; then
  echo "--- input devices"; for d in /sys/class/input/event*; do echo "\$d: \$(cat \$d/device/name)"; done
  echo "--- daemon log"; cat /tmp/vhidflt.log
  [ -f /tmp/interception.log ] && { echo "--- interception-tools log"; cat /tmp/interception.log; }
  echo "--- dmesg"; dmesg | tail -n 80
fi
echo "vm: finished \$status"
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc 2>/dev/null | gzip -1) > "$work/initramfs.gz"

# --- the boot ----------------------------------------------------------------------------------
log=$work/console.log
start=$(date +%s)
# The bench types thousands of keys on an emulated CPU, on a machine that may be busy: more time.
limit=240; [[ $mode == bench ]] && limit=900
timeout $limit qemu-system-x86_64 -accel tcg -m 512 -smp 1 -nographic -no-reboot -nodefaults -serial stdio \
  -kernel "$kernel" -initrd "$work/initramfs.gz" \
  -append "console=ttyS0 quiet panic=-1 loglevel=4" > "$log" 2>&1
qemu_status=$?
elapsed=$(( $(date +%s) - start ))
tr -d '\r' < "$log" > "$log.txt"

if ! grep -q "vm: booted" "$log.txt"; then
  if [[ $qemu_status -eq 124 ]]; then reason="timed out"; else reason="exit status $qemu_status"; fi
  if [[ $qemu_status -ne 0 && $qemu_status -ne 124 ]] && ! grep -q "Booting from ROM" "$log.txt"; then
    cat "$log.txt"
    skip "qemu-system-x86_64 could not start a VM here ($reason)"
  fi
  cat "$log.txt"
  echo "kernel tests: the VM did not reach the test programs ($reason, ${elapsed}s)"
  exit 1
fi
if [[ $mode == bench ]]; then
  grep -E "^(bench|BENCH) " "$log.txt"
  grep -q "vm: finished 0" "$log.txt" && exit 0
  echo "kernel bench: the measurement did not finish; the VM's console:"
  sed -n '/vm: booted/,$p' "$log.txt" | grep -vE "^(bench|BENCH) "
  exit 1
fi
grep -E "^(ok|not ok) - |^figure " "$log.txt"
passed=$(grep -c "^ok - " "$log.txt")
failed=$(grep -c "^not ok - " "$log.txt")
if grep -q "vm: finished 0" "$log.txt" && [[ $failed -eq 0 && $passed -gt 0 ]]; then
  echo "kernel tests: $passed passed in ${elapsed}s (kernel $version)"
  exit 0
fi
echo "kernel tests: $failed failed, $passed passed in ${elapsed}s; the VM's console:"
sed -n '/vm: booted/,$p' "$log.txt" | grep -vE "^(ok) - "
exit 1
