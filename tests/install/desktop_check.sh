#!/bin/bash
# The desktop entry, the file types, the thumbnailer and the icon, checked
# by the tools of the freedesktop.org specifications. Skipped (77) where
# they are missing.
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

# The model types the entry offers to open are all declared: by the
# system's database or by ours, which declares those it lacks.
xmllint --noout "$data/wireview-mime.xml" || fail "the MIME file is not well-formed"
for glob in ply off dae fbx; do
  grep -q -x "[0-9]*:model/[^:]*:\*\.$glob" "$scratch/mime/globs2" || fail "no *.$glob glob"
done
system=/usr/share/mime/packages/freedesktop.org.xml
if [ -f "$system" ]; then
  cp "$system" "$scratch/mime/packages/"
  out=$(XDG_DATA_HOME="$scratch" XDG_DATA_DIRS="$scratch" update-mime-database "$scratch/mime" 2>&1) ||
    fail "update-mime-database with the system's types: $out"
  [ -z "$out" ] || fail "update-mime-database with the system's types: $out"
  types=$(sed -n 's/^MimeType=//p' "$data/wireview.desktop" | tr ';' '\n' | sed '/^$/d')
  for type in $types; do
    grep -q -x -F "$type" "$scratch/mime/types" || fail "the entry's type $type is declared nowhere"
  done
  # A file is typed by its name, and without one by its first bytes.
  if command -v gio >/dev/null; then
    mkdir "$scratch/files"
    printf 'ply\nformat ascii 1.0\nelement vertex 0\nend_header\n' >"$scratch/files/mesh.ply"
    cp "$scratch/files/mesh.ply" "$scratch/files/mesh"
    printf 'OFF\n0 0 0\n' >"$scratch/files/mesh.off"
    printf 'Kaydara FBX Binary  \0\032\0' >"$scratch/files/scene"
    for case in mesh.ply:model/x-ply mesh:model/x-ply mesh.off:model/x-off scene:model/x-fbx; do
      type=$(XDG_DATA_HOME="$scratch" XDG_DATA_DIRS="$scratch" gio info -a standard::content-type \
        "$scratch/files/${case%%:*}" | sed -n 's/^ *standard::content-type: //p')
      [ "$type" = "${case#*:}" ] || fail "${case%%:*} is typed $type, not ${case#*:}"
    done
  else
    echo "desktop check: gio is missing; files not typed"
  fi
else
  echo "desktop check: the system's MIME database is missing; the entry's types not looked up"
fi
# shared-mime-info installs no schema of its format, so the file is checked
# by its own tool above and for well-formedness here.

# The thumbnailer: the file managers' key file, for the types the entry opens.
thumbnailer=$data/wireview.thumbnailer
[ "$(head -n 1 "$thumbnailer")" = "[Thumbnailer Entry]" ] || fail "the thumbnailer has no [Thumbnailer Entry] group"
grep -q -x 'TryExec=wireview' "$thumbnailer" || fail "the thumbnailer does not try wireview"
grep -q -x 'Exec=wireview --thumbnail %i %o %s' "$thumbnailer" || fail "the thumbnailer's Exec line is not wireview's"
[ "$(sed -n 's/^MimeType=//p' "$thumbnailer")" = "$(sed -n 's/^MimeType=//p' "$data/wireview.desktop")" ] ||
  fail "the thumbnailer's types are not the entry's"

xmllint --noout "$data/wireview.svg" || fail "the icon is not well-formed"
grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$data/wireview.svg" || fail "the icon is not SVG"
echo "desktop check: ok"
