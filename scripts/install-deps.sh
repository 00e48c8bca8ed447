#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that are not installed yet.
#   scripts/install-deps.sh             build, package and test packages (./scripts/test.sh)
#   scripts/install-deps.sh --build     only what building and running the application needs
#   scripts/install-deps.sh --package   what building the Debian package needs (scripts/package.sh)
#   scripts/install-deps.sh --list ROLE...  prints the packages of those roles on this release
# Lines that name releases count on those releases only (this system's VERSION_CODENAME).
# Idempotent and quiet when nothing is missing; uses sudo when not run as root. Without
# recommends: each role is complete on its own.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

list=no
case "${1:-}" in
  --build) roles="build" ;;
  --package) roles="build package" ;;
  --list) list=yes; shift; roles="$*" ;;
  "") roles="build package test" ;;
  *) echo "usage: $0 [--build | --package | --list ROLE...]" >&2; exit 2 ;;
esac

this_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
wanted=()
while read -r role package releases; do
  case "$role" in ''|'#'*) continue ;; esac
  [[ -z $releases || " $releases " == *" $this_release "* ]] || continue
  for r in $roles; do
    [[ "$role" == "$r" ]] && wanted+=("$package")
  done
done < scripts/debian-packages.txt

if [[ $list == yes ]]; then
  printf '%s\n' "${wanted[@]}" | sort -u
  exit 0
fi

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if (( ${#missing[@]} == 0 )); then
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and neither root nor sudo is available" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"
