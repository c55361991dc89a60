#!/usr/bin/env bash
# zorvi_timeline on files whose names are not UTF-8, each beside a file named
# with the part before its first invalid byte: every name must reach the file
# system byte for byte, so each timeline is the one of the file given.
set -euo pipefail
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# label, then the bytes that make the name invalid
cases=(
  "lone-byte" $'\xff'
  "continuation" $'\x80'
  "cut-off" $'\xe4\xb8'
  "overlong" $'\xc0\xaf'
  "surrogate" $'\xed\xa0\x80'
  "latin1" $'caf\xe9'
)
args=()
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  label=${cases[i]} bad=${cases[i + 1]}
  printf '1\n00:00:01,000 --> 00:00:02,000\nright file %s\n' "$label" >"$dir/$label-$bad.srt"
  printf '1\n00:00:01,000 --> 00:00:02,000\nwrong file %s\n' "$label" >"$dir/$label-"
  args+=("$dir/$label-$bad.srt")
done
# and in a folder of such a name
mkdir "$dir/folder"$'\xfe' "$dir/folder"
printf '1\n00:00:01,000 --> 00:00:02,000\nright file in folder\n' >"$dir/folder"$'\xfe'"/a.srt"
printf '1\n00:00:01,000 --> 00:00:02,000\nwrong file in folder\n' >"$dir/folder/a.srt"
args+=("$dir/folder"$'\xfe'"/a.srt")

status=0
output=$("$tool" "${args[@]}" 2>&1) || status=$?
echo "$output"
[ "$status" = 0 ] || { echo "FAIL: exit status $status"; exit 1; }
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  grep -q "right file ${cases[i]}\$" <<<"$output" || { echo "FAIL: ${cases[i]} not read"; exit 1; }
done
grep -q "right file in folder" <<<"$output" || { echo "FAIL: folder not read"; exit 1; }
if grep -q "wrong file" <<<"$output"; then echo "FAIL: another file was opened"; exit 1; fi
# The invalid byte shows as U+FFFD in what is printed.
grep -q "lone-byte-"$'\xef\xbf\xbd'".srt: SubRip, 1 entry" <<<"$output" ||
  { echo "FAIL: name not shown"; exit 1; }
echo "PASS: every name opened byte for byte"
