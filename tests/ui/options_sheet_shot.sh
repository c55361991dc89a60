#!/usr/bin/env bash
# Takes a screenshot of the options sheet in a Wine desktop, cropped to the
# sheet. Usage: options_sheet_shot.sh <exe> <png>
# Needs DISPLAY (an Xvfb server). Fails when the sheet never appears.
set -euo pipefail
exe=$1
png=$2
. "$(dirname "$0")/wine_desktop.sh"
start_desktop zorvi-sheet 640x480 "$exe" "$png"
while [ ! -e "$markers/ready" ] && kill -0 "$shot" 2>/dev/null; do sleep 0.1; done
if [ -e "$markers/ready" ]; then
  sleep 0.5  # let the last paint reach the X server
  geometry=$(tr -d '\r\n' <"$markers/ready")
  # The desktop window sits at the screen's origin; the sheet within it.
  import -display "$DISPLAY" -window root -crop "$geometry" +repage "$png"
fi
touch "$markers/done"
status=0
wait "$shot" || status=$?
[ -e "$markers/ready" ] || { echo "the sheet never appeared" >&2; exit 1; }
[ -s "$png" ] || { echo "no screenshot" >&2; exit 1; }
echo "screenshot: $png"
exit "$status"
