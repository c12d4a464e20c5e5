#!/bin/sh
# The performance page's writer (bench/write_page.sh): every quoted figure comes from the run's
# facts, rounded where the template asks; a figure the run lacks is named, and with "strict"
# (script/bench --publish) it fails the page.
# Usage: write_page_test.sh WRITER WORKDIR
writer=$1 dir=$2
case_name=write_page
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/tools/support/end_to_end.sh"
rm -rf "$dir"; mkdir -p "$dir"
cat >"$dir/facts.txt" <<'FACTS'
machine_cpu AMD EPYC 7B13 64-Core Processor
latency_p50 5.2581
drops 0
gap -0.049
FACTS
printf 'case | p50\nntsc | 5.26\n' >"$dir/table.txt"
cat >"$dir/page.in" <<'PAGE'
# Page (@preset@)
CPU: @machine_cpu@; median @latency_p50:2@ ms (@latency_p50:0@ rounded), raw @latency_p50@; drops @drops@, gap @gap:1@.
@table@
end
PAGE

# Every kind of placeholder, and the table inlined as a code block.
if ! sh "$writer" "$dir/page.in" "$dir/facts.txt" "$dir/table.txt" x86 strict >"$dir/page.md" 2>"$dir/err.txt"; then
  fail "a template whose figures are all in the facts was refused: $(cat "$dir/err.txt")"
fi
cat >"$dir/expected.md" <<'PAGE'
# Page (x86)
CPU: AMD EPYC 7B13 64-Core Processor; median 5.26 ms (5 rounded), raw 5.2581; drops 0, gap -0.0.
```
case | p50
ntsc | 5.26
```
end
PAGE
cmp -s "$dir/expected.md" "$dir/page.md" || fail "page differs: $(diff "$dir/expected.md" "$dir/page.md")"

# A figure the run did not measure: named on standard error, shown as "?", and fatal when strict.
printf 'x @latency_p50:1@ @clock_p50@ @clock_p50:2@ @other@\n' >"$dir/missing.in"
if ! sh "$writer" "$dir/missing.in" "$dir/facts.txt" "$dir/table.txt" x86 >"$dir/missing.md" 2>"$dir/err.txt"; then
  fail "a page for a partial run failed"
fi
[ "$(cat "$dir/missing.md")" = "x 5.3 ? ? ?" ] || fail "missing figures shown as: $(cat "$dir/missing.md")"
grep -q '@clock_p50@' "$dir/err.txt" && grep -q '@other@' "$dir/err.txt" ||
  fail "the missing figures were not named: $(cat "$dir/err.txt")"
if sh "$writer" "$dir/missing.in" "$dir/facts.txt" "$dir/table.txt" x86 strict >/dev/null 2>&1; then
  fail "strict: a page with a figure of no run was written"
fi
end_case "$dir/err.txt"
