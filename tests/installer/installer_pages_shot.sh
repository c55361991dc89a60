#!/usr/bin/env bash
# Screenshots of the installer's and the uninstaller's pages, each cropped to
# its window, taken in a Wine desktop while installer_pages_shot drives them.
# Usage: installer_pages_shot.sh <exe> <directory for the PNGs>
# Needs DISPLAY (an Xvfb server) and the player prefix (WINEPREFIX).
set -euo pipefail
exe=$1
out=$2
pages=(installer-welcome installer-finish uninstall-confirm uninstall-restart)
. "$(dirname "$0")/../ui/wine_desktop.sh"
# The installer's Chinese pages ask for SimSun ("宋体"), which a Chinese
# Windows has; here the CJK face stands in for it.
zorvi_wine_env "$(zorvi_build_tree_of "$exe")"
for face in 宋体 SimSun; do
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "$face" \
    /t REG_SZ /d "WenQuanYi Micro Hei" /f </dev/null >/dev/null 2>&1
done
start_desktop zorvi-setup 800x600 "$exe" "$out/${pages[0]}.png"
mkdir -p "$out"
for page in "${pages[@]}"; do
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
# The driver's verdict on what the pages said.
if [ "$(tr -d '\r' <"$markers/result" 2>/dev/null)" != ok ]; then
  cat "$markers/result" >&2 2>/dev/null || echo "the driver gave no result" >&2
  exit 1
fi
for page in "${pages[@]}"; do
  [ -s "$out/$page.png" ] || { echo "no screenshot of $page" >&2; exit 1; }
done
exit "$status"
