#!/usr/bin/env bash
# Latencies inside the test VM (qemu, TCG: an emulated CPU, so the figures are far above a real
# machine's), each over ROUNDS presses and as many releases (default 500 each):
# - the pass-through: a key report written to uhid -> the key event read on the node that passes
#   it on, for the daemon's pass-through device and for interception-tools' grab-and-reinject
#   pipeline on an identical emulated keyboard, beside the raw node of a third one that nobody
#   grabs (the floor), interleaved in one boot; once with no client and once with the program's
#   channel connected, which gives the BENCH line pass-through-vs-peer (added latency over the floor);
# - a key event on the emulated keyboard -> the program's listener through the daemon;
# - a carrier write -> the key event on the virtual device's evdev node.
set -uo pipefail
cd "$(dirname "$0")/../.."
for flavour in release debug; do
  checks=build/$flavour/tests/kernel/kernel_checks
  daemon=build/$flavour/driver/vhidflt
  [[ -x $checks && -x $daemon ]] && break
done
if [[ ! -x $checks || ! -x $daemon ]]; then
  echo "kernel_latency: skipped, build the kernel_checks and vhidflt targets first"
  exit 0
fi
tests/kernel/run_vm.sh --checks "$checks" --daemon "$daemon" --work "build/$flavour/tests/kernel/vm-bench" --bench "${ROUNDS:-500}"
status=$?
[[ $status -eq 77 ]] && exit 0  # skipped, with the reason printed
exit $status
