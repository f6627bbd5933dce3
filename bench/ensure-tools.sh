#!/usr/bin/env bash
# Installs the tools the benchmark compares quorvel with, and those it measures and draws with,
# when run as root on Debian; elsewhere prints the command to run.
set -euo pipefail

packages=()
need() { # need PACKAGE COMMAND
    command -v "$2" >/dev/null 2>&1 || packages+=("$1")
}
need ripgrep rg
need rpl rpl
need sd sd
need fd-find fdfind
need time /usr/bin/time
need util-linux taskset
need findutils xargs
need sed sed
need python3 python3
need gcc cc
need linux-perf perf
# plot.py draws the pictures with Debian's matplotlib, which Debian's own python3 imports (a
# python3 of another make, earlier on PATH, may not see it).
plot_python=/usr/bin/python3
[ -x "$plot_python" ] || plot_python=python3
"$plot_python" -c 'import matplotlib' >/dev/null 2>&1 || packages+=(python3-matplotlib)
[ ${#packages[@]} -eq 0 ] && exit 0

if [ "$(id -u)" = 0 ] && [ -f /etc/debian_version ]; then
    echo "Installing: ${packages[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q "${packages[@]}"
else
    echo "Missing tools. Install them with:"
    echo "  sudo apt-get install -y ${packages[*]}"
    exit 1
fi
