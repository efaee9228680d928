#!/usr/bin/env bash
# Start-up to a shown main window, the program's memory at rest and its CPU use while idle, each
# beside a bare Qt window (tests/bench/bare_window.cpp) measured the same way in the same run.
# Start-up and memory are whole-process figures from /usr/bin/time -v: the program runs against
# the simulated keyboard on the offscreen platform and ends as soon as its window is shown
# (TAVELIN_QUIT_WHEN_SHOWN=1), so the elapsed time is start-up plus teardown and the maximum
# resident size is the memory of the shown window. Idle CPU is the CPU time a shown window uses
# over 10 s once it has settled (3 s after its start), from /proc/<pid>/stat.
#   tests/bench/startup.sh [build/release]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
app=$build/src/app/TavelinTools
bare=$build/tests/bench/bare_window
if [[ ! -x "$app" ]]; then echo "startup.sh: $app is not built"; exit 0; fi
if [[ ! -x /usr/bin/time ]]; then echo "startup.sh: /usr/bin/time is missing (apt-get install time)"; exit 0; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
runs=${RUNS:-5}
run_env=(env QT_QPA_PLATFORM=offscreen TAVELIN_PLATFORM=sim-wired TAVELIN_HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
         TAVELIN_SIMULATOR=0)
# [h:]m:ss.ss -> milliseconds, then the maximum resident size in KiB
figures() {
  local wall rss
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$1")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$1")
  awk -F: -v rss="$rss" '{ s = 0; for (k = 1; k <= NF; k++) s = s * 60 + $k; printf "%d %d\n", s * 1000, rss }' <<<"$wall"
}
# Runs interleaved, so a change of the machine's load hits both alike.
for i in $(seq 1 "$runs"); do
  "${run_env[@]}" TAVELIN_QUIT_WHEN_SHOWN=1 /usr/bin/time -v "$app" 2> "$work/time.$i" >/dev/null
  figures "$work/time.$i" >> "$work/app"
  if [[ -x "$bare" ]]; then
    "${run_env[@]}" TAVELIN_QUIT_WHEN_SHOWN=1 /usr/bin/time -v "$bare" 2> "$work/bare.$i" >/dev/null
    figures "$work/bare.$i" >> "$work/bare"
  fi
done
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
app_ms=$(cut -d' ' -f1 "$work/app" | median)
app_rss=$(cut -d' ' -f2 "$work/app" | median)
echo "start-up to a shown window and back (offscreen, sim keyboard, $runs runs): median $app_ms ms"
echo "memory at rest with the window shown, maximum resident set: median $app_rss KiB"

# CPU seconds (user + system) a process has used, from its stat line.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
idle_percent() {
  "${run_env[@]}" "$@" >/dev/null 2>&1 &
  local pid=$! before after
  sleep 3
  before=$(cpu_ticks "$pid")
  sleep 10
  after=$(cpu_ticks "$pid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.3f", t / hz / 10 * 100 }'
}
app_idle=$(idle_percent "$app")
line() {  # name project baseline unit goal met
  awk -v n="$1" -v p="$2" -v b="$3" -v u="$4" -v g="$5" -v m="$6" 'BEGIN {
    r = b > 0 ? sprintf("%.2f", p / b) : (p == 0 ? "1.00" : "inf")
    printf "BENCH %s project=%s%s baseline=%s%s ratio=%s goal=\"%s\" met=%s\n", n, p, u, b, u, r, g, m }'
}
yes_no() { awk -v c="$1" 'BEGIN { print (c ? "yes" : "no") }'; }
if [[ -x "$bare" ]]; then
  bare_ms=$(cut -d' ' -f1 "$work/bare" | median)
  bare_rss=$(cut -d' ' -f2 "$work/bare" | median)
  bare_idle=$(idle_percent "$bare")
else
  bare_ms=0 bare_rss=0 bare_idle=0
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
line startup "$app_ms" "$bare_ms" ms "< 500 ms" "$(yes_no "$app_ms < 500")"
line rss "$((app_rss / 1024))" "$((bare_rss / 1024))" MiB "< 80 MB" "$(yes_no "$app_rss * 1024 < 80000000")"
line idle-cpu "$app_idle" "$bare_idle" % "< 0.2 % of a core" "$(yes_no "$app_idle < 0.2")"
