#!/bin/sh
# Thumbnails judged by ffmpeg: the DC-only picture of a frame (DvThumbnail, written as PNG)
# against ffmpeg's decoding of the same frame scaled to the same size by area averaging (which
# is what a DC coefficient is), PSNR at least 25 dB for NTSC and PAL pictures of several kinds;
# and a frame with overwritten blocks still makes a picture of the right size.
# Usage: thumbnail_end_to_end.sh CASE LOADER THUMBNAIL_FIXTURE.exe WORKDIR
#   CASE: psnr damaged
set -u
case_name=$1 loader=$2 fixture=$3 work=$4
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/tests/tools/support/end_to_end.sh"
rm -rf "$work" && mkdir -p "$work"

clip() {  # STANDARD SOURCE OUTPUT
  if [ "$1" = ntsc ]; then size=720x480 rate=30000/1001; else size=720x576 rate=25; fi
  case "$2" in *=*) options="$2:" ;; *) options="$2=" ;; esac
  ffmpeg -v error -y -f lavfi -i "${options}size=$size:rate=$rate" -frames:v 3 -target "$1-dv" -an "$3"
}
thumbnail() {  # CLIP FRAME PNG
  "$root/script/wine-run" "$loader" "$fixture" "$(win "$1")" "$2" "$(win "$3")" ||
    fail "no thumbnail of $1 frame $2"
}
psnr() {  # PNG CLIP FRAME HEIGHT
  ffmpeg -v info -i "$1" -i "$2" \
    -lavfi "[1:v]select=eq(n\,$3),scale=90:$4:flags=area[ref];[0:v][ref]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p'
}

case "$case_name" in
  psnr)
    echo "standard source PSNR(dB)" >"$work/table"
    for standard in ntsc pal; do
      height=$([ $standard = ntsc ] && echo 60 || echo 72)
      for source in testsrc smptebars mandelbrot color=c=0x3366cc color=c=0xe0c020; do
        name=$(echo "$source" | tr -c 'a-z0-9\n' _)
        clip $standard "$source" "$work/$name-$standard.dv" || fail "ffmpeg made no $source clip"
        thumbnail "$work/$name-$standard.dv" 2 "$work/$name-$standard.png"
        db=$(psnr "$work/$name-$standard.png" "$work/$name-$standard.dv" 2 $height)
        echo "$standard $source $db" >>"$work/table"
        case "$db" in
          inf) ;;
          '') fail "$standard $source: ffmpeg gave no PSNR" ;;
          *) awk -v db="$db" 'BEGIN { exit !(db >= 25) }' ||
               fail "$standard $source: PSNR $db dB, below 25" ;;
        esac
      done
    done
    cat "$work/table" ;;
  damaged)
    for standard in ntsc pal; do
      height=$([ $standard = ntsc ] && echo 60 || echo 72)
      clip $standard testsrc "$work/clip.dv" || fail "ffmpeg made no clip"
      # Frame 1's sequences 2 and 3 overwritten with 0xFF, as a reader puts where data was lost.
      frame_bytes=$([ $standard = ntsc ] && echo 120000 || echo 144000)
      cp "$work/clip.dv" "$work/damaged.dv"
      head -c 24000 /dev/zero | tr '\0' '\377' |
        dd of="$work/damaged.dv" bs=1 seek=$((frame_bytes + 24000)) conv=notrunc 2>/dev/null
      thumbnail "$work/damaged.dv" 1 "$work/damaged-$standard.png"
      got=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work/damaged-$standard.png")
      [ "$got" = "90,$height" ] || fail "$standard: the damaged frame's picture is '$got'"
      # The undamaged rows stay the picture: far closer to the frame than to grey.
      db=$(psnr "$work/damaged-$standard.png" "$work/clip.dv" 1 $height)
      awk -v db="$db" 'BEGIN { exit !(db >= 10) }' || fail "$standard: damaged picture PSNR '$db'"
    done ;;
  *) unknown_case ;;
esac
end_case
