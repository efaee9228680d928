#!/usr/bin/env bash
# Figures of the installed package in a booted Debian 12 system under qemu (TCG, so far above a
# real machine's): login-to-ready and restart-to-ready beside the boot time of the same run, and
# remap-vs-peer, a key typed on a USB gadget keyboard to its replacement on the system's input,
# ours against input-remapper's on a second keyboard in the same boot (tests/system/bench.sh).
set -uo pipefail
cd "$(dirname "$0")/../.."
keys=
for flavour in release debug; do
  [[ -x build/$flavour/tests/system/system_keys ]] && { keys=build/$flavour/tests/system/system_keys; break; }
done
if [[ -z $keys ]]; then
  echo "system_day: skipped, build the system_keys target first"
  exit 0
fi
tests/system/system_test.sh --keys "$keys" --work "build/$flavour/tests/system/bench" --bench "${ROUNDS:-100}"
status=$?
[[ $status -eq 77 ]] && exit 0  # skipped, with the reason printed
exit $status
