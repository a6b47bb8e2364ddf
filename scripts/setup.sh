#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config python3
    juce-modules-source                       # JUCE 7.0.5: modules, CMake config, VST3 and LV2 SDKs
    libflac-dev libvorbis-dev libogg-dev      # JUCE's audio formats use the system codecs
    libfftw3-dev                              # static single-precision FFTW for the convolver
    libebur128-dev                            # loudness and true peak in the renderer's report
    libsndfile1-dev                           # the renderer reads its inputs through libsndfile
    libasound2-dev libfreetype-dev libfontconfig1-dev libgl-dev
    libjack-jackd2-dev                        # the Standalone's JACK backend (the library loads at run time)
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    ladspa-sdk lv2-dev
    libgtest-dev googletest
    fonts-dejavu-core                         # headless text rendering needs one font
    lilv-utils                                # lv2info, lv2ls
    help2man                                  # the renderer's man page, from its --help
    lintian                                   # checks the Debian package in the tests
    xvfb xauth                                # only the Standalone needs a display
    jackd2                                    # a dummy JACK server for the Standalone's JACK test
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
