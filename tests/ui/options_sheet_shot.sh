#!/usr/bin/env bash
# Takes a screenshot of the options sheet in a Wine desktop, cropped to the
# sheet. Usage: options_sheet_shot.sh <exe> <png>
# Needs DISPLAY (an Xvfb server). Fails when the sheet never appears.
set -euo pipefail
exe=$1
png=$2
: "${DISPLAY:?needs an X display}"
if [ -z "${WINEPREFIX:-}" ]; then
  dir=$(cd "$(dirname "$exe")" && pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  export WINEPREFIX=$dir/wineprefix
fi
export WINEDEBUG=${WINEDEBUG:--all}

markers=$(mktemp -d)
trap 'rm -rf "$markers"' EXIT
mkdir -p "$(dirname "$png")"
rm -f "$png"

# The dialog face (Tahoma) has no Chinese glyphs; link it to the CJK face as
# a Chinese Windows links it to its own.
link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
for face in Tahoma "Tahoma Bold"; do
  wine reg add "$link" /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f \
    </dev/null >/dev/null 2>&1
done

wine explorer /desktop=zorvi-sheet,640x480 "$(winepath -w "$exe")" "$(winepath -w "$markers")" \
  </dev/null &
shot=$!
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
