#!/usr/bin/env bash
# Installs the Debian packages named in the given lists that are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
missing=()
for list in "$@"; do
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done < "$here/$list"
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# A freshly booted machine often runs its own apt jobs for a while; wait for
# them rather than fail. apt and dpkg hold fcntl locks on these files; perl
# (always present on Debian) asks the kernel whether anyone holds one.
locks_held() {
  $sudo perl -MFcntl -e '
    for my $f (@ARGV) {
      open(my $fh, "<", $f) or next;
      my $lock = pack("s s x4 q q i x4", F_WRLCK, 0, 0, 0, 0);
      fcntl($fh, F_GETLK, $lock) or next;
      exit 0 if unpack("s", $lock) != F_UNLCK;
    }
    exit 1' /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
}
wait_limit=600
if locks_held; then
  echo "Another package manager is running; waiting for it to finish (up to 10 minutes)..."
  waited=0
  while locks_held; do
    if [ "$waited" -ge "$wait_limit" ]; then
      echo "The package manager is still busy after 10 minutes; run this again once it has finished." >&2
      exit 1
    fi
    sleep 2
    waited=$((waited + 2))
  done
fi

echo "Installing: ${missing[*]}"
# The lock time-out covers a job that starts between our check and apt's.
apt_options=(-o DPkg::Lock::Timeout="$wait_limit")
$sudo apt-get "${apt_options[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}"
