#!/usr/bin/env bash
# Draws the program's icons with ImageMagick. The PNG files are checked in;
# run this again after changing a drawing. Every drawing is made on a 64 x 64
# design grid and rendered at each size it is used at (16 and 32, or 32 and
# 64), so the small sizes stay sharp instead of being scaled down.
set -euo pipefail
cd "$(dirname "$0")"

OUTLINE='#3b4a5a'
BLUE='#2f6fd0'
DARKBLUE='#1d4585'
GREEN='#2e9a48'

make() {  # make NAME SIZE MVG-ITEMS... (each item: fill stroke width primitive)
  local name=$1 size=$2
  shift 2
  local k args=()
  k=$(awk "BEGIN{print $size/64}")
  while (($#)); do
    args+=(-fill "$1" -stroke "$2" -strokewidth "$(awk "BEGIN{print $3*$k}")" -draw "scale $k,$k $4")
    shift 4
  done
  convert -size "${size}x${size}" xc:none "${args[@]}" -define png:exclude-chunks=date,time "PNG32:$name"
}

icon() {  # icon BASE SMALL ITEMS...: BASE.png and BASE@2x.png
  local base=$1 small=$2
  shift 2
  make "$base.png" "$small" "$@"
  make "$base@2x.png" $((small * 2)) "$@"
}

PAGE=(white "$OUTLINE" 3 "polygon 14,4 40,4 52,16 52,60 14,60"
      '#d8dee6' "$OUTLINE" 3 "polygon 40,4 40,16 52,16")

# Tool bar, 16 x 16.
icon new 16 "${PAGE[@]}" \
  "$GREEN" '#1f6b32' 2 "circle 46,48 46,36" \
  white white 5 "line 46,41 46,55" \
  white white 5 "line 39,48 53,48"
icon open 16 \
  '#e0a82e' '#8a6414' 3 "polygon 4,12 22,12 27,18 56,18 56,54 4,54" \
  '#f6c75a' '#8a6414' 3 "polygon 12,28 62,28 54,54 4,54"
icon save 16 \
  "$BLUE" "$DARKBLUE" 3 "roundrectangle 6,6 58,58 5,5" \
  white "$DARKBLUE" 2 "rectangle 16,8 48,28" \
  '#c9d6ea' "$DARKBLUE" 2 "rectangle 18,38 46,58" \
  "$DARKBLUE" "$DARKBLUE" 1 "rectangle 35,42 41,54"
icon options 16 \
  none "$OUTLINE" 5 "line 8,16 56,16" \
  none "$OUTLINE" 5 "line 8,32 56,32" \
  none "$OUTLINE" 5 "line 8,48 56,48" \
  "$BLUE" "$DARKBLUE" 3 "circle 20,16 20,8" \
  "$BLUE" "$DARKBLUE" 3 "circle 42,32 42,24" \
  "$BLUE" "$DARKBLUE" 3 "circle 28,48 28,40"
icon search 16 \
  none "$OUTLINE" 10 "line 40,40 57,57" \
  '#dcebff' "$BLUE" 6 "circle 26,26 26,8"
GLOBE=("#5aa0e8" "$DARKBLUE" 3 "circle 32,32 32,6"
       none white 3 "ellipse 32,32 11,26 0,360"
       none white 3 "line 7,32 57,32"
       none white 3 "line 12,19 52,19"
       none white 3 "line 12,45 52,45")
icon view 16 "${GLOBE[@]}"
icon help 16 \
  "$BLUE" "$DARKBLUE" 3 "circle 32,32 32,4" \
  white none 0 "font-size 46 font DejaVu-Sans-Bold text 19,49 '?'"

# The search picture (Image1) and the application icon, 32 x 32.
BUSY=("#5aa0e8" "$DARKBLUE" 2.5 "circle 26,26 26,4"
      none white 2.5 "ellipse 26,26 9,22 0,360"
      none white 2.5 "line 5,26 47,26"
      none white 2.5 "line 9,15 43,15"
      none white 2.5 "line 9,37 43,37"
      none "$OUTLINE" 9 "line 48,48 60,60"
      '#ffffff80' "$OUTLINE" 5 "circle 40,40 40,26")
icon busy 32 "${BUSY[@]}"
cp busy.png app.png
cp busy@2x.png app@2x.png

# The program's icon for the desktop (menus, launchers, the hicolor theme),
# in the theme's usual sizes.
mkdir -p ../desktop/icons
# The draw's own scale also scales the stroke, so the widths stay as drawn.
desktop_icon() {  # desktop_icon SIZE ITEMS...
  local size=$1
  shift
  local k args=()
  k=$(awk "BEGIN{print $size/64}")
  while (($#)); do
    args+=(-fill "$1" -stroke "$2" -strokewidth "$3" -draw "scale $k,$k $4")
    shift 4
  done
  convert -size "${size}x${size}" xc:none "${args[@]}" -define png:exclude-chunks=date,time \
    "PNG32:../desktop/icons/${size}.png"
}
for size in 16 22 24 32 48 64 128 256; do
  desktop_icon "$size" "${BUSY[@]}"
done

# Result images: not yet viewed, viewed. 16 x 16 and 32 x 32 (and 64).
# The viewed mark is a bold tick in a white rim, so it stays plain on the
# selection colour of a selected row as well as on white.
VIEWED_MARK=(none '#9aa6b2' 4 "line 21,22 45,22"
             none white 28 "polyline 14,38 29,53 60,20"
             none "$GREEN" 16 "polyline 14,38 29,53 60,20")
for s in 16 32; do
  make "result_new_$s.png" $s "${PAGE[@]}" \
    none "$BLUE" 4 "line 21,26 45,26" \
    none "$BLUE" 4 "line 21,36 45,36" \
    none "$BLUE" 4 "line 21,46 37,46"
  make "result_new_$s@2x.png" $((s * 2)) "${PAGE[@]}" \
    none "$BLUE" 4 "line 21,26 45,26" \
    none "$BLUE" 4 "line 21,36 45,36" \
    none "$BLUE" 4 "line 21,46 37,46"
  make "result_viewed_$s.png" $s "${PAGE[@]}" "${VIEWED_MARK[@]}"
  make "result_viewed_$s@2x.png" $((s * 2)) "${PAGE[@]}" "${VIEWED_MARK[@]}"
done

# The engine list's boxes: empty, ticked.
icon box_empty 16 white "$OUTLINE" 4 "roundrectangle 8,8 56,56 6,6"
icon box_ticked 16 white "$OUTLINE" 4 "roundrectangle 8,8 56,56 6,6" \
  none "$GREEN" 9 "polyline 17,33 28,45 49,19"
