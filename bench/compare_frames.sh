#!/usr/bin/env bash
# Compares two sets of frames rendered by `vellumar2-render --out` (before and after a
# change that should keep the picture): for every frame-*.png present in both
# directories, the largest difference of any colour channel (0 to 255) and the share of
# pixels that differ at all. Frames present in one directory only are named. The status
# is 0 when every shared frame is within --max (default 0: identical), 1 otherwise.
# Usage: bench/compare_frames.sh BEFORE-DIR AFTER-DIR [--max N]
set -uo pipefail

[ $# -eq 2 ] || [ $# -eq 4 ] || {
  echo "usage: compare_frames.sh BEFORE-DIR AFTER-DIR [--max N]" >&2
  exit 2
}
before="$1" after="$2" max=0
if [ $# -eq 4 ]; then
  [ "$3" = --max ] || { echo "compare_frames: unknown option $3" >&2; exit 2; }
  max="$4"
fi
command -v compare >/dev/null || { echo "compare_frames: needs ImageMagick's compare" >&2; exit 2; }

status=0 shared=0 worst=0
printf "%-20s %8s %10s\n" frame largest differing
for a in "$before"/frame-*.png; do
  [ -e "$a" ] || break
  name="$(basename "$a")"
  b="$after/$name"
  if [ ! -e "$b" ]; then
    echo "$name: only in $before"
    status=1
    continue
  fi
  shared=$((shared + 1))
  # The peak error comes as "Q16-VALUE (FRACTION)": the fraction of 1 times 255 is the
  # largest difference of one channel. The absolute error counts pixels that differ.
  peak="$(compare -metric PAE "$a" "$b" null: 2>&1 | sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p')"
  count="$(compare -metric AE "$a" "$b" null: 2>&1)"
  pixels="$(identify -format '%[fx:w*h]' "$a")"
  largest="$(python3 -c "print(round(float('${peak:-nan}') * 255))" 2>/dev/null)" || largest="?"
  share="$(python3 -c "print('%.4f%%' % (100.0 * float('$count') / float('$pixels')))" 2>/dev/null)" ||
    share="?"
  printf "%-20s %8s %10s\n" "$name" "$largest" "$share"
  if [ "$largest" = "?" ] || [ "$largest" -gt "$max" ]; then status=1; fi
  [ "$largest" != "?" ] && [ "$largest" -gt "$worst" ] && worst="$largest"
done
for b in "$after"/frame-*.png; do
  [ -e "$b" ] || break
  [ -e "$before/$(basename "$b")" ] || { echo "$(basename "$b"): only in $after"; status=1; }
done
[ "$shared" -gt 0 ] || { echo "compare_frames: no frames in common" >&2; exit 1; }
echo "$shared frames compared, largest difference $worst of 255"
exit $status
