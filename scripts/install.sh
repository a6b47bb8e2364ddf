#!/usr/bin/env bash
# Installs the built MV Lumbra for this user only, where hosts and the desktop look:
#
#   ~/.lv2/MV Lumbra.lv2                                  LV2 plug-in and its presets
#   ~/.vst3/MV Lumbra.vst3                                VST3 plug-in
#   ~/.vst3/presets/Morvane Audio/MV Lumbra/              VST3 factory presets
#   ~/.clap/Morvane Audio/MV Lumbra.clap                  CLAP plug-in
#   ~/.local/bin/{mv-lumbra,lumbra-render}                Standalone and renderer
#   ~/.local/share/{applications,icons,man,doc}/...       menu entry, icon, man page, copyright
#
#   bash scripts/install.sh               install (again: replaces the previous install)
#   bash scripts/install.sh --uninstall   remove exactly what the last install put there
#
# The files come from `cmake --install` of the build, the same files as a system install. What was
# installed is listed in ~/.local/share/mv-lumbra/installed-files; uninstalling removes those files
# and the folders that are then empty, nothing else. A file of yours where one of ours would go (a
# preset of your own under a factory preset's name) is left as it is and reported.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
CONFIG=${CONFIG:-Release}

say() { echo "install: $*"; }
fail() { echo "install: $*" >&2; exit 1; }

[ -n "${HOME:-}" ] || fail "HOME is not set"
user=${USER:-$(id -un)}

record_dir="$HOME/.local/share/mv-lumbra"
record="$record_dir/installed-files"
folders="$record_dir/created-folders"

# Where each folder of the system layout goes in this user's home.
target_for() {
    case "$1" in
        lib/lv2/*)                  echo "$HOME/.lv2/${1#lib/lv2/}" ;;
        lib/clap/*)                 echo "$HOME/.clap/${1#lib/clap/}" ;;
        share/vst3/presets/*)       echo "$HOME/.vst3/presets/${1#share/vst3/presets/}" ;;
        lib/vst3/*)                 echo "$HOME/.vst3/${1#lib/vst3/}" ;;
        bin/*)                      echo "$HOME/.local/bin/${1#bin/}" ;;
        share/*)                    echo "$HOME/.local/share/${1#share/}" ;;
        *)                          return 1 ;;
    esac
}

# Creates a file's folder, noting each folder that did not exist before, outermost first.
make_folder_for() {
    local dir missing=()
    dir=$(dirname -- "$1")
    while [ ! -d "$dir" ]; do
        missing=("$dir" "${missing[@]}")
        dir=$(dirname -- "$dir")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    mkdir -p -- "${missing[-1]}"
    printf '%s\n' "${missing[@]}" >> "$folders"
}

# Removes the files of the last install, then the folders it created, innermost first, where they
# are empty: a folder holding anything of the user's stays.
remove_recorded() {
    [ -f "$record" ] || return 0

    local file
    while IFS= read -r file; do
        [ -n "$file" ] && rm -f -- "$file"
    done < "$record"

    local created=()
    [ -f "$folders" ] && mapfile -t created < <(sort -r -u "$folders")
    rm -f -- "$record" "$folders"

    for file in "${created[@]}"; do
        [ -n "$file" ] && { rmdir -- "$file" 2>/dev/null || true; }
    done
}

if [ "${1:-}" = "--uninstall" ]; then
    if [ ! -f "$record" ]; then
        say "MV Lumbra is not installed for $user in $HOME; nothing to remove"
        exit 0
    fi
    count=$(grep -c . "$record" || true)
    remove_recorded
    say "removed MV Lumbra ($count files) from $HOME"
    exit 0
elif [ $# -gt 0 ]; then
    echo "usage: bash scripts/install.sh [--uninstall]" >&2
    exit 2
fi

[ -f "$BUILD_DIR/cmake_install.cmake" ] && [ -d "$BUILD_DIR/MVLumbra_artefacts/$CONFIG/LV2/MV Lumbra.lv2" ] \
    || fail "nothing built in '$BUILD_DIR'; build first: bash scripts/build.sh"

stage=$(mktemp -d)
trap 'rm -rf -- "$stage"' EXIT

cmake --install "$BUILD_DIR" --config "$CONFIG" --prefix "$stage" --strip >/dev/null

# The files of a previous install go first, so a file the new build no longer has does not linger.
remove_recorded

# The record's own folder is noted first; each file is noted as soon as it is copied.
make_folder_for "$record"
: > "$record"
kept=()

while IFS= read -r -d '' source; do
    relative=${source#"$stage"/}
    target=$(target_for "$relative") || continue

    if [ -e "$target" ] && ! cmp -s -- "$source" "$target"; then
        # Ours were just removed, so this is the user's own file: it stays.
        kept+=("$target")
        continue
    fi

    make_folder_for "$target"
    cp -f -- "$source" "$target"
    printf '%s\n' "$target" >> "$record"
done < <(find "$stage" -type f -print0 | sort -z)

# The menu entry starts the program by its full path: ~/.local/bin need not be on a desktop's PATH.
desktop="$HOME/.local/share/applications/mv-lumbra.desktop"
if grep -qxF "$desktop" "$record"; then
    sed -i "s|^Exec=mv-lumbra\$|Exec=\"$HOME/.local/bin/mv-lumbra\"|" "$desktop"
fi

say "installed MV Lumbra for $user ($(grep -c . "$record") files):"
say "  LV2         $HOME/.lv2/MV Lumbra.lv2"
say "  VST3        $HOME/.vst3/MV Lumbra.vst3"
say "  presets     $HOME/.vst3/presets/Morvane Audio/MV Lumbra"
say "  CLAP        $HOME/.clap/Morvane Audio/MV Lumbra.clap"
say "  programs    $HOME/.local/bin/mv-lumbra, $HOME/.local/bin/lumbra-render"
for file in "${kept[@]}"; do
    say "  kept your own $file (not replaced)"
done
say "remove with: bash scripts/install.sh --uninstall"
