#!/bin/bash
# A day at the keyboard of an installed Debian system, run as root by day.service inside the
# booted guest (system_test.sh builds it): the keyboard plugged in as a USB device, users logging
# in on virtual terminals, the program started by the desktop's autostart entry in their
# sessions, the service restarted and the package reinstalled, suspend, replug, logout, purge.
# Each step prints "ok - " or "not ok - " lines and its elapsed time; the host reads the console.
#   day.sh [bench ROUNDS]
set -u
export LC_ALL=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
lib=/usr/local/lib/day
keys=$lib/keys
run=/run/day
entry=/etc/xdg/autostart/org.tavelintools.TavelinTools.desktop
failed=0
mode=${1:-day}
rounds=${2:-200}
out() { echo "$*" > /dev/ttyS0; }
ok() { out "ok - $*"; }
bad() { out "not ok - $*"; failed=1; }
check() {  # check <description> <command...>
  local what=$1; shift
  if "$@" > "$run/check.out" 2>&1; then ok "$what$(grep -m 1 '^replaced after' "$run/check.out" | sed 's/^/: /')"; return 0; fi
  bad "$what"; sed 's/^/    /' "$run/check.out" | head -n 30 > /dev/ttyS0
  return 1
}
not() { ! "$@"; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
step_start=0
step() { step_no=$1; step_name=$2; step_start=$(now_ms); out "# step $1: $2"; }
step_end() { out "step $step_no took $(( ($(now_ms) - step_start) ))ms: $step_name"; }
# until_ms <ms> <command...>: runs the command until it succeeds, at most for the time given.
until_ms() {
  local limit=$1; shift
  local end=$(( $(now_ms) + limit ))
  while ! "$@"; do
    [ "$(now_ms)" -lt "$end" ] || return 1
    sleep 0.05
  done
}
mkdir -p "$run"

# --- the keyboard: a USB gadget on the dummy host controller --------------------------------------
# Interface 0 types (a boot keyboard); interface 1 carries the mouse, consumer and system
# collections, three vendor collections and the command collection (7) the program opens. Its
# host-to-device reports come through control transfers (no_out_endpoint), so the command
# interface's feature and output reports can be read on its /dev/hidgN.
kbd_desc='05 01 09 06 a1 01 05 07 19 e0 29 e7 15 00 25 01 75 01 95 08 81 02 95 01 75 08 81 01 95 05 75 01 05 08 19 01 29 05 91 02 95 01 75 03 91 01 95 06 75 08 15 00 26 ff 00 05 07 19 00 2a ff 00 81 00 c0'
cmd_desc='05 01 09 02 a1 01 85 01 09 01 a1 00 05 09 19 01 29 05 15 00 25 01 95 05 75 01 81 02 95 01 75 03 81 01 05 01 09 30 09 31 09 38 15 81 25 7f 75 08 95 03 81 06 c0 c0
05 0c 09 01 a1 01 85 02 19 00 2a ff 03 15 00 26 ff 03 75 10 95 01 81 00 c0
05 01 09 80 a1 01 85 03 19 81 29 83 15 01 25 03 75 08 95 01 81 00 c0
06 01 ff 09 01 a1 01 85 04 09 01 15 00 26 ff 00 75 08 95 3f 81 02 c0
06 02 ff 09 01 a1 01 85 05 09 01 15 00 26 ff 00 75 08 95 3f 91 02 c0
06 00 ff 09 02 a1 01 85 06 09 01 15 00 26 ff 00 75 08 95 07 91 02 c0
06 00 ff 09 01 a1 01 85 07 09 01 15 00 26 ff 00 75 08 95 07 81 02 09 02 95 07 b1 02 09 03 95 07 91 02 c0'
# The gadget takes a report descriptor in one write: made in a file first, then copied.
hexbytes() { for b in $1; do printf "\\x$b"; done > "$run/desc"; cat "$run/desc"; }
gadget() {  # gadget <name> <product id> <udc>
  local g=/sys/kernel/config/usb_gadget/$1
  mkdir -p "$g/strings/0x409" "$g/configs/c.1" "$g/functions/hid.kbd" "$g/functions/hid.cmd" || return 1
  echo 0x1a2c > "$g/idVendor"; echo "$2" > "$g/idProduct"; echo 0x0100 > "$g/bcdDevice"
  echo "Tavelin" > "$g/strings/0x409/manufacturer"; echo "Test keyboard $1" > "$g/strings/0x409/product"
  echo "$1-0001" > "$g/strings/0x409/serialnumber"
  echo 1 > "$g/functions/hid.kbd/protocol"; echo 1 > "$g/functions/hid.kbd/subclass"
  echo 8 > "$g/functions/hid.kbd/report_length"
  hexbytes "$kbd_desc" > "$g/functions/hid.kbd/report_desc"
  echo 0 > "$g/functions/hid.cmd/protocol"; echo 0 > "$g/functions/hid.cmd/subclass"
  echo 64 > "$g/functions/hid.cmd/report_length"
  echo 1 > "$g/functions/hid.cmd/no_out_endpoint" || return 1
  hexbytes "$(echo $cmd_desc)" > "$g/functions/hid.cmd/report_desc"
  ln -s "$g/functions/hid.kbd" "$g/configs/c.1/" && ln -s "$g/functions/hid.cmd" "$g/configs/c.1/" || return 1
  echo "$3" > "$g/UDC"
}
hidg_of() { echo "/dev/hidg$(cut -d: -f2 "/sys/kernel/config/usb_gadget/$1/functions/hid.$2/dev")"; }
unplug() { echo "" > "/sys/kernel/config/usb_gadget/$1/UDC"; }
plug() { echo "$2" > "/sys/kernel/config/usb_gadget/$1/UDC"; }
# hidraw_of <VID:PID> <interface>: the hidraw node of that interface of that USB device.
hidraw_of() {
  local n
  for n in /sys/class/hidraw/hidraw*; do
    [ -e "$n" ] || continue
    case "$(basename "$(readlink -f "$n/device")")" in *":$1."*) ;; *) continue ;; esac
    [ "$(cat "$n/device/../bInterfaceNumber" 2>/dev/null)" = "$2" ] && { echo "/dev/$(basename "$n")"; return 0; }
  done
  return 1
}
virtual_hidraw() {
  local n
  for n in /sys/class/hidraw/hidraw*; do
    [ -e "$n" ] || continue
    case "$(basename "$(readlink -f "$n/device")")" in *:DEED:FEED.*) echo "/dev/$(basename "$n")"; return 0 ;; esac
  done
  return 1
}
no_virtual_device() { ! virtual_hidraw > /dev/null; }

# --- what reaches the system ------------------------------------------------------------------
KEY_A=30 KEY_B=48 KEY_C=46 USAGE_A=4
last_probe=$run/probe.txt
probe() { "$keys" probe "$kbd" "$USAGE_A" "${1:-1500}" > "$last_probe" 2>&1; }
first_code() { awk '$1 == "first" {print $2}' "$last_probe"; }
# pressed_codes: every code pressed during the last probe.
pressed_codes() { awk '$1 == "key" && $4 == 1 {print $3}' "$last_probe" | sort -u | tr '\n' ' '; }
# types <code>: typing A gives exactly <code> on the system's input (and A nowhere else).
types() {
  probe "${2:-1500}"
  local codes; codes=$(pressed_codes)
  [ "$codes" = "$1 " ] && return 0
  echo "typing A gave key codes '${codes}' (wanted $1); the events:"; cat "$last_probe"
  return 1
}
passes_through() { types "$KEY_A"; }
# replaced_within <code> <ms>: typing A gives <code> (and never A) within the time given; prints
# the time it took.
replaced_within() {
  local start; start=$(now_ms)
  local end=$(( start + $2 ))
  while :; do
    probe 400
    if [ "$(pressed_codes)" = "$1 " ]; then echo "replaced after $(( $(now_ms) - start ))ms"; return 0; fi
    if [ "$(now_ms)" -ge "$end" ]; then
      echo "typing A still gave '$(pressed_codes)' after $(( $(now_ms) - start ))ms (wanted $1 alone); last events:"
      cat "$last_probe"; return 1
    fi
  done
}

# --- users and their sessions -----------------------------------------------------------------
# A user logs in on a virtual terminal: getty's autologin on ttyN, made active with chvt.
login() {  # login <user> <vt>
  mkdir -p "/run/systemd/system/getty@tty$2.service.d"
  cat > "/run/systemd/system/getty@tty$2.service.d/autologin.conf" <<EOF
[Service]
ExecStart=
ExecStart=-/sbin/agetty --autologin $1 --noclear %I \$TERM
EOF
  systemctl daemon-reload
  systemctl restart "getty@tty$2.service"
  chvt "$2"
}
session_of() {  # the session id of <user> on seat0 (any state)
  loginctl list-sessions --no-legend 2>/dev/null | awk -v u="$1" '$3 == u && $4 == "seat0" {print $1; exit}'
}
active_user() {
  local s; s=$(loginctl show-seat seat0 -p ActiveSession --value 2>/dev/null)
  [ -n "$s" ] || return 1
  [ "$(loginctl show-session "$s" -p State --value)" = active ] || return 1
  loginctl show-session "$s" -p Name --value
}
is_active() { [ "$(active_user)" = "$1" ]; }
# as_user <user> <command line>: runs the command in that user's own login session (its shell
# there reads commands from a pipe, session.sh) and prints its output; its status is the command's.
as_user() {
  local u=$1; shift
  rm -f "$run/$u/rc"
  send "$u" "$*" || { echo "as_user $u: no session reads its commands"; return 1; }
  until_ms 120000 test -e "$run/$u/rc" || { echo "as_user $u: no answer"; return 1; }
  cat "$run/$u/out"
  return "$(cat "$run/$u/rc")"
}
# send <user> <line>: hands the line to the user's session; gives up when none reads it.
send() { timeout 30 sh -c 'echo "$1" > "$2"' send "$2" "$run/$1/cmd"; }
tell() { send "$1" "$2" || echo "tell $1 $2: no session reads its commands" > /dev/ttyS0; }  # tell <user> launch|kill|logout
program_pid() { cat "$run/$1/program.pid" 2>/dev/null; }
program_runs() { local p; p=$(program_pid "$1"); [ -n "$p" ] && kill -0 "$p" 2>/dev/null; }
settings_sums() { (cd "/home/$1/.config/TavelinTools" && find . -type f | sort | xargs -r stat -c '%n %s %Y' && find . -type f | sort | xargs -r sha256sum); }
# The daemon says "ready" in its log once it has grabbed the keyboard and listens: the time limits
# of the program's part count from there (the daemon's own start takes seconds on an emulated CPU).
cursor() { journalctl -u vhidflt.service -n 1 --show-cursor -q -o cat 2>/dev/null | sed -n 's/^-- cursor: //p'; }
ready_after() { journalctl -u vhidflt.service ${1:+--after-cursor="$1"} -o cat -q 2>/dev/null | grep -qx ready; }
service_active() { systemctl is-active --quiet vhidflt.service; }
# served_as <user>: the daemon takes a key read from that user's session (keys served).
served_as() { as_user "$1" run "$keys" served; }

virtual_holds() { "$keys" down | grep -q "^down vhidflt_virtual_input[^ ]* $1\$"; }
nothing_down() { local d; d=$("$keys" down); [ -z "$d" ] || { echo "$d"; return 1; }; }
logged_out() { local u; for u; do loginctl list-sessions --no-legend | awk -v u="$u" '$3 == u' | grep -q . && return 1; done; return 0; }
resumed_since() { [ "$(dmesg | grep -c 'PM: suspend exit')" -gt "$1" ]; }
service_gone() { not systemctl cat vhidflt.service > /dev/null 2>&1 && not pgrep -x vhidflt; }
# Every file the package held, and what its scripts make (the service's options, its runtime
# directory, the autostart entry), is gone.
nothing_left() {
  local f left=0
  for f in $(cat /var/cache/day/files) /etc/default/vhidflt /run/vhidflt /etc/systemd/system/multi-user.target.wants/vhidflt.service; do
    if [ -e "$f" ] && [ ! -d "$f" -o "$f" = /run/vhidflt ]; then echo "left: $f"; left=1; fi
  done
  return $left
}

for u in alice bob; do
  mkdir -p "$run/$u"; mkfifo "$run/$u/cmd"; chown -R "$u:$u" "$run/$u"
done
boot_ms=$(awk '{printf "%d", $1 * 1000}' /proc/uptime)
out "day: booted in ${boot_ms}ms (kernel $(uname -r))"

modprobe dummy_hcd num=2 && modprobe usb_f_hid || bad "the USB gadget modules do not load"
gadget wired 0x7e80 dummy_udc.0 || bad "cannot plug in the keyboard's gadget"
kbd=$(hidg_of wired kbd)
cmdg=$(hidg_of wired cmd)
if ! until_ms 60000 hidraw_of 1A2C:7E80 01 > /dev/null; then
  bad "the keyboard's command interface did not appear"
  { ls -l /sys/class/hidraw/; lsmod | grep -E 'hid|dummy|usb'; dmesg | tail -n 40; } > /dev/ttyS0 2>&1
fi
udevadm settle --timeout=60
: > "$run/host-reports"
"$keys" listen "$cmdg" "$run/host-reports" & listener=$!

if [ "$mode" = bench ]; then
  . "$lib/bench.sh"
  exit $failed
fi

# 1 ------------------------------------------------------------------------------------------
step 1 "boot: the service is up, nobody is served, keys pass through"
check "the vhidflt service runs after boot" until_ms 60000 service_active
check "nobody is at the seat, so no virtual device exists" no_virtual_device
check "the daemon serves nobody: a user without a session is refused" not runuser -u alice -- "$keys" served
check "a key typed on the USB keyboard reaches the system unchanged" until_ms 10000 passes_through
step_end

# 2 ------------------------------------------------------------------------------------------
step 2 "alice logs in on tty1"
login alice 1
check "alice's session on seat0 is active" until_ms 60000 is_active alice
cmd_node=$(hidraw_of 1A2C:7E80 01)
has_acl() { getfacl -p "$1" 2>/dev/null | grep -q "^user:$2:rw"; }
check "the command interface ($cmd_node) is alice's by ACL" until_ms 10000 has_acl "$cmd_node" alice
check "the virtual device exists while alice is served" until_ms 10000 virtual_hidraw
vnode=$(virtual_hidraw)
writable_by() { runuser -u "$2" -- sh -c "printf '' >> '$1'" 2>/dev/null; }
check "alice may write the virtual device ($vnode)" writable_by "$vnode" alice
check "bob may not write the virtual device" not writable_by "$vnode" bob
check "the daemon serves alice" until_ms 20000 served_as alice
step_end

# 3 ------------------------------------------------------------------------------------------
step 3 "the program starts with alice's session; her assignment (A gives B) applies"
check "the package installs the autostart entry" test -f "$entry"
check "the autostart entry starts the program hidden" grep -Eq '^Exec=.*tavelintools.* -hid( |$)' "$entry"
check "the program started by the session runs" until_ms 30000 program_runs alice
check "typing A gives B on the system's input, never A" replaced_within "$KEY_B" 60000
step_end

# 4 ------------------------------------------------------------------------------------------
step 4 "alice sends a lighting command with tavelinctl, without root"
: > "$run/host-reports"
check "tavelinctl effect 3 --brightness 4 --speed 2 succeeds as alice" as_user alice run tavelinctl effect 3 --brightness 4 --speed 2
check "the keyboard receives the command report 07 ff ff 04 04 02 00 00" until_ms 10000 grep -q '^07 ff ff 04 04 02 00 00' "$run/host-reports"
driver_status_says() { as_user "$1" run tavelinctl driver status | grep -q "^filter driver:  $2"; }
check "tavelinctl driver status tells alice the daemon answers her" driver_status_says alice answering
step_end

# 5 ------------------------------------------------------------------------------------------
step 5 "bob logs in on tty2 and becomes active; back to alice"
login bob 2
check "bob's session is the active one" until_ms 60000 is_active bob
check "bob's assignment (A gives C) applies, alice's does not" replaced_within "$KEY_C" 60000
check "alice is refused by the daemon now" not served_as alice
check "tavelinctl driver status tells alice the daemon does not answer her now" driver_status_says alice "not answering"
check "alice may not write the virtual device of bob's session" not writable_by "$(virtual_hidraw)" alice
chvt 1
check "alice's session is active again" until_ms 20000 is_active alice
check "alice's assignment applies again within 2 s of the switch" replaced_within "$KEY_B" 2000
step_end

# 6 ------------------------------------------------------------------------------------------
step 6 "service restart and package reinstall while the program runs"
sums_before=$(settings_sums alice)
c=$(cursor); t=$(now_ms); systemctl restart vhidflt.service
check "the restarted daemon is ready" until_ms 60000 ready_after "$c" && out "    ($(( $(now_ms) - t ))ms after systemctl restart)"
check "assignments apply within 2 s of the daemon being ready" replaced_within "$KEY_B" 2000
c=$(cursor)
apt-get install -y --reinstall /var/cache/day/tavelintools.deb > "$run/apt.log" 2>&1 || { bad "apt install --reinstall"; cat "$run/apt.log" > /dev/ttyS0; }
check "the reinstalled package's daemon is ready" until_ms 60000 ready_after "$c"
check "assignments apply within 2 s of the daemon being ready" replaced_within "$KEY_B" 2000
check "the program kept running" program_runs alice
check "every settings file is unchanged" test "$sums_before" = "$(settings_sums alice)"
step_end

# 7 ------------------------------------------------------------------------------------------
step 7 "the program started while the service is stopped, then the service started"
systemctl stop vhidflt.service
tell alice kill; until_ms 30000 not program_runs alice
check "the program is gone" not program_runs alice
tell alice launch
check "the program runs again without the service" until_ms 30000 program_runs alice
check "keys pass through while the service is stopped" passes_through
c=$(cursor); systemctl start vhidflt.service
check "the started daemon is ready" until_ms 60000 ready_after "$c"
check "assignments apply within 2 s of the daemon being ready" replaced_within "$KEY_B" 2000
step_end

# 8 ------------------------------------------------------------------------------------------
step 8 "a second launch of the program"
# The second launch is judged on its own: a first program that does not work after step 7 is
# started again with the service up.
if ! replaced_within "$KEY_B" 2000 > /dev/null; then
  out "    (the program of step 7 does not replace A: started again with the service running)"
  tell alice kill; until_ms 30000 not program_runs alice; tell alice launch
  check "the program started again replaces A with B" replaced_within "$KEY_B" 60000
fi
first=$(program_pid alice)
sums_before=$(settings_sums alice)
"$keys" press "$kbd" "$USAGE_A"
check "A held down holds B down on the virtual device" until_ms 5000 virtual_holds "$KEY_B"
check "the second launch (the autostart entry's command again) exits 0" as_user alice second
check "B is still held down: nothing was released" virtual_holds "$KEY_B"
"$keys" release "$kbd"
check "the first program still runs" kill -0 "$first"
check "nothing was written to the settings" test "$sums_before" = "$(settings_sums alice)"
check "assignments still apply" replaced_within "$KEY_B" 2000
step_end

# 9 ------------------------------------------------------------------------------------------
step 9 "alice logs out"
rm -f /run/systemd/system/getty@tty1.service.d/autologin.conf; systemctl daemon-reload
"$keys" press "$kbd" "$USAGE_A"
tell alice logout
check "alice's session ends" until_ms 60000 logged_out alice
"$keys" release "$kbd"
check "no key is down on any device" until_ms 5000 nothing_down
chvt 2; until_ms 20000 is_active bob
rm -f /run/systemd/system/getty@tty2.service.d/autologin.conf; systemctl daemon-reload
tell bob logout
check "nobody is logged in" until_ms 60000 logged_out alice bob
check "keys pass through unchanged" until_ms 5000 passes_through
check "no key is down on any device" nothing_down
step_end

# 10 -----------------------------------------------------------------------------------------
step 10 "suspend and resume; the keyboard unplugged and plugged back"
login alice 1
check "alice is active" until_ms 60000 is_active alice
check "assignments apply (the program started with the session)" replaced_within "$KEY_B" 60000
resumes=$(dmesg | grep -c 'PM: suspend exit')
out "day: suspending (the host wakes the guest)"
systemctl suspend
if until_ms 120000 resumed_since "$resumes"; then
  ok "the guest suspended and resumed"
  check "assignments apply after resume" replaced_within "$KEY_B" 10000
else
  bad "the guest did not resume within 120 s (qemu's S3)"
fi
unplug wired; until_ms 20000 not hidraw_of 1A2C:7E80 01
plug wired dummy_udc.0
check "the keyboard is back" until_ms 60000 hidraw_of 1A2C:7E80 01
check "assignments apply after the keyboard is plugged back" replaced_within "$KEY_B" 10000
kill "$listener" 2>/dev/null; "$keys" listen "$cmdg" "$run/host-reports" & listener=$!
step_end

# 11 -----------------------------------------------------------------------------------------
step 11 "apt purge"
apt-get purge -y tavelintools > "$run/apt.log" 2>&1 || { bad "apt purge"; cat "$run/apt.log" > /dev/ttyS0; }
check "the service is gone" service_gone
check "no file of the package is left outside the users' settings" nothing_left
check "the users' settings are kept" test -f /home/alice/.config/TavelinTools/record.xml
check "keys pass through unchanged" until_ms 10000 passes_through
check "no key is down on any device" nothing_down
step_end

kill "$listener" 2>/dev/null
if [ $failed -ne 0 ]; then
  out "--- the service's log"; journalctl -b -u vhidflt.service --no-pager -o short-monotonic | tail -n 60 > /dev/ttyS0
  for u in alice bob; do
    out "--- $u's session"; cat "$run/$u/log" > /dev/ttyS0 2>/dev/null
    out "--- $u's program"; tail -n 40 "$run/$u/program.log" > /dev/ttyS0 2>/dev/null
  done
fi
exit $failed
