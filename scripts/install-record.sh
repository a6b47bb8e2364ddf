# The record the user install keeps of every file it wrote, with each file's SHA-256, and the helpers
# that decide from it what is ours. Sourced by install.sh and install-vst3-presets.sh, after HOME is
# checked. Only a recorded file whose bytes are still the recorded ones is ours to replace or remove.

record_dir="$HOME/.local/share/mv-lumbra"
record="$record_dir/installed-files"
folders="$record_dir/created-folders"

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

# Appends the checksum line of a file just written to a record list.
note_written() {
    printf '%s  %s\n' "$(checksum "$2")" "$2" >> "$1"
}

# Copies a file into place: beside the target first, then renamed over it, so there is no moment
# with half a file and a link of the user's at the target is never written through.
put_file() {
    local source=$1 target=$2
    make_folder_for "$target" && cp -- "$source" "$target.mv-lumbra-new" 2>/dev/null \
        && mv -f -- "$target.mv-lumbra-new" "$target" 2>/dev/null && return 0
    rm -f -- "$target.mv-lumbra-new" 2>/dev/null || true
    return 1
}
