#!/usr/bin/env bash
# Builds everything and renders the built-in demo with every section audible.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

BUILD_DIR=${BUILD_DIR:-build}
out="$PWD/$BUILD_DIR/lumbra-demo.wav"
picture="$PWD/$BUILD_DIR/lumbra-window.png"
plot="$PWD/$BUILD_DIR/lumbra-plot.png"

# Every section audible: threshold lowered, low gain, enhancer and a tight resonance on.
"$BUILD_DIR/tools/lumbra-render" -o "$out" --snapshot "$picture" \
    --plot "$plot" --set thr=-24 --set lowgain=2 --set enhance=60 --set resamt=4 --set resfreq=55 --set resmode=Tight "$@"

artefacts="$PWD/$BUILD_DIR/MVLumbra_artefacts/Release"
echo
echo "Plug-ins:"
echo "  VST3:       $artefacts/VST3/MV Lumbra.vst3"
echo "  LV2:        $artefacts/LV2/MV Lumbra.lv2"
echo "  Standalone: $artefacts/Standalone/MV Lumbra   (needs a display; xvfb-run works)"
echo "  VST3 factory presets: $artefacts/VST3 Presets   (bash scripts/install-vst3-presets.sh installs them)"
echo "Rendered demo: $out"
echo "Window after the demo:  $picture"
echo "What the render did:    $plot"
