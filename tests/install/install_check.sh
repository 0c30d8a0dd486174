#!/bin/bash
# An install of the build tree into a scratch DESTDIR: every file in its
# place, the installed binary runs headless from there, and the installed
# thumbnailer's command runs as a file manager runs it.
# Usage: install_check.sh BUILD_DIR
set -euo pipefail
build=$1
models=$(cd "$(dirname "$0")/../data" && pwd)
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() {
  echo "install check: $*" >&2
  exit 1
}

DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$dest.log" 2>&1 || {
  cat "$dest.log" >&2
  rm -f "$dest.log"
  fail "cmake --install failed"
}
rm -f "$dest.log"

for file in usr/bin/wireview \
            usr/share/applications/wireview.desktop \
            usr/share/icons/hicolor/scalable/apps/wireview.svg \
            usr/share/mime/packages/wireview.xml \
            usr/share/thumbnailers/wireview.thumbnailer \
            usr/share/man/man1/wireview.1.gz; do
  [ -f "$dest/$file" ] || fail "$file is not installed"
done
[ -x "$dest/usr/bin/wireview" ] || fail "usr/bin/wireview is not executable"
# Nothing else lands in the tree: no build products, no caches.
extra=$(cd "$dest" && find . -type f | sort | grep -v -x -e ./usr/bin/wireview \
  -e ./usr/share/applications/wireview.desktop -e ./usr/share/icons/hicolor/scalable/apps/wireview.svg \
  -e ./usr/share/mime/packages/wireview.xml -e ./usr/share/thumbnailers/wireview.thumbnailer \
  -e ./usr/share/man/man1/wireview.1.gz || true)
[ -z "$extra" ] || fail "unexpected files installed: $extra"

# The installed binary, headless: the start of the trace of one tick with W
# held, and a picture.
printf 'keydown 87\ntick\n' >"$dest/script"
"$dest/usr/bin/wireview" --headless --script "$dest/script" --trace "$dest/trace" --png "$dest/picture.png" \
  || fail "the installed binary failed"
expected=$'label LabelFOV 90\nlabel LabelX 0\nlabel LabelY 0\nlabel LabelZ 0.1\nlabel LabelRo 0\nlabel LabelEl 0\nclear'
[ "$(head -n 7 "$dest/trace")" = "$expected" ] || fail "unexpected trace: $(head -n 7 "$dest/trace")"
[ "$(head -c 8 "$dest/picture.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "no PNG written"

# The thumbnailer's Exec line, run as a file manager runs it: the installed
# file read, its field codes put in (%i the input, %o the output, %s the
# size, %u the input's URI, %% a percent sign), the program found on the
# PATH as TryExec names it.
entry=$dest/usr/share/thumbnailers/wireview.thumbnailer
[ "$(head -n 1 "$entry")" = "[Thumbnailer Entry]" ] || fail "the thumbnailer has no [Thumbnailer Entry] group"
tryexec=$(sed -n 's/^TryExec=//p' "$entry")
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$tryexec" = wireview ] || fail "the thumbnailer's TryExec is '$tryexec'"
thumbnail() { # INPUT URI OUTPUT SIZE: runs the Exec line, its exit status
  local words=() word
  read -r -a words <<<"$exec_line"
  local command=()
  for word in "${words[@]}"; do
    case $word in
      %i) command+=("$1") ;;
      %u) command+=("$2") ;;
      %o) command+=("$3") ;;
      %s) command+=("$4") ;;
      %%) command+=(%) ;;
      *) command+=("$word") ;;
    esac
  done
  PATH="$dest/usr/bin:$PATH" "${command[@]}" 2>"$dest/thumbnail.err"
}
png_size() { # the width and height in a PNG's header
  od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'
}
mkdir -p "$dest/my models"
cp "$models/bunny.obj" "$dest/my models/bunny 1.obj"
thumbnail "$dest/my models/bunny 1.obj" "file://$dest/my%20models/bunny%201.obj" "$dest/thumb.png" 256 \
  || fail "the thumbnailer failed on a model: $(cat "$dest/thumbnail.err")"
[ "$(png_size "$dest/thumb.png")" = 256x208 ] || fail "the thumbnail is $(png_size "$dest/thumb.png")"
# Some file managers give %i as a URI.
thumbnail "file://$dest/my%20models/bunny%201.obj" "" "$dest/uri.png" 128 \
  || fail "the thumbnailer failed on a file:// URI: $(cat "$dest/thumbnail.err")"
[ "$(png_size "$dest/uri.png")" = 128x104 ] || fail "the thumbnail of a URI is $(png_size "$dest/uri.png")"
# A file it cannot read: status 1, one line, and nothing at the output.
head -c 4096 /dev/urandom >"$dest/garbage.ply"
before=$(ls -A "$dest")
status=0
thumbnail "$dest/garbage.ply" "" "$dest/garbage.png" 128 || status=$?
[ "$status" = 1 ] || fail "the thumbnailer's status on garbage is $status"
[ "$(wc -l <"$dest/thumbnail.err")" = 1 ] || fail "the thumbnailer said: $(cat "$dest/thumbnail.err")"
[ "$(ls -A "$dest")" = "$before" ] || fail "the thumbnailer left files of garbage: $(ls -A "$dest")"

# The man page: section 1, made from --help.
man=$(gzip -dc "$dest/usr/share/man/man1/wireview.1.gz")
grep -q '^\.TH WIREVIEW "1"' <<<"$man" || fail "the man page has no section 1 title"
grep -q '^\.SH SYNOPSIS' <<<"$man" || fail "the man page has no synopsis"
grep -q 'headless' <<<"$man" || fail "the man page does not describe --headless"
# And data/wireview.h2m's sections: the keys, every word of a script, the
# exit statuses and the examples.
for section in 'KEYS AND MOUSE' 'HEADLESS SCRIPTS' 'OUTPUTS AND SIGNALS' 'EXIT STATUS' 'ENVIRONMENT' 'EXAMPLES'; do
  grep -q "^\.SH \"\?$section\"\?\$" <<<"$man" || fail "the man page has no section $section"
done
for word in keydown keyup tick button click labels size drag wheel; do
  grep -q "^\.B .*\b$word\b" <<<"$man" || fail "the man page does not describe the script word $word"
done
for key in Escape Ctrl+O Ctrl+S Enter; do
  grep -q "^\.B $key\b" <<<"$man" || fail "the man page does not describe the key $key"
done
echo "install check: ok"
