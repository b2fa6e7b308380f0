#!/bin/sh
# Installs the build into a temporary prefix and checks what a desktop needs:
# the program, a valid desktop entry naming it, valid AppStream metadata and
# the icon the entry names.
# Usage: install_test.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install_test: $*" >&2; exit 1; }
app=org.kandro.Kandro
desktop="$prefix/share/applications/$app.desktop"
metainfo="$prefix/share/metainfo/$app.metainfo.xml"

[ -x "$prefix/bin/kandro" ] || fail "bin/kandro missing or not executable"
[ -f "$desktop" ] || fail "$app.desktop missing"
[ -f "$metainfo" ] || fail "$app.metainfo.xml missing"
desktop-file-validate "$desktop" || fail "desktop entry invalid"
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "metainfo invalid"

exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "${exec_line%% *}" = kandro ] || fail "Exec names '${exec_line%% *}', not kandro"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "icon $icon not installed"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch $app.desktop"
echo "install_test: ok"
