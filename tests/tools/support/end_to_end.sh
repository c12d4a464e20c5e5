# Sourced by the tools' end-to-end scripts, after they set root and case_name: the failure count,
# Windows paths, the case's verdict, and the ffmpeg judge (frames_of, hashes_of, pcm_of, ...).
. "$root/tests/tools/support/ffmpeg_judge.sh"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The Windows name of a Unix path (drive Z: is the Unix root in every Wine prefix).
win() { printf 'Z:%s' "$1"; }
unknown_case() {
  echo "unknown case $case_name"
  exit 2
}
# Ends the case: with failures, shows the given files (what the program printed) and exits 1.
end_case() {  # [FILE...]
  if [ $failures -ne 0 ]; then
    if [ $# -gt 0 ]; then
      echo "--- output"
      cat "$@" 2>/dev/null
    fi
    echo "$case_name: $failures failures"
    exit 1
  fi
  echo "$case_name: ok"
}
