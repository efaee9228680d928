#!/bin/sh
# The package installer against a scratch root, without a service manager: what it writes for
# install, what remove takes away, and what it refuses.
set -u
package=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
check() {  # description, then a command that must succeed
    desc=$1; shift
    if "$@" >/dev/null 2>&1; then echo "ok - $desc"; else echo "not ok - $desc"; failures=$((failures + 1)); fi
}
refuses() { ! "$@"; }

# A copy of the package with a stand-in daemon binary.
cp -r "$package" "$scratch/pkg"
printf '#!/bin/sh\n' > "$scratch/pkg/vhidflt"
export VHIDSETUP_ROOT="$scratch/root" VHIDSETUP_OFFLINE=1 VHIDSETUP_USER=1234
unset PKEXEC_UID SUDO_UID || true
tool="$scratch/pkg/vhidsetup"

check "install takes the package's INF" "$tool" install "$scratch/pkg/vhidflt.inf" 'root\vhidev'
unit="$scratch/root/etc/systemd/system/vhidflt.service"
rules="$scratch/root/etc/udev/rules.d/70-vhidflt.rules"
check "the service serves the user who asked" grep -q "ExecStart=/usr/local/libexec/vhidflt --user 1234 \$VHIDFLT_OPTIONS" "$unit"
check "the daemon is copied out of the package" test -x "$scratch/root/usr/local/libexec/vhidflt"
check "the keyboard's hidraw nodes go to the seat's user" grep -q 'KERNELS=="\*:1A2C:7E80.\*", TAG+="uaccess"' "$rules"
check "the receiver's too" grep -q 'KERNELS=="\*:1A2C:7FFF.\*", TAG+="uaccess"' "$rules"
check "the virtual device only to the served user" grep -q 'KERNELS=="\*:DEED:FEED.\*", OWNER="1234", MODE="0600"' "$rules"

check "the virtual-device-only INF leaves capture off" "$tool" install "$scratch/pkg/vhidev.inf" 'root\vhidev'
check "...as its service line says" grep -q -- "--user 1234 --no-capture" "$unit"

mkdir -p "$scratch/elsewhere"
cp "$scratch/pkg/vhidflt.inf" "$scratch/elsewhere/"
check "an INF from outside the package is refused" refuses "$tool" install "$scratch/elsewhere/vhidflt.inf" 'root\vhidev'
check "a missing INF is refused" refuses "$tool" install "$scratch/pkg/none.inf" 'root\vhidev'
check "another hardware id is refused" refuses "$tool" remove 'root\other'
check "an unknown verb is refused" refuses "$tool" update 'root\vhidev'
check "installing needs a user to serve" refuses env -u VHIDSETUP_USER "$tool" install "$scratch/pkg/vhidflt.inf" 'root\vhidev'

check "remove succeeds" "$tool" remove 'root\vhidev'
check "remove takes the service, the rule and the daemon away" \
    sh -c "! test -e '$unit' && ! test -e '$rules' && ! test -e '$scratch/root/usr/local/libexec/vhidflt'"
check "removing twice is fine" "$tool" remove 'root\vhidev'
exit $((failures > 0))
