#!/bin/sh
# Registers the built module with regsvr32 in a throwaway copy of the project's Wine prefix,
# checks the result with `reg query` and with a COM client running inside that prefix, and
# throws the prefix away again, so the shared prefix is never registered.
# Usage: registration_test.sh LOADER CLIENT_EXE MODULE SHARED_PREFIX WINE_PREFIX_SCRIPT
#   LOADER is wine (32-bit module) or wine64 (64-bit module).
set -u
loader=$1
client=$2
module=$3
shared_prefix=$4
prefix_script=$5

# The shared prefix serves as the template; on its first use it is created here.
if [ ! -f "$shared_prefix/system.reg" ]; then
  MARROWTINE_WINEPREFIX=$shared_prefix "$prefix_script" || exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/marrowtine-registration.XXXXXX") || exit 1
# No sound driver: the mapper's device enumeration would only complain about missing cards.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d"
finish() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 2' HUP INT TERM

MARROWTINE_WINEPREFIX=$shared_prefix "$prefix_script" clone "$WINEPREFIX" || exit 1
wineserver -p
# Wine's background services inherit the first program's output; start them detached.
/usr/lib/wine/wine cmd.exe /c exit </dev/null >/dev/null 2>&1

status=0
fail() {
  echo "FAILED: $*"
  status=1
}
milliseconds() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

case $loader in
  wine64) view=/reg:64 other_view=/reg:32 run=/usr/lib/wine/wine64 ;;
  *) view=/reg:32 other_view=/reg:64 run=/usr/lib/wine/wine ;;
esac
windows_module=$(winepath -w "$module" 2>/dev/null | tr -d '\r')
key='HKCR\CLSID\{21EEF074-61C2-4481-8552-30AD3EB38BBF}'

started=$(date +%s%N)
wine regsvr32 /s "$windows_module" </dev/null >/dev/null 2>&1
rc=$?
echo "wine regsvr32 /s: exit $rc after $(milliseconds "$started") ms"
[ $rc -eq 0 ] || fail "regsvr32 /s exited with $rc"

# reg query's output without carriage returns; its status is reg's (0 when the key exists).
query() {
  wine reg query "$@" </dev/null >"$work/query" 2>/dev/null
  found=$?
  tr -d '\r' <"$work/query"
  return $found
}
query "$key" /ve $view | grep -q 'REG_SZ[[:space:]]*Velmorant DV PushSource Filter$' ||
  fail "class key default value in the $view view"
server=$(query "$key\\InprocServer32" /ve $view | sed -n 's/^.*REG_SZ[[:space:]]*//p')
[ "$server" = "$windows_module" ] || fail "InprocServer32 is '$server', not '$windows_module'"
query "$key\\InprocServer32" /v ThreadingModel $view | grep -q 'ThreadingModel[[:space:]]*REG_SZ[[:space:]]*Both$' ||
  fail "ThreadingModel Both"
if query "$key" $other_view >/dev/null; then
  fail "the class key also appears in the $other_view view"
fi

# The client registers and unregisters by itself, starting from a clean state.
"$run" "$client" </dev/null
rc=$?
[ $rc -eq 0 ] || fail "registered_module_tests exited with $rc"

wine regsvr32 /s "$windows_module" </dev/null >/dev/null 2>&1 || fail "registering again"
started=$(date +%s%N)
wine regsvr32 /u /s "$windows_module" </dev/null >/dev/null 2>&1
rc=$?
echo "wine regsvr32 /u /s: exit $rc after $(milliseconds "$started") ms"
[ $rc -eq 0 ] || fail "regsvr32 /u /s exited with $rc"
if query "$key" $view >/dev/null; then fail "class key left after unregistering"; fi
wine regsvr32 /u /s "$windows_module" </dev/null >/dev/null 2>&1 ||
  fail "unregistering with nothing registered"

[ $status -eq 0 ] && echo "registration in a throwaway prefix: all checks passed"
exit $status
