#!/usr/bin/env bash
# Start-up to a shown main window, and the program's memory at rest, as whole-process figures
# from /usr/bin/time -v: the program runs against the simulated keyboard on the offscreen
# platform and ends as soon as its window is shown (TAVELIN_QUIT_WHEN_SHOWN=1), so the elapsed
# time is start-up plus teardown and the maximum resident size is the memory of the shown window.
#   tests/bench/startup.sh [build/release]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
app=$build/src/app/TavelinTools
if [[ ! -x "$app" ]]; then echo "startup.sh: $app is not built"; exit 0; fi
if [[ ! -x /usr/bin/time ]]; then echo "startup.sh: /usr/bin/time is missing (apt-get install time)"; exit 0; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
runs=${RUNS:-5}
for i in $(seq 1 "$runs"); do
  env QT_QPA_PLATFORM=offscreen TAVELIN_PLATFORM=sim-wired TAVELIN_HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
      TAVELIN_QUIET=1 TAVELIN_QUIT_WHEN_SHOWN=1 /usr/bin/time -v "$app" 2> "$work/time.$i" >/dev/null
done
# The first run also creates the settings files; report the median of all runs.
for i in $(seq 1 "$runs"); do
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.$i")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.$i")
  # [h:]m:ss.ss -> milliseconds
  awk -F: -v rss="$rss" '{ s = 0; for (k = 1; k <= NF; k++) s = s * 60 + $k; printf "%d %d\n", s * 1000, rss }' <<<"$wall"
done > "$work/figures"
median() { sort -n | awk '{ v[NR] = $1 } END { printf "median %d (min %d, max %d)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
echo "start-up to a shown window and back (offscreen, sim keyboard, $runs runs): $(cut -d' ' -f1 "$work/figures" | median) ms"
echo "memory at rest with the window shown, maximum resident set: $(cut -d' ' -f2 "$work/figures" | median) KiB"
