# Sourced by the end-to-end scripts and by script/capture: what ffprobe and ffmpeg say about a
# written file. POSIX sh, so that both sh and bash scripts can use it.

# Video frames as ffprobe counts them (packets of the first video stream).
frames_of() {  # FILE
  ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets \
    -of csv=p=0 "$1" | tr -d '\r ,'
}
streams_of() { ffprobe -v error -show_entries format=nb_streams -of csv=p=0 "$1"; }
codec_of() { ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$1"; }
# Whether FILE has an audio stream at all.
has_audio() {  # FILE
  ffprobe -v error -select_streams a:0 -show_entries stream=index -of csv=p=0 "$1" | grep -q .
}
# Size and MD5 of every video frame, taken without decoding: one line per frame.
hashes_of() {  # FILE
  ffmpeg -nostdin -v error -i "$1" -map 0:v:0 -c copy -f framemd5 - | awk -F', *' '!/^#/ {print $5, $6}'
}
# The PCM ffmpeg decodes from audio stream a:N of a file, as 16-bit samples.
pcm_s16le_of() {  # FILE [N]
  ffmpeg -nostdin -v error -i "$1" -map "0:a:${2:-0}" -f s16le -
}
# The MD5 of that PCM.
pcm_of() {  # FILE [N]
  pcm_s16le_of "$@" | md5sum | cut -d' ' -f1
}

# The verdict on a capture of INPUT into OUTPUT... (the files in the order written): every frame
# identical to the input's; or, for a capture that ended early, its frames identical to the
# input's first ones (and its audio the start of the source's); otherwise DIFFER. AUDIO is the
# file whose decoded audio the capture must hold (a WAV file, or INPUT for the tape's audio;
# empty: no audio to judge). Prints the verdict; returns 1 when anything differs.
capture_verdict() {  # INPUT AUDIO OUTPUT...
  verdict_input=$1 verdict_audio=$2
  shift 2
  verdict_work=$(mktemp -d "${TMPDIR:-/tmp}/verdict.XXXXXX") || return 1
  verdict=0 verdict_partial=0
  hashes_of "$verdict_input" >"$verdict_work/in.md5"
  for file in "$@"; do hashes_of "$file"; done >"$verdict_work/out.md5"
  in_frames=$(wc -l <"$verdict_work/in.md5") out_frames=$(wc -l <"$verdict_work/out.md5")
  if [ "$in_frames" -gt 0 ] && cmp -s "$verdict_work/in.md5" "$verdict_work/out.md5"; then
    echo "frames: $out_frames captured of $in_frames in $# file(s); frame hashes identical to the input's"
  elif [ "$out_frames" -gt 0 ] && [ "$out_frames" -lt "$in_frames" ] &&
    head -n "$out_frames" "$verdict_work/in.md5" | cmp -s - "$verdict_work/out.md5"; then
    verdict_partial=1
    echo "partial: $out_frames of $in_frames frames, identical to the input's first $out_frames"
  else
    echo "frames: $out_frames captured of $in_frames in $# file(s); frame hashes DIFFER from the input's"
    verdict=1
  fi
  if [ -n "$verdict_audio" ]; then
    pcm_s16le_of "$verdict_audio" >"$verdict_work/in.pcm" 2>/dev/null
    for file in "$@"; do pcm_s16le_of "$file" 2>/dev/null; done >"$verdict_work/out.pcm"
    in_bytes=$(wc -c <"$verdict_work/in.pcm") out_bytes=$(wc -c <"$verdict_work/out.pcm")
    # A WAV file may run longer than the video; the capture holds its start.
    verdict_source="ffmpeg's decoding of the input's audio"
    if [ "$verdict_audio" != "$verdict_input" ]; then
      verdict_partial=1 verdict_source="the audio of $verdict_audio"
    fi
    if [ "$out_bytes" -gt 0 ] && [ "$out_bytes" = "$in_bytes" ] &&
      cmp -s "$verdict_work/in.pcm" "$verdict_work/out.pcm"; then
      echo "audio: $out_bytes bytes of PCM, identical to $verdict_source"
    elif [ "$out_bytes" -gt 0 ] && [ $verdict_partial -eq 1 ] && [ "$out_bytes" -lt "$in_bytes" ] &&
      cmp -s -n "$out_bytes" "$verdict_work/in.pcm" "$verdict_work/out.pcm"; then
      echo "audio: the first $out_bytes of $in_bytes bytes of PCM, identical to $verdict_source"
    elif [ "$out_bytes" -gt 0 ] && [ $verdict_partial -eq 1 ] && [ "$out_bytes" -le "$in_bytes" ] &&
      verdict_same=$(($(cmp -n "$out_bytes" "$verdict_work/in.pcm" "$verdict_work/out.pcm" |
        sed -n 's/.* differ: byte \([0-9]*\),.*/\1/p') - 1)) &&
      [ "$(tail -c $((out_bytes - verdict_same)) "$verdict_work/out.pcm" | tr -d '\000' | wc -c)" = 0 ]; then
      # A capture cut short may have lost its last audio chunk on the way; dvcapture then fills
      # the frame's audio with silence (its report's audio note counts such frames).
      echo "audio: the first $verdict_same of $in_bytes bytes of PCM identical to $verdict_source," \
        "then $((out_bytes - verdict_same)) bytes of silence where a chunk was lost at the end"
    else
      echo "audio: DIFFERS from $verdict_source ($out_bytes bytes captured, $in_bytes in the source)"
      verdict=1
    fi
  fi
  rm -rf "$verdict_work"
  return $verdict
}
