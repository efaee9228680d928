# The figures of the booted system, sourced by day.sh in bench mode (system_test.sh --bench) once
# the keyboard is plugged in; prints BENCH lines on the console.
# - login-to-ready: alice's session opening (logind's time stamp) to the first reassigned key
#   replaced, beside the boot time of the same run;
# - restart-to-ready: systemctl restart of the service to the first reassigned key replaced;
# - remap-vs-peer: a key typed on the USB keyboard to its replacement on the system's input, ours
#   (the daemon and the program, A gives B) against input-remapper's (its service and a preset
#   giving B for A) on a second gadget keyboard identical but for the product id, which our
#   daemon leaves alone; taking turns, ROUNDS each; beside them the second keyboard's A before
#   anybody remaps it (the emulated USB path and the kernel alone).
uptime_ms() { awk '{printf "%d", $1 * 1000}' /proc/uptime; }
median_p99() {  # numbers on stdin -> "median p99"
  sort -n | awk '{v[NR] = $1} END {if (NR == 0) {print "none none"; exit}
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    i = int(NR * 0.99 + 0.999); if (i < 1) i = 1; if (i > NR) i = NR; print m, v[i]}'
}
bench_line() {  # name project baseline unit goal met
  local ratio; ratio=$(awk -v p="$2" -v b="$3" 'BEGIN {printf "%.2f", (b > 0 ? p / b : 0)}')
  out "BENCH $1 project=$2$4 baseline=$3$4 ratio=$ratio goal=\"$5\" met=$6"
}

login alice 1
if until_ms 60000 is_active alice && replaced_within "$KEY_B" 60000 > /dev/null; then
  opened_us=$(loginctl show-session "$(session_of alice)" -p TimestampMonotonic --value)
  ready=$(( $(uptime_ms) - opened_us / 1000 ))
  bench_line login-to-ready "$ready" "$boot_ms" ms "session opening to the first reassigned key replaced, beside this boot's time (no goal set)" yes
else
  bad "login-to-ready: alice's assignment never applied"; cat "$last_probe" > /dev/ttyS0
fi
restarts=()
for i in 1 2 3; do
  t=$(now_ms); systemctl restart vhidflt.service
  if replaced_within "$KEY_B" 60000 > /dev/null; then restarts+=($(( $(now_ms) - t ))); else bad "restart-to-ready: no replacement within 60 s"; fi
done
if [ ${#restarts[@]} -gt 0 ]; then
  read -r restart_median _ <<< "$(printf '%s\n' "${restarts[@]}" | median_p99)"
  out "bench restart-to-ready: ${restarts[*]} ms (median of ${#restarts[@]})"
  bench_line restart-to-ready "$restart_median" "$boot_ms" ms "service restart to the first reassigned key replaced, beside this boot's time (no goal set)" yes
fi

# input-remapper on the second keyboard.
gadget peer 0x7e81 dummy_udc.1 || bad "cannot plug in the second keyboard's gadget"
peer=$(hidg_of peer kbd)
until_ms 60000 hidraw_of 1A2C:7E81 00 > /dev/null || bad "the second keyboard did not appear"
udevadm settle --timeout=60
# The same key on the second keyboard before anybody remaps it: what the emulated USB path and the
# kernel alone cost, beside which both remappers' figures are read.
: > "$run/alone"
for i in $(seq "$rounds"); do
  "$keys" probe "$peer" "$USAGE_A" 1000 > "$last_probe" 2>&1
  [ "$(pressed_codes)" = "$KEY_A " ] && awk '$1 == "first" {print $3}' "$last_probe" >> "$run/alone"
done
read -r alone_median alone_p99 <<< "$(median_p99 < "$run/alone")"
if ! systemctl start input-remapper-daemon.service; then
  bad "input-remapper's service does not start"
  journalctl -b -u input-remapper-daemon.service --no-pager -n 30 > /dev/ttyS0 2>&1
fi
peer_name=$(timeout 300 input-remapper-control --list-devices 2>/dev/null | grep -m 1 'keyboard peer')
if [ -z "$peer_name" ]; then
  bad "input-remapper does not list the second keyboard"; input-remapper-control --list-devices > /dev/ttyS0 2>&1
else
  # Its service learns where the presets are from a user's input-remapper-control (which says
  # nothing when run as root); the benchmark tells it over D-Bus, then starts the preset.
  conf=/root/.config/input-remapper
  mkdir -p "$conf/presets/$peer_name"
  printf '{"version": "1.5.0", "autoload": {}}\n' > "$conf/config.json"
  # The service knows keys by their evdev names only ("b" needs a desktop session's xmodmap).
  printf '{\n    "mapping": {\n        "1,30,1": ["KEY_B", "keyboard"]\n    }\n}\n' > "$conf/presets/$peer_name/bench.json"
  { timeout 300 busctl call inputremapper.Control /inputremapper/Control inputremapper.Control set_config_dir s "$conf" &&
    timeout 300 busctl call inputremapper.Control /inputremapper/Control inputremapper.Control start_injecting ss "$peer_name" bench; } \
    > "$run/remapper.log" 2>&1 || { bad "input-remapper's service does not start the preset"; cat "$run/remapper.log" > /dev/ttyS0; }
  grep -q '^b true' "$run/remapper.log" || { bad "input-remapper's service refused the preset"; cat "$run/remapper.log" > /dev/ttyS0;
    journalctl -b -u input-remapper-daemon.service --no-pager -n 30 > /dev/ttyS0 2>&1; }
  peer_replaces() { "$keys" probe "$peer" "$USAGE_A" 400 > "$last_probe" 2>&1; [ "$(pressed_codes)" = "$KEY_B " ]; }
  until_ms 30000 peer_replaces || { bad "input-remapper's preset never gave B for A"; cat "$last_probe" > /dev/ttyS0;
    journalctl -b -u input-remapper-daemon.service --no-pager -n 30 > /dev/ttyS0 2>&1; }
  : > "$run/ours"; : > "$run/peer"
  for i in $(seq "$rounds"); do
    for who in ours peer; do
      if [ $who = ours ]; then node=$kbd; else node=$peer; fi
      "$keys" probe "$node" "$USAGE_A" 1000 > "$last_probe" 2>&1
      # Only a clean replacement counts: B first, and A nowhere.
      [ "$(pressed_codes)" = "$KEY_B " ] && awk '$1 == "first" {print $3}' "$last_probe" >> "$run/$who"
    done
  done
  read -r ours_median ours_p99 <<< "$(median_p99 < "$run/ours")"
  read -r peer_median peer_p99 <<< "$(median_p99 < "$run/peer")"
  out "bench remap-vs-peer: USB key report -> replacement key event, $(wc -l < "$run/ours") and $(wc -l < "$run/peer") of $rounds rounds replaced"
  out "bench   ours (vhidflt + the program)  median ${ours_median} us, p99 ${ours_p99} us"
  out "bench   input-remapper 1.5             median ${peer_median} us, p99 ${peer_p99} us"
  out "bench   the keyboard alone (A as A)    median ${alone_median} us, p99 ${alone_p99} us ($(wc -l < "$run/alone") of $rounds rounds)"
  if [ "$ours_median" != none ] && [ "$peer_median" != none ]; then
    met=$(awk -v o="$ours_median" -v p="$peer_median" 'BEGIN {print (o <= p / 2) ? "yes" : "no"}')
    bench_line remap-vs-peer "$ours_median" "$peer_median" us "at most half of input-remapper's median (same boot, taking turns; p99 ours ${ours_p99}us, peer ${peer_p99}us)" "$met"
  fi
fi
