#!/usr/bin/env bash
# Screenshots of the balloons the user's guide explains, each cut from a
# Wine desktop with a taskbar while guide_balloons_shot shows it.
# Usage: guide_balloons_shot.sh <exe> <directory for the PNGs>
# Needs DISPLAY (an Xvfb server).
set -euo pipefail
exe=$1
out=$2
names=(load-failed renderer-init renderer-connect delay about)
. "$(dirname "$0")/../ui/wine_desktop.sh"
start_desktop zorvi-balloons 640x480 "$exe" "$out/balloon-${names[0]}.png"
mkdir -p "$out"
for name in "${names[@]}"; do
  page=balloon-$name
  rm -f "$out/$page.png"
  while [ ! -e "$markers/$page" ] && kill -0 "$shot" 2>/dev/null; do sleep 0.1; done
  [ -e "$markers/$page" ] || break
  geometry=$(tr -d '\r\n' <"$markers/$page")
  import -display "$DISPLAY" -window root -crop "$geometry" +repage "$out/$page.png"
  echo "screenshot: $out/$page.png"
  touch "$markers/$page.done"
done
status=0
wait "$shot" || status=$?
for name in "${names[@]}"; do
  [ -s "$out/balloon-$name.png" ] || { echo "no screenshot of balloon $name" >&2; exit 1; }
done
exit "$status"
