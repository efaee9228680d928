#!/bin/sh
# The package installer against a scratch root, without a service manager: what it writes for
# install, what remove takes away, and what it refuses.
#   vhidsetup_test.sh <driver/package> <driver/system>
set -u
package=$1
system=$2
# Below the current folder (the build tree): the installer takes a package only from folders that
# nobody but root (here: the test's user) may change, every folder above included (a sticky
# folder such as /tmp counts as unchanged by others).
scratch=$(mktemp -d "$PWD/vhidsetup-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
check() {  # description, then a command that must succeed
    desc=$1; shift
    if "$@" >/dev/null 2>&1; then echo "ok - $desc"; else echo "not ok - $desc"; failures=$((failures + 1)); fi
}
refuses() { ! "$@"; }

# The package as it is installed: the installer, the INFs and the system files side by side, with
# a stand-in daemon binary.
cp -r "$package" "$scratch/pkg"
cp "$system"/* "$scratch/pkg/"
printf '#!/bin/sh\n' > "$scratch/pkg/vhidflt"
export VHIDSETUP_ROOT="$scratch/root" VHIDSETUP_OFFLINE=1
tool="$scratch/pkg/vhidsetup"

check "install takes the package's INF" "$tool" install "$scratch/pkg/vhidflt.inf" 'root\vhidev'
unit="$scratch/root/etc/systemd/system/vhidflt.service"
rules="$scratch/root/etc/udev/rules.d/70-vhidflt.rules"
policy="$scratch/root/usr/share/polkit-1/actions/org.tavelintools.vhidsetup.policy"
check "the service runs the installed daemon and fixes no user" grep -qx 'ExecStart=/usr/local/libexec/vhidflt $VHIDFLT_OPTIONS' "$unit"
check "the unit is the package's, filled in" sh -c "sed 's|@VHIDFLT_DAEMON@|/usr/local/libexec/vhidflt|' '$system/vhidflt.service.in' | cmp -s - '$unit'"
# The confinement of the installed unit, as systemd rates it (0 is fully confined, 10 exposed).
if command -v systemd-analyze >/dev/null 2>&1; then
    check "the installed unit's exposure is at most 3.5" \
        systemd-analyze security --offline=true --threshold=35 --no-pager "$unit"
else
    echo "ok - # SKIP systemd-analyze is not installed"
fi
check "the daemon is copied out of the package" test -x "$scratch/root/usr/local/libexec/vhidflt"
check "the rule is the package's" cmp -s "$system/70-vhidflt.rules" "$rules"
check "the polkit action is the package's file as it stands" cmp -s "$system/org.tavelintools.vhidsetup.policy" "$policy"
check "...naming the installer's root-owned copy" test -x "$scratch/root/usr/local/libexec/vhidsetup"

check "the virtual-device-only INF leaves capture off" "$tool" install "$scratch/pkg/vhidev.inf" 'root\vhidev'
check "...as its service line says" grep -qx 'ExecStart=/usr/local/libexec/vhidflt --no-capture $VHIDFLT_OPTIONS' "$unit"

mkdir -p "$scratch/elsewhere"
cp "$scratch/pkg/vhidflt.inf" "$scratch/elsewhere/"
check "an INF from outside the package is refused" refuses "$tool" install "$scratch/elsewhere/vhidflt.inf" 'root\vhidev'
check "a missing INF is refused" refuses "$tool" install "$scratch/pkg/none.inf" 'root\vhidev'
check "another hardware id is refused" refuses "$tool" remove 'root\other'
check "an unknown verb is refused" refuses "$tool" update 'root\vhidev'
rm "$scratch/pkg/70-vhidflt.rules"
check "a package without its udev rule is refused" refuses "$tool" install "$scratch/pkg/vhidflt.inf" 'root\vhidev'
cp "$system/70-vhidflt.rules" "$scratch/pkg/"

check "remove succeeds" "$tool" remove 'root\vhidev'
check "remove takes the service, the rule, the daemon and the action away" \
    sh -c "! test -e '$unit' && ! test -e '$rules' && ! test -e '$policy' && ! test -e '$scratch/root/usr/local/libexec/vhidflt'"
check "removing twice is fine" "$tool" remove 'root\vhidev'

# Hostile folder names: each refused with a clear message before anything is written.
unchanged() { [ ! -e "$1" ] || [ -z "$(ls -A "$1")" ]; }
n=0
for name in 'double"quote' "single'quote" 'pipe|name' 'x</annotate></action><action id="evil">' 'new
line' 'with space'; do
    n=$((n + 1))
    dir="$scratch/hostile$n/$name/pkg"
    mkdir -p "$dir"
    cp "$scratch/pkg/"* "$dir/"
    out="$scratch/hostile$n.out"
    VHIDSETUP_ROOT="$scratch/hostile$n-root" "$dir/vhidsetup" install "$dir/vhidflt.inf" 'root\vhidev' >"$out" 2>&1
    status=$?
    check "a package folder named '$name' is refused" test $status -ne 0
    check "...saying why" grep -q "refusing the path" "$out"
    check "...with nothing installed" unchanged "$scratch/hostile$n-root"
done

# A package that others may change is not installed from: a folder writable by everyone, and
# (where the test may give files away) a folder of another user.
mkdir -p "$scratch/open/pkg"
cp "$scratch/pkg/"* "$scratch/open/pkg/"
chmod 0777 "$scratch/open"
VHIDSETUP_ROOT="$scratch/open-root" "$scratch/open/pkg/vhidsetup" install "$scratch/open/pkg/vhidflt.inf" 'root\vhidev' >"$scratch/open.out" 2>&1
check "a package below a folder everyone may write is refused" test $? -ne 0
check "...saying why and what to do" grep -q "copy the package to a folder only root can write" "$scratch/open.out"
check "...with nothing installed" unchanged "$scratch/open-root"
# A sticky folder everyone may write (as /tmp is) lets nobody else rename or remove the package's
# own folder below it: taken. The package's own folder gets no such exception.
chmod 1777 "$scratch/open"
check "a package in its owner's folder below a sticky folder (/tmp) is taken" \
    env VHIDSETUP_ROOT="$scratch/sticky-root" "$scratch/open/pkg/vhidsetup" install "$scratch/open/pkg/vhidflt.inf" 'root\vhidev'
chmod 1777 "$scratch/open/pkg"
VHIDSETUP_ROOT="$scratch/sticky-pkg-root" "$scratch/open/pkg/vhidsetup" install "$scratch/open/pkg/vhidflt.inf" 'root\vhidev' >/dev/null 2>&1
check "a package whose own folder everyone may write is refused, sticky or not" test $? -ne 0
check "...with nothing installed" unchanged "$scratch/sticky-pkg-root"
chmod 0755 "$scratch/open/pkg"
chmod 0755 "$scratch/open"
chmod 0666 "$scratch/open/pkg/vhidflt"
check "a daemon file others may write is refused" refuses "$scratch/open/pkg/vhidsetup" install "$scratch/open/pkg/vhidflt.inf" 'root\vhidev'
chmod 0755 "$scratch/open/pkg/vhidflt"
if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534 "$scratch/open/pkg"
    VHIDSETUP_ROOT="$scratch/owned-root" "$scratch/open/pkg/vhidsetup" install "$scratch/open/pkg/vhidflt.inf" 'root\vhidev' >/dev/null 2>&1
    check "a package owned by another user is refused" test $? -ne 0
    check "...with nothing installed" unchanged "$scratch/owned-root"
    chown -R 0 "$scratch/open/pkg"
else
    echo "ok - # SKIP a package of another user: the test runs without the right to give files away"
fi

# A distribution package that ships the service: the installer starts it and installs nothing.
mkdir -p "$scratch/root/usr/lib/systemd/system"
cp "$unit" "$scratch/root/usr/lib/systemd/system/vhidflt.service" 2>/dev/null ||
    sed 's|@VHIDFLT_DAEMON@|/usr/libexec/vhidflt|' "$system/vhidflt.service.in" > "$scratch/root/usr/lib/systemd/system/vhidflt.service"
check "with a packaged service nothing is copied" sh -c "'$tool' install '$scratch/pkg/vhidflt.inf' 'root\\vhidev' && ! test -e '$unit' && ! test -e '$scratch/root/usr/local/libexec/vhidflt'"
exit $((failures > 0))
