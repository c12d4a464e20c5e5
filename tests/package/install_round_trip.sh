#!/bin/sh
# The Windows installer's round trip in a throwaway copy of the project's Wine prefix: CPack
# makes the installer from both trees, it installs silently, both modules are registered in
# their own registry views, the installed 64-bit and 32-bit dvcapture.exe capture a clip by the
# filter's CLSID (no --module), ffmpeg judges the files, the uninstaller runs silently, and
# nothing of the package is left: no file, no registry key.
# Usage: install_round_trip.sh CPACK_CONFIG VERSION WORKDIR SHARED_PREFIX WINE_PREFIX_SCRIPT
set -u
case_name=install_round_trip
cpack_config=$1 version=$2 work=$3 shared_prefix=$4 prefix_script=$5
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/tools/support/end_to_end.sh"

rm -rf "$work"
mkdir -p "$work"
# The shared prefix serves as the template; on its first use it is created here.
if [ ! -f "$shared_prefix/system.reg" ]; then
  MARROWTINE_WINEPREFIX=$shared_prefix "$prefix_script" || exit 1
fi
# No menu builder: the installer's Start Menu entry must not become a desktop entry in the user's
# home, outside the throwaway prefix.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d;winemenubuilder.exe=d"
finish() {
  wineserver -k 2>/dev/null
  timeout 60 wineserver -w 2>/dev/null
  [ $failures -eq 0 ] && rm -rf "$work"
}
trap finish EXIT
trap 'exit 2' HUP INT TERM

# 1. The installer, as script/package makes it (the zip is the same files without the
# installer's registration).
started=$(date +%s%N)
cpack -G NSIS --config "$cpack_config" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  { fail "cpack: $(tail -5 "$work/cpack.log")"; end_case; }
installer=$work/cpack/Marrowtine-$version-windows.exe
[ -f "$installer" ] || { fail "no $installer"; end_case; }
echo "installer $(basename "$installer"): $(wc -c <"$installer") bytes in $((($(date +%s%N) - started) / 1000000)) ms"

MARROWTINE_WINEPREFIX=$shared_prefix "$prefix_script" clone "$WINEPREFIX" || exit 1
program_files="$WINEPREFIX/drive_c/Program Files/Marrowtine"
windows_dir='C:\Program Files\Marrowtine'
class='HKCR\CLSID\{21EEF074-61C2-4481-8552-30AD3EB38BBF}'
instance='HKCR\CLSID\{083863F1-70DE-11d0-BD40-00A0C911CE86}\Instance\{21EEF074-61C2-4481-8552-30AD3EB38BBF}'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Marrowtine'
# Everything outside the system folder and the temporary folders, and every registry line that
# names the package or the filter: what the round trip must leave as it found it.
files_snapshot() {
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print) |
    LC_ALL=C sort
}
registry_snapshot() { grep -i -h 'marrowtine\|21EEF074' "$WINEPREFIX"/*.reg | LC_ALL=C sort; }
query() {  # KEY [reg query options]: the output without \r; reg's status (0: the key exists)
  wine reg query "$@" </dev/null >"$work/query" 2>/dev/null
  found=$?
  tr -d '\r' <"$work/query"
  return $found
}
files_snapshot >"$work/files.before"
registry_snapshot >"$work/registry.before"

# 2. Silent install.
wine "$installer" /S </dev/null >"$work/install.log" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "the installer exited with $rc"
wineserver -w
for file in x86/Marrowtine.ax x86/dvcapture.exe x64/Marrowtine.ax x64/dvcapture.exe \
            include/dv_push_source_control.h README.txt LICENSE.txt Uninstall.exe; do
  [ -f "$program_files/$file" ] || fail "not installed: $file"
done
wineserver -p
/usr/lib/wine/wine cmd.exe /c exit </dev/null >/dev/null 2>&1

# 3. Each view holds its own module; the Add/Remove Programs entry names the uninstaller.
for view in 32:x86 64:x64; do
  bits=${view%%:*} folder=${view#*:}
  server=$(query "$class\\InprocServer32" /ve /reg:$bits | sed -n 's/^.*REG_SZ[[:space:]]*//p')
  [ "$server" = "$windows_dir\\$folder\\Marrowtine.ax" ] ||
    fail "the $bits-bit view's InprocServer32 is '$server', not $windows_dir\\$folder\\Marrowtine.ax"
  query "$class\\InprocServer32" /v ThreadingModel /reg:$bits | grep -q 'REG_SZ[[:space:]]*Both$' ||
    fail "the $bits-bit view's ThreadingModel is not Both"
  query "$instance" /v FriendlyName /reg:$bits | grep -q 'Velmorant DV PushSource Filter$' ||
    fail "the filter is not in the $bits-bit view's DirectShow filter category"
done
query "$uninstall_key" /v DisplayName | grep -q "REG_SZ[[:space:]]*Marrowtine $version$" ||
  fail "no Add/Remove Programs entry 'Marrowtine $version': $(cat "$work/query")"
uninstaller=$(query "$uninstall_key" /v UninstallString | sed -n 's/^.*REG_SZ[[:space:]]*//p' | tr -d '"')
[ "$uninstaller" = "$windows_dir\\Uninstall.exe" ] || fail "UninstallString is '$uninstaller'"

# 4. The installed programs capture by CLSID from the registered modules, each its own bitness.
ffmpeg -v error -y -f lavfi -i testsrc=rate=30000/1001 -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -t 1 -target ntsc-dv -ac 2 -ar 48000 "$work/clip.dv" || fail "ffmpeg cannot make the clip"
hashes_of "$work/clip.dv" >"$work/clip.md5"
clip_pcm=$(pcm_of "$work/clip.dv")
for target in x64:/usr/lib/wine/wine64 x86:/usr/lib/wine/wine; do
  folder=${target%%:*} loader=${target#*:}
  "$loader" "$windows_dir\\$folder\\dvcapture.exe" --fast --quiet "$(win "$work/clip.dv")" \
    "$(win "$work/$folder.avi")" </dev/null >"$work/$folder.out" 2>&1
  rc=$?
  [ $rc -eq 0 ] || fail "$folder dvcapture.exe exited with $rc: $(tr -d '\r' <"$work/$folder.out" | tail -3)"
  tr -d '\r' <"$work/$folder.out" | grep -q 'mode: .*registered' ||
    fail "$folder: the report does not say the filter came from the registration"
  hashes_of "$work/$folder.avi" >"$work/$folder.md5"
  cmp -s "$work/clip.md5" "$work/$folder.md5" ||
    fail "$folder: the frames of the capture differ from the clip's ($(wc -l <"$work/$folder.md5") of $(wc -l <"$work/clip.md5"))"
  [ "$(pcm_of "$work/$folder.avi")" = "$clip_pcm" ] || fail "$folder: the capture's audio differs from the clip's"
done

# 5. Silent uninstall. The uninstaller runs from a copy of itself and returns at once; the
# wineserver ends only when every process of the prefix has ended.
wineserver -k
timeout 60 wineserver -w
wine "$windows_dir\\Uninstall.exe" /S </dev/null >"$work/uninstall.log" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "the uninstaller exited with $rc"
timeout 120 wineserver -w || fail "the uninstaller did not end within 120 s"

# 6. Nothing left: the registry files (written out when the server ended) and the files.
[ -e "$program_files" ] && fail "left behind: $(cd "$program_files" && find . | tr '\n' ' ')"
files_snapshot >"$work/files.after"
cmp -s "$work/files.before" "$work/files.after" ||
  fail "files left or removed: $(diff "$work/files.before" "$work/files.after" | grep '^[<>]' | head -5)"
registry_snapshot >"$work/registry.after"
cmp -s "$work/registry.before" "$work/registry.after" ||
  fail "registry lines left: $(diff "$work/registry.before" "$work/registry.after" | grep '^[<>]' | head -5)"
wineserver -p
/usr/lib/wine/wine cmd.exe /c exit </dev/null >/dev/null 2>&1
for bits in 32 64; do
  query "$class" /reg:$bits >/dev/null && fail "the class key is left in the $bits-bit view"
  query "$instance" /reg:$bits >/dev/null && fail "the filter category entry is left in the $bits-bit view"
done
query "$uninstall_key" >/dev/null && fail "the Add/Remove Programs entry is left"
end_case "$work/install.log" "$work/uninstall.log"
