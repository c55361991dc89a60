#!/usr/bin/env bash
# Takes a screenshot of the tray icon with a load-failure balloon in a Wine
# desktop with a taskbar. Usage: tray_balloon_shot.sh <exe> <png>
# Needs DISPLAY (an Xvfb server). Fails when the balloon never appears.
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

# Tahoma has no Chinese glyphs; link it to the CJK face as a Chinese Windows
# links it to its own, so the balloon is readable.
link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
for face in Tahoma "Tahoma Bold"; do
  wine reg add "$link" /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f \
    </dev/null >/dev/null 2>&1
done

wine explorer /desktop=zorvi-tray,640x480 "$(winepath -w "$exe")" "$(winepath -w "$markers")" \
  </dev/null &
shot=$!
# The program signals when the shell shows the balloon; it gives up by itself.
while [ ! -e "$markers/ready" ] && kill -0 "$shot" 2>/dev/null; do sleep 0.1; done
if [ -e "$markers/ready" ]; then
  sleep 0.3  # let the shell's last paint reach the X server
  import -display "$DISPLAY" -window root -crop 640x480+0+0 +repage "$png"
fi
touch "$markers/done"
status=0
wait "$shot" || status=$?
[ -e "$markers/ready" ] || { echo "the balloon never appeared" >&2; exit 1; }
[ -s "$png" ] || { echo "no screenshot" >&2; exit 1; }
echo "screenshot: $png"
exit "$status"
