#!/usr/bin/env bash
# Screenshots of the tray menu with its subtitle and its adjust submenu open,
# in a Wine desktop with a taskbar, joined side by side. Fails when the icon's
# tooltip lies over the menu.
# Usage: tray_menu_shot.sh <exe> <png>. Needs DISPLAY (an Xvfb server).
set -euo pipefail
exe=$1
png=$2
. "$(dirname "$0")/wine_desktop.sh"
start_desktop zorvi-menu 1024x768 "$exe" "$png"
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
[ ! -e "$markers/covered" ] || { echo "the icon's tooltip covered the menu" >&2; status=1; }
# The lower right corner of the desktop, where the menu opens over the icon,
# twice side by side.
/usr/bin/convert "$markers/subtitle.png" "$markers/adjust.png" -crop 244x240+780+528 +repage \
  +append "$png"
echo "screenshot: $png"
exit "$status"
