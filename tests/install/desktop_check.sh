#!/bin/bash
# The desktop entry, the scene file type and the icon, checked by the tools
# of the freedesktop.org specifications. Skipped (77) where they are missing.
# Usage: desktop_check.sh DATA_DIR
set -euo pipefail
data=$1
for tool in desktop-file-validate update-mime-database xmllint; do
  command -v "$tool" >/dev/null || { echo "desktop check: $tool is missing; skipped"; exit 77; }
done
fail() {
  echo "desktop check: $*" >&2
  exit 1
}

out=$(desktop-file-validate "$data/wireview.desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -q '^MimeType=.*model/x-wireview-scene;' "$data/wireview.desktop" || fail "the entry does not open scene files"

# The scene type in a database of its own: by name and by its first line.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/mime/packages"
cp "$data/wireview-mime.xml" "$scratch/mime/packages/wireview.xml"
out=$(XDG_DATA_HOME="$scratch" XDG_DATA_DIRS="$scratch" update-mime-database "$scratch/mime" 2>&1) || fail "update-mime-database: $out"
[ -z "$out" ] || fail "update-mime-database: $out"
grep -q -x '[0-9]*:model/x-wireview-scene:\*\.wvs' "$scratch/mime/globs2" || fail "no *.wvs glob"
grep -a -q 'wireview-scene ' "$scratch/mime/magic" || fail "no magic for the scene header"

xmllint --noout "$data/wireview.svg" || fail "the icon is not well-formed"
grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$data/wireview.svg" || fail "the icon is not SVG"
echo "desktop check: ok"
