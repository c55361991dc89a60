#!/usr/bin/env bash
# Screenshots of the tray menu with its subtitle and its adjust submenu open,
# in a Wine desktop with a taskbar, joined side by side.
# Usage: tray_menu_shot.sh <exe> <png>. Needs DISPLAY (an Xvfb server).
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

# Tahoma has no Chinese glyphs; link it to the CJK face as a Chinese Windows does.
link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
for face in Tahoma "Tahoma Bold"; do
  wine reg add "$link" /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f \
    </dev/null >/dev/null 2>&1
done

wine explorer /desktop=zorvi-menu,1024x768 "$(winepath -w "$exe")" "$(winepath -w "$markers")" \
  </dev/null &
shot=$!
for part in subtitle adjust; do
  while [ ! -e "$markers/$part" ] && kill -0 "$shot" 2>/dev/null; do sleep 0.1; done
  [ -e "$markers/$part" ] || break
  /usr/bin/import -display "$DISPLAY" -window root -crop 1024x768+0+0 +repage "$markers/$part.png"
  touch "$markers/$part-done"
done
status=0
wait "$shot" || status=$?
[ -s "$markers/subtitle.png" ] && [ -s "$markers/adjust.png" ] ||
  { echo "the menu never showed both submenus" >&2; exit 1; }
# The lower right corner of the desktop, where the menu opens, twice side by side.
/usr/bin/convert "$markers/subtitle.png" "$markers/adjust.png" -crop 334x238+690+530 +repage \
  +append "$png"
echo "screenshot: $png"
exit "$status"
