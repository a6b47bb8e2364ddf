#!/usr/bin/env bash
# Copies the built VST3 factory presets into this user's VST3 preset folder, where hosts list them
# under the plug-in. Safe to run again. Each preset it writes is listed with its SHA-256 in the
# record of the user install (~/.local/share/mv-lumbra/installed-files), so that
# `bash scripts/install.sh --uninstall` removes it too. Only a preset listed there whose bytes are
# still the listed ones is replaced: a file of the same name that the scripts did not write, or that
# changed since (your own preset saved under a factory preset's name), is kept and reported. Other
# presets there (your own) are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
CONFIG=${CONFIG:-Release}
src="$BUILD_DIR/MVLumbra_artefacts/$CONFIG/VST3 Presets"

fail() { echo "install-vst3-presets: $*" >&2; exit 1; }

shopt -s nullglob
presets=("$src"/*.vstpreset)

[ ${#presets[@]} -gt 0 ] || fail "no presets in '$src'; build first: bash scripts/build.sh"
[ -n "${HOME:-}" ] || fail "HOME is not set"

case "$(uname -s)" in
    Darwin) dest="$HOME/Library/Audio/Presets/Morvane Audio/MV Lumbra" ;;
    *)      dest="$HOME/.vst3/presets/Morvane Audio/MV Lumbra" ;;
esac

source scripts/install-record.sh

read_record
make_folder_for "$record" || fail "cannot make the folder $record_dir for the record of what is installed"

written=0
kept=()
changed=()
failed=()

for preset in "${presets[@]}"; do
    target="$dest/$(basename "$preset")"

    if [ -n "${recorded[$target]+set}" ]; then
        sum=${recorded[$target]}
        ours=no
        if [ "$sum" = unknown ]; then
            [ -f "$target" ] && [ ! -L "$target" ] && cmp -s -- "$preset" "$target" && ours=yes
        elif unchanged "$target" "$sum"; then
            ours=yes
        fi
        if [ $ours = no ] && { [ -e "$target" ] || [ -L "$target" ]; }; then
            unset 'recorded[$target]'
            changed+=("$target")
            continue
        fi
    elif [ -e "$target" ] || [ -L "$target" ]; then
        kept+=("$(describe "$target")")
        continue
    fi

    if ! put_file "$preset" "$target"; then
        failed+=("$target")
        continue
    fi

    recorded["$target"]=$(checksum "$target")
    written=$((written + 1))
    echo "  $(basename "$preset" .vstpreset)"
done

# The record again, with what this run wrote; a file from an old record without checksums keeps its
# bare path.
new_record=$(mktemp)
while IFS= read -r path; do
    [ -n "$path" ] || continue
    if [ "${recorded[$path]}" = unknown ]; then
        printf '%s\n' "$path"
    else
        printf '%s  %s\n' "${recorded[$path]}" "$path"
    fi
done < <(printf '%s\n' "${!recorded[@]}" | LC_ALL=C sort) > "$new_record"
mv -f -- "$new_record" "$record"

echo "Installed $written MV Lumbra presets into: $dest"
for item in "${kept[@]}"; do
    echo "  kept $item (not replaced)"
done
for path in "${changed[@]}"; do
    echo "  kept $path: changed since it was installed, so it is yours now (not replaced)"
done
for path in "${failed[@]}"; do
    echo "  could not write $path"
done
echo "Remove them with: bash scripts/install.sh --uninstall"
[ ${#failed[@]} -eq 0 ] || exit 1
