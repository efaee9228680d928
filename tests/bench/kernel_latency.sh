#!/usr/bin/env bash
# Latencies inside the test VM (qemu, TCG: an emulated CPU, so the figures are far above a real
# machine's): a key event on the emulated keyboard to the program's listener through the daemon,
# and a carrier write to the key event on the virtual device's evdev node. Median and 99th
# percentile over 200 presses and 200 releases each.
set -uo pipefail
cd "$(dirname "$0")/../.."
for flavour in release debug; do
  checks=build/$flavour/tests/kernel/kernel_checks
  daemon=build/$flavour/driver/vhidflt
  [[ -x $checks && -x $daemon ]] && break
done
if [[ ! -x $checks || ! -x $daemon ]]; then
  echo "kernel_latency: build the kernel_checks and vhidflt targets first"
  exit 0
fi
tests/kernel/run_vm.sh --checks "$checks" --daemon "$daemon" --work "build/$flavour/tests/kernel/vm-bench" --bench "${ROUNDS:-200}"
status=$?
[[ $status -eq 77 ]] && exit 0  # skipped, with the reason printed
exit $status
