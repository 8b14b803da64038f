#!/usr/bin/env bash
# Renders the README's scene frames (docs/frames/NAME.jpg) from the show as it is now.
#
#   docs/make_frames.sh BUILD-DIR [NAME...]
#
# BUILD-DIR holds a built vellumar2-render and the baked show (BUILD-DIR/show, as
# ./setup.sh build leaves it). Each frame is the show's own 1024 x 768 frame at the
# chosen second of its scene (vellumar2-render --scene NAME --at S), shrunk to 400 x 300
# with ImageMagick. Run it again whenever a scene's look changes, and look at the frames.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: docs/make_frames.sh BUILD-DIR [NAME...]}" && pwd)"
shift
render="$build/vellumar2-render"
[ -x "$render" ] || { echo "no $render: build first" >&2; exit 1; }
[ -d "$build/show" ] || { echo "no $build/show: bake first" >&2; exit 1; }
command -v convert >/dev/null || { echo "ImageMagick's convert is needed" >&2; exit 1; }

# The moment of each scene, in seconds of that scene: one that shows what the scene is.
moments=(
  night-flight:37
  jungle:8
  balls:3
  tunnel:6
  streamers:9
  palace:40
  bath:15.3
  computer:9
  scroll:6
  credits:6
)
wanted=("$@")

work="$(mktemp -d /tmp/vellumar-frames-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/frames"
for entry in "${moments[@]}"; do
  name="${entry%%:*}" second="${entry#*:}"
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " == *" $name "* ]]; then continue; fi
  rm -rf "$work/out"
  (cd "$build/show" && "$render" --quiet --scene "$name" --at "$second" --out "$work/out" >"$work/log" 2>&1) ||
    { cat "$work/log" >&2; exit 1; }
  frame="$(ls "$work/out"/frame-*.png | head -1)"
  convert "$frame" -resize 400x300 -strip -quality 85 "$here/frames/$name.jpg"
  echo "docs/frames/$name.jpg: $name at ${second} s"
done
