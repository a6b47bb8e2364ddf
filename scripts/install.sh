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

source scripts/install-record.sh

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

    if ! put_file "$source" "$target"; then
        failed+=("$target")
        continue
    fi
    note_written "$new_record" "$target"
done

# The record of what is there now; then the folders left empty by files that went.
mv -f -- "$new_record" "$record"
remove_empty_folders

say "installed MV Lumbra for $user ($(grep -c . "$record") files):"
say "  LV2         $HOME/.lv2/MV Lumbra.lv2"
say "  VST3        $HOME/.vst3/MV Lumbra.vst3"
say "  presets     $HOME/.vst3/presets/Morvane Audio/MV Lumbra"
say "  CLAP        $HOME/.clap/Morvane Audio/MV Lumbra.clap"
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
