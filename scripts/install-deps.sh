#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that are not installed yet.
#   scripts/install-deps.sh           build and test packages
#   scripts/install-deps.sh --build   only what building and running the application needs
# Idempotent and quiet when nothing is missing; uses sudo when not run as root.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

roles="build test"
case "${1:-}" in
  --build) roles="build" ;;
  "") ;;
  *) echo "usage: $0 [--build]" >&2; exit 2 ;;
esac

wanted=()
while read -r role package; do
  case "$role" in ''|'#'*) continue ;; esac
  for r in $roles; do
    [[ "$role" == "$r" ]] && wanted+=("$package")
  done
done < scripts/debian-packages.txt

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
