#!/bin/sh
# Checks the module file as objdump sees it: exactly the five entry points, exported by their
# plain names, and imports from system libraries only (everything else is linked in).
# Usage: check_module_file.sh OBJDUMP MODULE
set -eu
objdump=$1
module=$2

dump=$("$objdump" -p "$module")

exports=$(printf '%s\n' "$dump" | tr -d '\r' |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
expected=$(printf '%s\n' DllCanUnloadNow DllGetClassObject DllMain DllRegisterServer \
  DllUnregisterServer)
status=0
if [ "$exports" != "$expected" ]; then
  echo "exports differ from the five entry points:"
  printf '%s\n' "$exports"
  status=1
fi

imports=$(printf '%s\n' "$dump" | tr -d '\r' | sed -n 's/^[[:space:]]*DLL Name: //p')
if [ -z "$imports" ]; then
  echo "no import table found"
  status=1
fi
for dll in $imports; do
  case $(printf '%s' "$dll" | tr 'A-Z' 'a-z') in
    kernel32.dll | advapi32.dll | user32.dll | ole32.dll | oleaut32.dll | msvcrt.dll) ;;
    *) echo "imports a library that is not part of the system: $dll"; status=1 ;;
  esac
done

[ $status -eq 0 ] && echo "$module: exports: $(echo $exports); imports: $(echo $imports)"
exit $status
