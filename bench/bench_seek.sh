#!/usr/bin/env bash
# How long a seek takes. A seek puts back the state saved at its scene's start and
# computes the frames up to the target without drawing them, so its worst case is a whole
# scene: for each scene, the time to compute all of its frames quietly (an offline run to
# the scene's last frame, less the same run to its first), then, under Xvfb, the window
# player's own seeks: Page Down through every scene from the show's start (each one
# plays a whole scene quietly), Home, and 5 s back from the start of each later scene.
# Then the one seek that replays most of a scene's frame copies: 50 s forward from the
# night flight's start before any of its stages is saved. Figures are printed and kept in
# OUT-DIR; processor time beside real time (the machine may be shared).
# Usage: bench/bench_seek.sh BUILD-DIR [OUT-DIR] [SIZE]   (default size 1024x768)
set -euo pipefail

build="$(cd "${1:?usage: bench_seek.sh BUILD-DIR [OUT-DIR] [SIZE]}" && pwd)"
out="${2:-$build/bench-seek}"
size="${3:-1024x768}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
render="$build/vellumar2-render"
cd "$build/show"
scratch="$(mktemp -d)"
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT

timed() {  # timed ARGS...: "real user" seconds of one run of the renderer
  /usr/bin/time -f "%e %U" -o "$scratch/time" "$render" --quiet --size "$size" "$@" \
    >/dev/null 2>&1 || echo "run failed: $*" >&2
  cat "$scratch/time"
}

echo "== each scene's frames computed quietly, $size (seconds: real, user)" | tee "$out/scenes.txt"
for scene in night-flight:54 jungle:52 balls:6 tunnel:12 streamers:12 palace:51.5 bath:24 \
             computer:22 scroll:35 credits:15; do
  name="${scene%%:*}"
  last="$(python3 -c "print(${scene#*:} - 0.05)")"
  rm -rf "$scratch/o"
  read -r r0 u0 <<<"$(timed --scene "$name" --at 0 --out "$scratch/o")"
  rm -rf "$scratch/o"
  read -r r1 u1 <<<"$(timed --scene "$name" --from "$last" --at "$last" --out "$scratch/o")"
  python3 -c "print('%-13s %5.1f s of scene: %6.2f real %6.2f user' % ('$name', ${scene#*:}, $r1 - $r0, $u1 - $u0))" |
    tee -a "$out/scenes.txt"
done

if command -v Xvfb >/dev/null; then
  for n in $(seq 191 220); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb=$!
    for i in $(seq 50); do DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    keys="5:pgdn"
    for t in 15 25 35 45 55 65 75 85; do keys="$keys,$t:pgdn"; done
    # From the last scene's start: 5 s back (into the scene before: put back, then all but
    # its last 5 s quietly), Page Up and Page Down (put-backs only), and again.
    for t in $(seq 95 30 335); do keys="$keys,$t:left,$((t + 10)):pgup,$((t + 20)):pgdn"; done
    keys="$keys,365:escape"
    echo "== window player seeks, $size: Page Down through each scene from the show's" \
      "start, then 5 s back from each scene's start, Page Up, Page Down" | tee "$out/window.txt"
    DISPLAY=":$n" SDL_AUDIODRIVER=dummy "$render" --window --size "$size" --from 8 --keys "$keys" 2>/dev/null |
      grep -E '^(tick|seek)' | tee -a "$out/window.txt"
    keys="5:right"
    for i in $(seq 9); do keys="$keys,5:right"; done
    echo "== window player, $size: 50 s forward from the night flight's start" | tee -a "$out/window.txt"
    DISPLAY=":$n" SDL_AUDIODRIVER=dummy "$render" --window --size "$size" --from 8 --keys "$keys,15:escape" 2>/dev/null |
      grep -E '^(tick|seek)' | tee -a "$out/window.txt"
    # The first "seek" of each run is --from 8: the loading, computed quietly; it is no seek.
    grep '^seek' "$out/window.txt" | grep -v '(8.000 s)' | sed 's/.* in \([0-9]*\) ms, \([0-9]*\) ms.*/\1 \2/' |
      sort -n | tail -1 | sed 's/^\([0-9]*\) \([0-9]*\)/worst seek: \1 ms (\2 ms of processor time)/' |
      tee -a "$out/window.txt"
    break
  done
fi
