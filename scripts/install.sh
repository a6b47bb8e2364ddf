#!/usr/bin/env bash
# Installs the built MV Lumbra for this user only, where hosts and the desktop look:
#
#   ~/.lv2/MV Lumbra.lv2                                  LV2 plug-in and its presets
#   ~/.vst3/MV Lumbra.vst3                                VST3 plug-in
#   ~/.vst3/presets/Morvane Audio/MV Lumbra/              VST3 factory presets
#   ~/.local/bin/{mv-lumbra,lumbra-render}                Standalone and renderer
#   ~/.local/share/{applications,icons,man,doc}/...       menu entry, icon, man page, copyright
#
#   bash scripts/install.sh               install (again: updates what the last install put there)
#   bash scripts/install.sh --uninstall   remove exactly what the installs put there, unchanged
#
# The files come from `cmake --install` of the build, the same files as a system install. Every file
# this script writes is listed with its SHA-256 in ~/.local/share/mv-lumbra/installed-files. Only a
# listed file whose bytes are still the listed ones is ever replaced or removed: a file the user
# changed since (a preset saved over a factory preset's name, an edited menu entry), and anything
# this script did not write (a file or link already there, even one identical to ours), is left as
# it is and reported.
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
        share/vst3/presets/*)       echo "$HOME/.vst3/presets/${1#share/vst3/presets/}" ;;
        lib/vst3/*)                 echo "$HOME/.vst3/${1#lib/vst3/}" ;;
        bin/*)                      echo "$HOME/.local/bin/${1#bin/}" ;;
        share/*)                    echo "$HOME/.local/share/${1#share/}" ;;
        *)                          return 1 ;;
    esac
}

# Read from standard input: given a name, sha256sum escapes names holding a backslash.
checksum() { sha256sum < "$1" | cut -d' ' -f1; }

# True when a path is still the regular file the record says this script wrote.
unchanged() {
    local path=$1 sum=$2
    [ -f "$path" ] && [ ! -L "$path" ] && [ "$(checksum "$path")" = "$sum" ]
}

# What stands at a path that is not ours, in words for the report.
describe() {
    if [ -L "$1" ]; then
        if [ -e "$1" ]; then
            echo "your link $1 -> $(readlink -- "$1")"
        else
            echo "your link $1 -> $(readlink -- "$1") (which does not exist)"
        fi
    else
        echo "your own $1"
    fi
}

# The last install's record: path -> SHA-256. A record from before checksums were kept lists paths
# alone; such a file counts as ours only where it is identical to the file this build installs.
declare -A recorded=()
read_record() {
    [ -f "$record" ] || return 0
    local line
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        if [[ $line =~ ^([0-9a-f]{64})\ \ (.*)$ ]]; then
            recorded["${BASH_REMATCH[2]}"]=${BASH_REMATCH[1]}
        else
            recorded["$line"]=unknown
        fi
    done < "$record"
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
    mkdir -p -- "${missing[-1]}" 2>/dev/null || return 1
    printf '%s\n' "${missing[@]}" >> "$folders"
}

# Removes the folders the installs created, innermost first, where they are empty; a folder holding
# anything of the user's stays. After an install the list keeps the folders still there; after an
# uninstall the list itself goes first, so its own folder can go too.
remove_empty_folders() {
    [ -f "$folders" ] || return 0
    local created=() left=() folder
    mapfile -t created < <(sort -r -u "$folders")
    [ "${1:-}" = --all ] && rm -f -- "$folders"
    for folder in "${created[@]}"; do
        [ -n "$folder" ] || continue
        rmdir -- "$folder" 2>/dev/null || { [ -d "$folder" ] && left+=("$folder"); }
    done
    if [ "${1:-}" != --all ]; then
        printf '%s\n' "${left[@]}" | sort -u > "$folders"
    fi
}

# Quotes a path as one argument of a menu entry's Exec key: inside double quotes, ", `, $ and \
# take a backslash; then the key's value is a string, where each backslash is written twice; % is
# a field code unless doubled. A line break cannot be quoted at all.
desktop_exec_argument() {
    local quoted=$1
    quoted=${quoted//\\/\\\\}
    quoted=${quoted//\"/\\\"}
    quoted=${quoted//\`/\\\`}
    quoted=${quoted//\$/\\\$}
    quoted=${quoted//\\/\\\\}
    quoted=${quoted//%/%%}
    printf '"%s"' "$quoted"
}

# Writes a menu entry's lines to a new file, Exec naming the program by its full path.
rewrite_exec() {
    local entry=$1 program=$2 line
    local exec_line="Exec=$(desktop_exec_argument "$program")"
    while IFS= read -r line; do
        if [ "$line" = "Exec=mv-lumbra" ]; then
            printf '%s\n' "$exec_line"
        else
            printf '%s\n' "$line"
        fi
    done < "$entry" > "$entry.new"
    mv -f -- "$entry.new" "$entry"
}

if [ "${1:-}" = "--uninstall" ]; then
    if [ ! -f "$record" ]; then
        say "MV Lumbra is not installed for $user in $HOME; nothing to remove"
        exit 0
    fi
    read_record
    removed=0
    kept=()
    for path in "${!recorded[@]}"; do
        if unchanged "$path" "${recorded[$path]}"; then
            rm -f -- "$path"
            removed=$((removed + 1))
        elif [ -e "$path" ] || [ -L "$path" ]; then
            kept+=("$path")
        fi
    done
    rm -f -- "$record"
    remove_empty_folders --all
    say "removed MV Lumbra ($removed files) from $HOME"
    for path in "${kept[@]}"; do
        say "  kept $path: changed since the install, so it is yours now"
    done
    exit 0
elif [ $# -gt 0 ]; then
    echo "usage: bash scripts/install.sh [--uninstall]" >&2
    exit 2
fi

case "$HOME" in
    *$'\n'*) fail "HOME holds a line break, which no menu entry can name: '$HOME'" ;;
esac

[ -f "$BUILD_DIR/cmake_install.cmake" ] && [ -d "$BUILD_DIR/MVLumbra_artefacts/$CONFIG/LV2/MV Lumbra.lv2" ] \
    || fail "nothing built in '$BUILD_DIR'; build first: bash scripts/build.sh"

stage=$(mktemp -d)
trap 'rm -rf -- "$stage"' EXIT

cmake --install "$BUILD_DIR" --config "$CONFIG" --prefix "$stage" --strip >/dev/null

# The menu entry starts the program by its full path: ~/.local/bin need not be on a desktop's PATH.
# It is written so in the stage, so that its checksum is that of the file as installed.
[ -f "$stage/share/applications/mv-lumbra.desktop" ] \
    && rewrite_exec "$stage/share/applications/mv-lumbra.desktop" "$HOME/.local/bin/mv-lumbra"

read_record

# What this install puts where: the staged file for each target.
declare -A source_of=()
targets=()
while IFS= read -r -d '' source; do
    relative=${source#"$stage"/}
    target=$(target_for "$relative") || continue
    source_of["$target"]=$source
    targets+=("$target")
done < <(find "$stage" -type f -print0 | sort -z)

kept=()
changed=()
failed=()
new_record=$(mktemp)

# The record's own folder first, so every folder made after it is noted in it.
make_folder_for "$record" || fail "cannot make the folder $record_dir for the record of what is installed"

# Files of the last install that this build no longer has go, unless the user changed them.
for path in "${!recorded[@]}"; do
    [ -n "${source_of[$path]+set}" ] && continue
    if [ "${recorded[$path]}" != unknown ] && unchanged "$path" "${recorded[$path]}"; then
        rm -f -- "$path"
    elif [ -e "$path" ] || [ -L "$path" ]; then
        changed+=("$path")
    fi
done

for target in "${targets[@]}"; do
    source=${source_of[$target]}
    ours=no

    if [ -n "${recorded[$target]+set}" ]; then
        sum=${recorded[$target]}
        if [ "$sum" = unknown ]; then
            # An old record without checksums: identical to ours is ours.
            [ -f "$target" ] && [ ! -L "$target" ] && cmp -s -- "$source" "$target" && ours=yes
        elif unchanged "$target" "$sum"; then
            ours=yes
        fi
        if [ $ours = no ] && { [ -e "$target" ] || [ -L "$target" ]; }; then
            changed+=("$target")
            continue
        fi
    elif [ -e "$target" ] || [ -L "$target" ]; then
        kept+=("$(describe "$target")")
        continue
    fi

    # A copy beside the target first, then renamed over it: no moment with half a file, and a
    # link of the user's at the target is never written through.
    if ! make_folder_for "$target" || ! cp -- "$source" "$target.mv-lumbra-new" 2>/dev/null \
        || ! mv -f -- "$target.mv-lumbra-new" "$target" 2>/dev/null; then
        rm -f -- "$target.mv-lumbra-new" 2>/dev/null || true
        failed+=("$target")
        continue
    fi
    printf '%s  %s\n' "$(checksum "$target")" "$target" >> "$new_record"
done

# The record of what is there now; then the folders left empty by files that went.
mv -f -- "$new_record" "$record"
remove_empty_folders

say "installed MV Lumbra for $user ($(grep -c . "$record") files):"
say "  LV2         $HOME/.lv2/MV Lumbra.lv2"
say "  VST3        $HOME/.vst3/MV Lumbra.vst3"
say "  presets     $HOME/.vst3/presets/Morvane Audio/MV Lumbra"
say "  programs    $HOME/.local/bin/mv-lumbra, $HOME/.local/bin/lumbra-render"
for item in "${kept[@]}"; do
    say "  kept $item (not replaced)"
done
for path in "${changed[@]}"; do
    say "  kept $path: changed since the last install, so it is yours now (not replaced)"
done
for path in "${failed[@]}"; do
    say "  could not write $path"
done
say "remove with: bash scripts/install.sh --uninstall"
[ ${#failed[@]} -eq 0 ] || exit 1
