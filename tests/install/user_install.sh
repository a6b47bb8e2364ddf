#!/usr/bin/env bash
# scripts/install.sh, and install-vst3-presets.sh which shares its record, in throwaway homes, the
# ways they went wrong for users: a factory preset and the menu entry changed after an install, a
# bundle copied in by hand before it, a dangling link where a program goes, a home whose name holds
# the characters a menu entry must escape. Nothing of the user's may be replaced or removed, and
# everything of ours must go on --uninstall.
#
#   user_install.sh BUILD_DIR CONFIG
set -uo pipefail

build=$1
config=$2
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install.sh"
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

# Runs the script in a home; its output is in $out, its status in $status.
in_home() {
    local home=$1
    shift
    out=$(HOME="$home" BUILD_DIR="$build" CONFIG="$config" bash "$script" "$@" 2>&1)
    status=$?
}

# Every path under a folder with what it is: a file's checksum, a link's target, a folder.
tree() {
    (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r p; do
        if [ -L "$p" ]; then echo "$p -> $(readlink -- "$p")"
        elif [ -d "$p" ]; then echo "$p/"
        else echo "$p $(sha256sum < "$p" | cut -c1-16)"; fi
    done)
}

expect_status() { [ "$status" -eq "$1" ] && ok "$2: exit $status" || fail "$2: exit $status, expected $1; output:\n$out"; }
expect_output() { grep -qF -- "$2" <<< "$out" && ok "$1" || fail "$1: no '$2' in:\n$out"; }
expect_content() { [ "$(cat -- "$1" 2>/dev/null)" = "$2" ] && ok "$3" || fail "$3: $1 holds '$(cat -- "$1" 2>/dev/null)'"; }

preset_dir=".vst3/presets/Morvane Audio/MV Lumbra"
desktop=".local/share/applications/mv-lumbra.desktop"
installed_count() { grep -c . "$1/.local/share/mv-lumbra/installed-files"; }

echo "== files changed after the install are the user's: kept by a second install and by --uninstall"
home="$scratch/changed"
mkdir -p "$home"
in_home "$home"
expect_status 0 "first install"
full=$(installed_count "$home")
echo mine > "$home/$preset_dir/Tight Kick.vstpreset"
echo "# my own launcher flags" >> "$home/$desktop"
edited_desktop=$(cat "$home/$desktop")
in_home "$home"
expect_status 0 "second install"
expect_output "second install names the changed preset" "kept $home/$preset_dir/Tight Kick.vstpreset: changed since the last install"
expect_output "second install names the edited menu entry" "kept $home/$desktop: changed since the last install"
expect_content "$home/$preset_dir/Tight Kick.vstpreset" mine "second install left the user's preset"
[ "$(cat "$home/$desktop")" = "$edited_desktop" ] && ok "second install left the edited menu entry" || fail "menu entry replaced"
[ "$(installed_count "$home")" -eq $((full - 2)) ] && ok "the record no longer lists the two" \
    || fail "record lists $(installed_count "$home") files, expected $((full - 2))"
in_home "$home" --uninstall
expect_status 0 "uninstall"
expect_output "uninstall counts only its own files" "removed MV Lumbra ($((full - 2)) files)"
expect_content "$home/$preset_dir/Tight Kick.vstpreset" mine "uninstall left the user's preset"
[ "$(cat "$home/$desktop" 2>/dev/null)" = "$edited_desktop" ] && ok "uninstall left the edited menu entry" || fail "menu entry removed"
left=$(tree "$home")
expected=$(printf '%s\n' ./.local/ ./.local/share/ ./.local/share/applications/ "./$desktop $(sha256sum < "$home/$desktop" | cut -c1-16)" \
    ./.vst3/ ./.vst3/presets/ "./.vst3/presets/Morvane Audio/" "./$preset_dir/" \
    "./$preset_dir/Tight Kick.vstpreset $(sha256sum < "$home/$preset_dir/Tight Kick.vstpreset" | cut -c1-16)" | LC_ALL=C sort)
[ "$left" = "$expected" ] && ok "only the two changed files and their folders are left" || fail "left after uninstall:\n$left"

echo "== a file changed after the install, then changed back by the user to our bytes, is ours again"
home="$scratch/restored"
mkdir -p "$home"
in_home "$home"
cp "$home/$preset_dir/Dub Weight.vstpreset" "$scratch/dub"
echo mine > "$home/$preset_dir/Dub Weight.vstpreset"
cp "$scratch/dub" "$home/$preset_dir/Dub Weight.vstpreset"
in_home "$home" --uninstall
[ -z "$(tree "$home")" ] && ok "an unchanged file goes however it was written" || fail "left:\n$(tree "$home")"

echo "== a bundle copied in by hand, identical or not, is not adopted"
home="$scratch/adopted"
mkdir -p "$home/.lv2"
cp -r "$build/MVLumbra_artefacts/$config/LV2/MV Lumbra.lv2" "$home/.lv2/"
before=$(tree "$home")
in_home "$home"
expect_status 0 "install over a hand-copied bundle"
for f in dsp.ttl manifest.ttl presets.ttl ui.ttl "libMV Lumbra.so"; do
    expect_output "install reports the hand-copied $f" "kept your own $home/.lv2/MV Lumbra.lv2/$f (not replaced)"
    grep -qF "$home/.lv2/MV Lumbra.lv2/$f" "$home/.local/share/mv-lumbra/installed-files" && fail "$f recorded as the install's own"
done
in_home "$home" --uninstall
after=$(tree "$home")
[ "$after" = "$before" ] && ok "uninstall leaves the hand-copied bundle whole and nothing else" \
    || fail "home after uninstall differs:\n$(diff <(echo "$before") <(echo "$after"))"

echo "== a dangling link where a program goes"
home="$scratch/dangling"
mkdir -p "$home/.local/bin"
ln -s /gone/mv-lumbra "$home/.local/bin/mv-lumbra"
in_home "$home"
expect_status 0 "install past a dangling link"
expect_output "install reports the link" "kept your link $home/.local/bin/mv-lumbra -> /gone/mv-lumbra (which does not exist) (not replaced)"
expect_output "install ends with its summary" "remove with: bash scripts/install.sh --uninstall"
[ "$(installed_count "$home")" -eq $((full - 1)) ] && ok "every other file installed ($((full - 1)))" \
    || fail "$(installed_count "$home") files installed, expected $((full - 1))"
[ -x "$home/.local/bin/lumbra-render" ] && ok "the renderer beside the link is installed" || fail "no renderer"
[ "$(readlink "$home/.local/bin/mv-lumbra")" = /gone/mv-lumbra ] && [ ! -e /gone/mv-lumbra ] \
    && ok "the link is untouched and nothing was written through it" || fail "the link was changed or written through"
in_home "$home" --uninstall
[ "$(tree "$home")" = "$(printf '%s\n' ./.local/ ./.local/bin/ './.local/bin/mv-lumbra -> /gone/mv-lumbra')" ] \
    && ok "uninstall leaves only the link" || fail "left:\n$(tree "$home")"

echo "== a folder on the way that cannot be made: reported, the rest installed, exit 1"
home="$scratch/blocked"
mkdir -p "$home/.local"
echo "not a folder" > "$home/.local/bin"
in_home "$home"
expect_status 1 "install with ~/.local/bin a file"
expect_output "install names what it could not write" "could not write $home/.local/bin/lumbra-render"
[ -f "$home/.lv2/MV Lumbra.lv2/dsp.ttl" ] && ok "the rest was installed" || fail "the LV2 was not installed"
in_home "$home" --uninstall
[ "$(tree "$home")" = "$(printf '%s\n' ./.local/ "./.local/bin $(echo 'not a folder' | sha256sum | cut -c1-16)")" ] \
    && ok "uninstall leaves the user's file" || fail "left:\n$(tree "$home")"

echo "== a home whose name holds & \" \$ \\ \` % and spaces: the menu entry's Exec names it exactly"
home="$scratch/h&amp \"q\" \$HOME \\b \`c\` 50%"
mkdir -p "$home"
in_home "$home"
expect_status 0 "install into the odd home"
exec_line=$(grep '^Exec=' "$home/$desktop")
# The menu entry rules, independently: the value is a string (\\ \s \n \t \r escapes), then split
# into arguments, double quotes grouping, \ escaping " ` $ \ inside them, %% a literal %.
argument=$(python3 - "$exec_line" <<'PY'
import sys
value = sys.argv[1][len("Exec="):]
s, i = "", 0
while i < len(value):
    if value[i] == "\\" and i + 1 < len(value):
        s += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1]); i += 2
    else:
        s += value[i]; i += 1
args, cur, quoted, i = [], "", False, 0
while i < len(s):
    c = s[i]
    if quoted and c == "\\" and i + 1 < len(s) and s[i + 1] in '"`$\\':
        cur += s[i + 1]; i += 2; continue
    if c == '"':
        quoted = not quoted
    elif c == "%" and i + 1 < len(s) and s[i + 1] == "%":
        cur += "%"; i += 1
    elif c == "%":
        sys.exit("unescaped field code in " + value)
    elif c == " " and not quoted:
        if cur: args.append(cur); cur = ""
    elif not quoted and c in '"`$\\&;|<>()*?#~\'':
        sys.exit("reserved character outside quotes in " + value)
    else:
        cur += c
    i += 1
if quoted: sys.exit("unterminated quote in " + value)
if cur: args.append(cur)
if len(args) != 1: sys.exit("not one argument: %r" % args)
print(args[0])
PY
)
[ "$argument" = "$home/.local/bin/mv-lumbra" ] && ok "Exec reads back as the program's path ($exec_line)" \
    || fail "Exec '$exec_line' reads back as '$argument', not '$home/.local/bin/mv-lumbra'"
[ -x "$argument" ] && ok "the program is there" || fail "no program at '$argument'"
in_home "$home" --uninstall
[ -z "$(tree "$home")" ] && ok "uninstall empties the odd home" || fail "left:\n$(tree "$home")"

echo "== a record from before checksums: a listed file is ours only where it equals what this build installs"
home="$scratch/old-record"
mkdir -p "$home/$preset_dir" "$home/.local/share/mv-lumbra"
cp "$build/MVLumbra_artefacts/$config/VST3 Presets/Bass Guitar.vstpreset" "$home/$preset_dir/"
echo "edited since" > "$home/$preset_dir/Synth Bass.vstpreset"
printf '%s\n' "$home/$preset_dir/Bass Guitar.vstpreset" "$home/$preset_dir/Synth Bass.vstpreset" > "$home/.local/share/mv-lumbra/installed-files"
in_home "$home"
expect_status 0 "install over an old record"
expect_output "the listed file that differs is named" "kept $home/$preset_dir/Synth Bass.vstpreset: changed since the last install"
grep -qF "  $home/$preset_dir/Bass Guitar.vstpreset" "$home/.local/share/mv-lumbra/installed-files" \
    && ok "the listed identical file is recorded with its checksum" || fail "Bass Guitar not in the new record"
in_home "$home" --uninstall
[ -e "$home/$preset_dir/Bass Guitar.vstpreset" ] && fail "uninstall left the file listed by the old record" \
    || ok "uninstall removes the file the old record listed"
expect_content "$home/$preset_dir/Synth Bass.vstpreset" "edited since" "uninstall keeps the listed file that differed"

echo "== install-vst3-presets.sh keeps the same record: it replaces only its own, unchanged presets"
home="$scratch/presets"
mkdir -p "$home/$preset_dir"
echo "my own" > "$home/$preset_dir/Dub Weight.vstpreset"
presets() { out=$(HOME="$home" BUILD_DIR="$build" CONFIG="$config" bash "$(dirname "$script")/install-vst3-presets.sh" 2>&1); status=$?; }
presets
expect_status 0 "presets beside a file of the user's"
expect_output "the user's file of a factory name is named" "kept your own $home/$preset_dir/Dub Weight.vstpreset (not replaced)"
expect_output "the other eight are written" "Installed 8 MV Lumbra presets"
echo mine > "$home/$preset_dir/Tight Kick.vstpreset"
presets
expect_output "a preset changed since is named" "kept $home/$preset_dir/Tight Kick.vstpreset: changed since it was installed"
expect_output "the seven unchanged ones are written again" "Installed 7 MV Lumbra presets"
expect_content "$home/$preset_dir/Tight Kick.vstpreset" mine "the changed preset is still the user's"
expect_content "$home/$preset_dir/Dub Weight.vstpreset" "my own" "the user's own file is still there"
in_home "$home"
expect_status 0 "the full install after the presets"
grep -q "Bass Guitar.vstpreset" <<< "$out" && fail "the install took the presets script's files for the user's:\n$out" \
    || ok "the install takes the presets script's files as its own"
in_home "$home" --uninstall
[ "$(tree "$home")" = "$(printf '%s\n' ./.vst3/ ./.vst3/presets/ "./.vst3/presets/Morvane Audio/" "./$preset_dir/" \
    "./$preset_dir/Dub Weight.vstpreset $(echo 'my own' | sha256sum | cut -c1-16)" \
    "./$preset_dir/Tight Kick.vstpreset $(echo mine | sha256sum | cut -c1-16)")" ] \
    && ok "uninstall leaves only the user's two presets" || fail "left:\n$(tree "$home")"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
