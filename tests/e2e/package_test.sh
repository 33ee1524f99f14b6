#!/usr/bin/env bash
# Installs the Debian package on this machine, runs the installed tracker
# headless against the installed head simulator on the sample footage (the
# steering scenario of e2e_sim_tracking), checks the service unit (left
# disabled by an installation, as the administrator chose by an upgrade) and
# the conffile, and removes the package again.
# usage: package_test.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || { echo "skipped: installing a package needs root or sudo"; exit 77; }
  sudo="sudo"
fi
if dpkg-query -W -f='${Status}' orbivex 2>/dev/null | grep -q "install ok installed"; then
  echo "skipped: an orbivex package is already installed here; not touching it"
  exit 77
fi

work=$(mktemp -d /tmp/orbivex-package.XXXXXX)
cleanup() { $sudo dpkg --purge orbivex >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

$sudo dpkg -i "$deb"
fail=0
check() { if eval "$2"; then echo "ok      $1"; else echo "FAILED  $1"; fail=1; fi; }

version=$(dpkg-deb -f "$deb" Version)
version=${version%-*}  # without the Debian revision
check "orbivex --version prints the package's version $version" \
  '[ "$(/usr/bin/orbivex --version)" = "orbivex $version" ]'
check "the parameter file is a conffile" \
  'dpkg-query -W -f="\${Conffiles}" orbivex | grep -q "/etc/orbivex/Ini_parameters.par"'
check "every program has a man page" \
  'for p in orbivex orbivex-headsim orbivex-calibrate orbivex-track orbivex-sample; do
     [ -s /usr/share/man/man1/$p.1.gz ] || exit 1; done'
check "copyright and changelog.Debian.gz are in /usr/share/doc/orbivex" \
  '[ -s /usr/share/doc/orbivex/copyright ] && zcat /usr/share/doc/orbivex/changelog.Debian.gz | grep -q "^orbivex ($(dpkg-deb -f "$deb" Version))"'
check "the bus's description, its integrator's guide and the README's picture are in /usr/share/doc/orbivex" \
  '[ -s /usr/share/doc/orbivex/orbivex.dbc ] && [ -s /usr/share/doc/orbivex/bus.md ] &&
   [ -s /usr/share/doc/orbivex/docs/screenshot.png ]'
check "systemd-analyze verifies orbivex.service" \
  'systemd-analyze verify /usr/lib/systemd/system/orbivex.service'
enabled() { [ "$(systemctl is-enabled orbivex.service 2>/dev/null)" = enabled ]; }
check "an installation leaves orbivex.service disabled" '! enabled'
$sudo systemctl enable orbivex.service >/dev/null 2>&1
$sudo dpkg -i "$deb" >/dev/null
check "an upgrade keeps orbivex.service enabled once the administrator enabled it" 'enabled'
$sudo systemctl disable orbivex.service >/dev/null 2>&1
$sudo dpkg -i "$deb" >/dev/null
check "an upgrade keeps orbivex.service disabled once the administrator disabled it" '! enabled'

/usr/bin/orbivex-sample --out "$work/sample" >/dev/null
check "the installed tracker follows the sample against the installed head simulator" \
  'ORBIVEX_SAMPLE="$work/sample" /usr/bin/python3 "$here/headsim_run.py" /usr/bin/orbivex /usr/bin/orbivex-headsim \
     "$here/scenarios/sample.par" "$here/scenarios/tracking.txt" > "$work/run.log" 2>&1 || { cat "$work/run.log"; false; }'
exit $fail
