#!/bin/sh
# Runs inside the test VM (busybox sh): plugs a wired keyboard and a receiver in as real USB devices
# (USB gadgets on the dummy host controller, three HID interfaces each), starts the vhidflt daemon so
# its virtual HID device exists, lets the real udevd apply the package's rule, and checks that the
# "uaccess" tag lands on exactly the nodes the rule means: interface 1 of the wired keyboard,
# interface 2 of the receiver and the virtual device; never on an interface that carries typing.
# Prints one "ok - " or "not ok - " line a check, like the checks program.
rules=/etc/udev/rules.d/70-vhidflt.rules
failed=0
say() { echo "$1 - udev rule: $2"; [ "$1" = ok ] || failed=1; }

[ -r "$rules" ] || { say "not ok" "the rule file is not in the VM"; exit 1; }
mount -t configfs none /sys/kernel/config || { say "not ok" "cannot mount configfs"; exit 1; }

# The gadget driver has four HID minors, so the two devices are plugged in one after the other.
# gadget <name> <product id>: a device of three HID interfaces (0, 1, 2) on the dummy controller.
gadget() {
  g=/sys/kernel/config/usb_gadget/$1
  mkdir -p "$g/strings/0x409" "$g/configs/c.1" || return 1
  echo 0x1a2c > "$g/idVendor"; echo "$2" > "$g/idProduct"
  echo "test $1" > "$g/strings/0x409/product"
  for i in 0 1 2; do
    f=$g/functions/hid.if$i
    mkdir "$f" || return 1
    echo 0 > "$f/protocol"; echo 0 > "$f/subclass"; echo 8 > "$f/report_length"
    cat /lib/vendor-report.desc > "$f/report_desc"
    ln -s "$f" "$g/configs/c.1/" || return 1
  done
  echo dummy_udc.0 > "$g/UDC"
}
unplug() {
  g=/sys/kernel/config/usb_gadget/$1
  echo "" > "$g/UDC"
  for i in 0 1 2; do rm "$g/configs/c.1/hid.if$i"; rmdir "$g/functions/hid.if$i"; done
  rmdir "$g/configs/c.1" "$g/strings/0x409" "$g"
}
# Waits (up to 20 s) until <count> hidraw nodes exist and udev has handled them.
settle() {
  n=0
  while [ "$(ls /sys/class/hidraw 2>/dev/null | wc -l)" -lt "$1" ] && [ $n -lt 40 ]; do sleep 0.5; n=$((n + 1)); done
  udevadm trigger --subsystem-match=hidraw --action=add
  udevadm settle --timeout=30
}
# Checks every node of the keyboard's ids and the virtual device; says how many it saw.
check_nodes() {
  seen=0
  for node in /sys/class/hidraw/hidraw*; do
    name=$(basename "$node")
    hid=$(basename "$(readlink -f "$node/device")")
    iface=$(cat "$node/device/../bInterfaceNumber" 2>/dev/null)
    case "$hid" in
      *:1A2C:7E80.*) what="wired keyboard, interface $iface"; want=no; [ "$iface" = 01 ] && want=yes ;;
      *:1A2C:7FFF.*) what="receiver, interface $iface"; want=no; [ "$iface" = 02 ] && want=yes ;;
      *:DEED:FEED.*) what="virtual HID device"; want=yes ;;
      *) continue ;;
    esac
    seen=$((seen + 1))
    tagged=no
    udevadm info --query=property --name="/dev/$name" | grep -q '^TAGS=.*:uaccess:' && tagged=yes
    if [ "$tagged" = "$want" ]; then
      say ok "$what ($name) tagged for the seat user: $tagged"
    else
      say "not ok" "$what ($name) tagged for the seat user: $tagged, expected $want"
    fi
  done
}

# The daemon's socket lives in a directory of its own; its log goes where the VM's failure dump reads.
mkdir -p /run/udev /run/udev-check /tmp
/lib/systemd/systemd-udevd --daemon || { say "not ok" "systemd-udevd did not start"; exit 1; }
/bin/vhidflt-service --user 0 --foreground --socket /run/udev-check/vhidflt.sock >>/tmp/vhidflt.log 2>&1 &
daemon=$!
for device in "wired 0x7e80" "receiver 0x7fff"; do
  set -- $device
  if gadget "$1" "$2"; then
    settle 4
    check_nodes
    [ $seen -eq 4 ] && say ok "the $1 device's three nodes and the virtual one checked" \
      || say "not ok" "$seen of the four nodes appeared with the $1 device"
    unplug "$1"
  else
    say "not ok" "cannot plug in the $1 device's gadget"
  fi
done

kill "$daemon" 2>/dev/null; wait "$daemon" 2>/dev/null
# Seats: a keyboard udev puts at seat1 is left alone by seat0's daemon (the checks program prints
# its own lines).
/bin/kernel_checks seats || failed=1
udevadm control --exit
exit $failed
