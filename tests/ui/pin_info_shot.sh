#!/usr/bin/env bash
# Takes a screenshot of the pin information sheet in a Wine desktop, cropped to the
# sheet. Usage: pin_info_shot.sh <exe> <png>
# Needs DISPLAY (an Xvfb server). Fails when the sheet never appears.
set -euo pipefail
exe=$1
png=$2
. "$(dirname "$0")/wine_desktop.sh"
# The page's text box draws without the font link the other controls use: map
# the dialog face to the CJK one, as a Chinese Windows maps it to its own, for
# this shot only.
substitutes='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
restore_face() {
  wine reg add "$substitutes" /v "MS Shell Dlg" /d Tahoma /f </dev/null >/dev/null 2>&1 || true
}
if [ -z "${WINEPREFIX:-}" ]; then
  dir=$(cd "$(dirname "$exe")" && pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  export WINEPREFIX=$dir/wineprefix
fi
wine reg add "$substitutes" /v "MS Shell Dlg" /d "WenQuanYi Micro Hei" /f </dev/null >/dev/null 2>&1
start_desktop zorvi-pins 800x600 "$exe" "$png"
trap 'restore_face; rm -rf "$markers"' EXIT
while [ ! -e "$markers/ready" ] && kill -0 "$shot" 2>/dev/null; do sleep 0.1; done
if [ -e "$markers/ready" ]; then
  sleep 0.5  # let the last paint reach the X server
  geometry=$(tr -d '\r\n' <"$markers/ready")
  # The desktop window sits at the screen's origin; the sheet within it.
  import -display "$DISPLAY" -window root -crop "$geometry" +repage "$png"
fi
touch "$markers/done"
restore_face
status=0
wait "$shot" || status=$?
[ -e "$markers/ready" ] || { echo "the pin information page never appeared" >&2; exit 1; }
[ -s "$png" ] || { echo "no screenshot" >&2; exit 1; }
echo "screenshot: $png"
exit "$status"
