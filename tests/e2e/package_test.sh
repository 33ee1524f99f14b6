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
pages_installed() {
  local p
  for p in orbivex orbivex-headsim orbivex-calibrate orbivex-track orbivex-sample; do
    [ -s /usr/share/man/man1/$p.1.gz ] || return 1
  done
  [ -s /usr/share/man/man5/orbivex-parameters.5.gz ]
}
check "every program has a man page, and the parameter file one" pages_installed
# The pages as a reader sees them, one line of text per line, without indentation.
for p in man1/orbivex.1 man1/orbivex-calibrate.1 man5/orbivex-parameters.5; do
  MANWIDTH=200 man -l -P cat "/usr/share/man/$p.gz" 2>/dev/null | sed 's/^ *//' > "$work/$(basename "$p").txt" || true
done
check "orbivex(1) gives --headless and --walk each their own paragraph, and FILES" \
  'grep -qx -- "--headless" "$work/orbivex.1.txt" && grep -qx -- "--walk AZ,EL\[,N\]" "$work/orbivex.1.txt" &&
   grep -qx "FILES" "$work/orbivex.1.txt"'
check "orbivex-calibrate(1) shows its two examples on lines of their own" \
  'grep -qx "orbivex-calibrate measured_data/measure.out" "$work/orbivex-calibrate.1.txt"'
keys_described() {
  local k
  for k in $(sed -n "s/^ *\([a-z_A-Z]*\) *=.*/\1/p" /etc/orbivex/Ini_parameters.par | grep -v "^cam_"); do
    grep -qx "$k" "$work/orbivex-parameters.5.txt" || { echo "no $k"; return 1; }
  done
  grep -q "cam_focal_lng\[i\]" "$work/orbivex-parameters.5.txt"
}
check "orbivex-parameters(5) describes every key of the installed parameter file, and the camera table" keys_described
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
