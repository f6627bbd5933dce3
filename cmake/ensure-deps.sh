#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, when run as root; elsewhere prints
# the exact command to run.
set -euo pipefail

packages=()
need() { # need PACKAGE TEST...
    local pkg=$1
    shift
    "$@" >/dev/null 2>&1 || packages+=("$pkg")
}
have() { command -v "$1"; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

need cmake have cmake
need ninja-build have ninja
need g++ have g++
need libgtest-dev test -f /usr/include/gtest/gtest.h
need libgmock-dev test -f /usr/include/gmock/gmock.h
need googletest test -f /usr/src/googletest/CMakeLists.txt
need g++-mingw-w64-i686-posix have i686-w64-mingw32-g++-posix
need binutils-mingw-w64-i686 have i686-w64-mingw32-windres
need wine have wine
need wine32:i386 installed wine32:i386
need xvfb have xvfb-run
need xauth have xauth
need x11-utils have xwininfo
need python3 have python3
need clang have clang++
need libclang-rt-14-dev compgen -G '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
# Packaging and its tests: the commit for --version, the Debian package's dependencies and its
# check, the manual page, and the shells whose completions are tested.
need git have git
need dpkg-dev have dpkg-shlibdeps
need lintian have lintian
need man-db have man
need bash-completion test -f /usr/share/bash-completion/bash_completion
need zsh have zsh
need fish have fish
[ ${#packages[@]} -eq 0 ] && exit 0

if [ "$(id -u)" = 0 ] && [ -f /etc/debian_version ]; then
    echo "Installing: ${packages[*]}"
    if [[ " ${packages[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q "${packages[@]}"
else
    echo "Missing packages. Install them with:"
    echo "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y ${packages[*]}"
    exit 1
fi
