#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing. As root it runs
# apt-get; otherwise it prints the command to run.
set -euo pipefail

packages=(cmake make g++ googletest libbenchmark-dev g++-powerpc-linux-gnu qemu-user-static)
if [ "${1:-}" = "--native-only" ]; then
    packages=(cmake make g++ googletest)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
