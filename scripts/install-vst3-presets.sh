#!/usr/bin/env bash
# Copies the built VST3 factory presets into this user's VST3 preset folder, where hosts list them
# under the plug-in. Safe to run again: files of the same name are replaced, other presets there
# (your own) are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
CONFIG=${CONFIG:-Release}
src="$BUILD_DIR/MVLumbra_artefacts/$CONFIG/VST3 Presets"

shopt -s nullglob
presets=("$src"/*.vstpreset)

if [ ${#presets[@]} -eq 0 ]; then
    echo "install-vst3-presets: no presets in '$src'; build first: bash scripts/build.sh" >&2
    exit 1
fi

if [ -z "${HOME:-}" ]; then
    echo "install-vst3-presets: HOME is not set" >&2
    exit 1
fi

case "$(uname -s)" in
    Darwin) dest="$HOME/Library/Audio/Presets/Morvane Audio/MV Lumbra" ;;
    *)      dest="$HOME/.vst3/presets/Morvane Audio/MV Lumbra" ;;
esac

mkdir -p "$dest"

for preset in "${presets[@]}"; do
    cp -f "$preset" "$dest/"
    echo "  $(basename "$preset" .vstpreset)"
done

echo "Installed ${#presets[@]} MV Lumbra presets into: $dest"
