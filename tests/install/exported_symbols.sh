#!/usr/bin/env bash
# Each built plug-in exports its format's entry points and nothing else: no FFTW, no C++ runtime
# templates, no JUCE. A host with its own copy of such a library would otherwise bind to ours.
#
#   exported_symbols.sh VST3_BINARY LV2_BINARY CLAP_BINARY
set -euo pipefail

status=0

check() {
    local format=$1 binary=$2 expected=$3
    local exported
    exported=$(nm -D --defined-only "$binary" | awk '{ print $NF }' | sort)

    if [ "$exported" != "$expected" ]; then
        echo "FAIL: $format exports $(echo "$exported" | grep -c .) symbols, not only its entry points:"
        diff <(echo "$expected") <(echo "$exported") | sed -n 's/^[<>] /  &/p' | head -40
        status=1
    else
        echo "ok: $format exports only: $(echo "$exported" | tr '\n' ' ')"
    fi
}

[ -f "$1" ] && [ -f "$2" ] && [ -f "$3" ] || { echo "FAIL: plug-in binaries missing: '$1' '$2' '$3'"; exit 1; }

check VST3 "$1" "$(printf '%s\n' GetPluginFactory ModuleEntry ModuleExit)"
check LV2 "$2" "$(printf '%s\n' lv2_descriptor lv2ui_descriptor)"
check CLAP "$3" clap_entry

exit $status
