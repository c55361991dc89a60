#!/usr/bin/env bash
# Takes a screenshot of the tray icon with a load-failure balloon in a Wine
# desktop with a taskbar. Usage: tray_balloon_shot.sh <exe> <png>
# Needs DISPLAY (an Xvfb server). Fails when the balloon never appears.
set -euo pipefail
exe=$1
png=$2
. "$(dirname "$0")/wine_desktop.sh"
start_desktop zorvi-tray 640x480 "$exe" "$png"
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
