#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing. As root it runs
# apt-get; otherwise it prints the command to run. --native-only: the native build and its
# tests; --release: the optimised native build and the benchmarks (no tests).
set -euo pipefail

packages=(cmake make g++ googletest libbenchmark-dev g++-powerpc-linux-gnu qemu-user-static)
case "${1:-}" in
    --native-only) packages=(cmake make g++ googletest) ;;
    --release) packages=(cmake make g++ libbenchmark-dev) ;;
    "") ;;
    *) echo "usage: $0 [--native-only | --release]" >&2; exit 2 ;;
esac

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
