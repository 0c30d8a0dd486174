#!/bin/bash
# The Debian package of the build tree: made by CPack into a scratch folder,
# it holds the binary, the desktop entry, the icon, the file types, the
# thumbnailer and the man page, and depends on the libraries and the font the program needs.
# Skipped (77) where the Debian tools are missing.
# Usage: package_check.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "package check: $tool is missing; skipped"; exit 77; }
done
fail() {
  echo "package check: $*" >&2
  exit 1
}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/log" 2>&1 || {
  cat "$out/log" >&2
  fail "cpack failed"
}
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package: ${debs[*]}"
deb=${debs[0]}

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in ./usr/bin/wireview \
            ./usr/share/applications/wireview.desktop \
            ./usr/share/icons/hicolor/scalable/apps/wireview.svg \
            ./usr/share/mime/packages/wireview.xml \
            ./usr/share/thumbnailers/wireview.thumbnailer \
            ./usr/share/man/man1/wireview.1.gz; do
  grep -q -x -F "$file" <<<"$contents" || fail "the package lacks $file"
done

[ "$(dpkg-deb -f "$deb" Package)" = wireview ] || fail "the package is not named wireview"
depends=$(dpkg-deb -f "$deb" Depends)
# One package name a line, without its version.
names=$(tr ',' '\n' <<<"$depends" | sed -e 's/^ *//' -e 's/ .*//')
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libc6 libstdc++6 fonts-dejavu-core; do
  grep -q -x -F "$needed" <<<"$names" || fail "Depends lacks $needed: $depends"
done
echo "package check: ok ($(basename "$deb"))"
