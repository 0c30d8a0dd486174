#!/bin/bash
# An install of the build tree into a scratch DESTDIR: every file in its
# place, and the installed binary runs headless from there.
# Usage: install_check.sh BUILD_DIR
set -euo pipefail
build=$1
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
            usr/share/man/man1/wireview.1.gz; do
  [ -f "$dest/$file" ] || fail "$file is not installed"
done
[ -x "$dest/usr/bin/wireview" ] || fail "usr/bin/wireview is not executable"
# Nothing else lands in the tree: no build products, no caches.
extra=$(cd "$dest" && find . -type f | sort | grep -v -x -e ./usr/bin/wireview \
  -e ./usr/share/applications/wireview.desktop -e ./usr/share/icons/hicolor/scalable/apps/wireview.svg \
  -e ./usr/share/mime/packages/wireview.xml -e ./usr/share/man/man1/wireview.1.gz || true)
[ -z "$extra" ] || fail "unexpected files installed: $extra"

# The installed binary, headless: the start of the trace of one tick with W
# held, and a picture.
printf 'keydown 87\ntick\n' >"$dest/script"
"$dest/usr/bin/wireview" --headless --script "$dest/script" --trace "$dest/trace" --png "$dest/picture.png" \
  || fail "the installed binary failed"
expected=$'label LabelFOV 90\nlabel LabelX 0\nlabel LabelY 0\nlabel LabelZ 0.1\nlabel LabelRo 0\nlabel LabelEl 0\nclear'
[ "$(head -n 7 "$dest/trace")" = "$expected" ] || fail "unexpected trace: $(head -n 7 "$dest/trace")"
[ "$(head -c 8 "$dest/picture.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "no PNG written"

# The man page: section 1, made from --help.
man=$(gzip -dc "$dest/usr/share/man/man1/wireview.1.gz")
grep -q '^\.TH WIREVIEW "1"' <<<"$man" || fail "the man page has no section 1 title"
grep -q '^\.SH SYNOPSIS' <<<"$man" || fail "the man page has no synopsis"
grep -q 'headless' <<<"$man" || fail "the man page does not describe --headless"
# And data/wireview.h2m's sections: the keys, every word of a script, the
# exit statuses and the examples.
for section in 'KEYS AND MOUSE' 'HEADLESS SCRIPTS' 'OUTPUTS AND SIGNALS' 'EXIT STATUS' 'EXAMPLES'; do
  grep -q "^\.SH \"\?$section\"\?\$" <<<"$man" || fail "the man page has no section $section"
done
for word in keydown keyup tick button click labels size drag wheel; do
  grep -q "^\.B .*\b$word\b" <<<"$man" || fail "the man page does not describe the script word $word"
done
for key in Escape Ctrl+O Ctrl+S Enter; do
  grep -q "^\.B $key\b" <<<"$man" || fail "the man page does not describe the key $key"
done
echo "install check: ok"
