#!/usr/bin/env bash
# `cmake --install` of the build into a temporary prefix gives the desktop
# integration: the program, a valid menu entry that opens planet files, the
# icon it names, and the "Vendrola planet" file type for "*.pla", whose name
# outweighs the other format that ends in .pla.
#   desktop_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$prefix/install.log" 2>&1 ||
  fail "install: $(cat "$prefix/install.log")"
share=$prefix/share
desktop=$share/applications/vendrola.desktop
mime=$share/mime/packages/vendrola.xml
[[ -x $prefix/bin/vendrola ]] || fail "no program in bin/"
[[ -f $desktop ]] || fail "no desktop entry"
[[ -f $share/icons/hicolor/256x256/apps/vendrola.png ]] || fail "no icon"
[[ -f $mime ]] || fail "no file type"

grep -qx 'Exec=vendrola %f' "$desktop" || fail "the entry does not pass the file"
grep -qx 'Icon=vendrola' "$desktop" || fail "the entry names another icon"
grep -qx 'MimeType=application/x-vendrola-planet;' "$desktop" || fail "the entry opens no planets"
grep -q '<mime-type type="application/x-vendrola-planet">' "$mime" || fail "file type name"
grep -q '<comment>Vendrola planet</comment>' "$mime" || fail "file type comment"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
if command -v update-mime-database > /dev/null; then
  # The install ran it: the compiled globs name the type, weight 60.
  grep -qx '60:application/x-vendrola-planet:\*\.pla' "$share/mime/globs2" ||
    fail "the file type's glob is not in the MIME database"
fi
echo "desktop integration installed and valid"
