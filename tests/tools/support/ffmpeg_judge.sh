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
  ffmpeg -v error -i "$1" -map 0:v:0 -c copy -f framemd5 - | awk -F', *' '!/^#/ {print $5, $6}'
}
# The PCM ffmpeg decodes from audio stream a:N of a file, as 16-bit samples.
pcm_s16le_of() {  # FILE [N]
  ffmpeg -v error -i "$1" -map "0:a:${2:-0}" -f s16le -
}
# The MD5 of that PCM.
pcm_of() {  # FILE [N]
  pcm_s16le_of "$@" | md5sum | cut -d' ' -f1
}
