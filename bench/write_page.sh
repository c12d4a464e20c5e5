#!/bin/sh
# Writes the performance page: the template with every @key@ replaced by that key's value in
# the run's facts (lines "key value..."), @key:N@ by the number rounded to N decimals, and the
# line @table@ by the run's whole table. A key the run did not measure shows as "?" and is
# named on standard error; with "strict" it is an error, so that a published page never quotes
# a figure of another run.
# Usage: write_page.sh TEMPLATE FACTS TABLE PRESET [strict] >PAGE
set -e
template=$1 facts=$2 table=$3 preset=$4 strict=${5:-}
awk -v preset="$preset" -v table="$table" -v strict="$strict" '
  FNR == NR {
    sub(/\r$/, "")
    key = $1; value = $0; sub(/^[^ ]+ ?/, "", value); fact[key] = value; next
  }
  $0 == "@table@" {
    print "```"
    while ((getline line < table) > 0) print line
    close(table)
    print "```"
    next
  }
  {
    out = ""; rest = $0
    while (match(rest, /@[a-z0-9_]+(:[0-9])?@/)) {
      name = substr(rest, RSTART + 1, RLENGTH - 2)
      digits = -1
      if (index(name, ":") > 0) { digits = substr(name, index(name, ":") + 1); name = substr(name, 1, index(name, ":") - 1) }
      if (name == "preset") value = preset
      else if (!(name in fact)) { missing[name] = 1; value = "?" }
      else if (digits >= 0) value = sprintf("%." digits "f", fact[name])
      else value = fact[name]
      out = out substr(rest, 1, RSTART - 1) value
      rest = substr(rest, RSTART + RLENGTH)
    }
    print out rest
  }
  END {
    n = 0
    for (name in missing) { printf "write_page: no figure for @%s@ in this run\n", name > "/dev/stderr"; n++ }
    if (n > 0 && strict == "strict") exit 1
  }
' "$facts" "$template"
