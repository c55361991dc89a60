# Shared by the screenshot scripts: sourced, not run. After
# `start_desktop <name> <width>x<height> <exe> <png>`, the program runs in a
# Wine desktop with a taskbar, its pid in $shot; it signals through files in
# $markers (removed on exit). Needs DISPLAY (an Xvfb server).
: "${DISPLAY:?needs an X display}"

source "$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine-env"

start_desktop() {
  local name=$1 size=$2 exe=$3 png=$4
  zorvi_wine_env "$(zorvi_build_tree_of "$exe")"
  markers=$(mktemp -d)
  trap 'rm -rf "$markers"' EXIT
  mkdir -p "$(dirname "$png")"
  rm -f "$png"
  # Tahoma, the dialog and shell face, has no Chinese glyphs; link it to the
  # CJK face as a Chinese Windows links it to its own.
  local link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' face
  for face in Tahoma "Tahoma Bold"; do
    wine reg add "$link" /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f \
      </dev/null >/dev/null 2>&1
  done
  wine explorer "/desktop=$name,$size" "$(zorvi_wine_path "$(realpath "$exe")")" "$(zorvi_wine_path "$markers")" \
    </dev/null &
  shot=$!
}
