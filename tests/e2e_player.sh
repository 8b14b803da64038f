#!/usr/bin/env bash
# End to end for the window player (vellumar2-render --window) under Xvfb, with SDL's disk
# audio driver, driven by --keys scripts: pause holds the picture, the clock and the
# music; a seek back and one forward land on the frames --out writes for those times;
# the music is where the clock says after a seek; scene keys and the end with --loop go
# back to the scene's start; a burst of keys ends on the frame the sum of them names.
# Seeks through the night flight's cards (whose frame copies feed later frames) and one
# with the window resized in the middle of it land on --out's frames; after seeks across
# the change of track the music plays at the volume continuous play has there.
# Usage: e2e_player.sh BUILD-DIR
set -uo pipefail

build="$(cd "${1:?usage: e2e_player.sh BUILD-DIR}" && pwd)"
render="$build/vellumar2-render"
work="$(mktemp -d)"
failures=0
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
cd "$work" || exit 1
if ! command -v Xvfb >/dev/null; then
  echo "e2e_player: no Xvfb, skipped"
  exit 0
fi
[ -f "$build/show/datas.vlo" ] && ln -s "$build/show/datas.vlo" datas.vlo
# Rising tones stand for the music: where the output is in a track matters, not what it is.
for track in discow vellumar2; do
  sox -q -n -r 44100 -c 2 -b 16 tone.wav synth 60 sine 300-900 vol 0.5 && lame --quiet tone.wav "$track.mp3"
done
rm -f tone.wav
for n in $(seq 161 190); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  for i in $(seq 50); do DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  export DISPLAY=":$n"
  break
done
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
size=320x240
fps=30

play() {  # play NAME ARGS...: the window with a script; its lines in NAME.txt
  local name="$1"
  shift
  timeout 120 "$render" --window --size $size --fps $fps "$@" --shots "$name" >"$name.txt" 2>"$name.err" ||
    fail "$name: the player failed: $(tail -3 "$name.err")"
}

# The frames of a shots directory against those --out writes for the same times.
same_as_out() {  # same_as_out NAME ARGS...
  local name="$1"
  shift
  local frames times
  frames="$(ls "$name" | sed -n 's/^frame-0*\([0-9][0-9]*\)\.png$/\1/p; s/^frame-0*\.png$/0/p')"
  [ -n "$frames" ] || {
    fail "$name: no shots"
    return
  }
  times="$(for f in $frames; do python3 -c "print($f / $fps)"; done | sort -n -u | paste -sd,)"
  "$render" --quiet --size $size --fps $fps "$@" --at "$times" --out "$name-out" >/dev/null 2>&1 ||
    fail "$name: --out --at $times failed"
  for f in "$name"/*.png; do
    [ "$(convert "$f" rgba:- | md5sum)" = "$(convert "$name-out/${f#$name/}" rgba:- | md5sum)" ] ||
      fail "$name: ${f#$name/} differs from what --out writes"
  done
}

# The credits, started 3 s in: their water and their drops build up frame by frame.
play credits --scene credits --from 3 --keys \
  "20:space,21:shot,22:music,40:shot,60:music,61:space,80:shot,81:left,82:shot,90:right,91:shot,92:music,100:shift+left,101:shot,110:escape"
grep -q "^tick 20: space" credits.txt || fail "credits: the script did not run: $(cat credits.txt)"
# Paused: the same frame twice, and the music held where it was.
first="$(sed -n 's/^shot: frame //p' credits.txt | sed -n 1p)"
second="$(sed -n 's/^shot: frame //p' credits.txt | sed -n 2p)"
[ -n "$first" ] && [ "$first" = "$second" ] || fail "pause did not hold the frame ($first, then $second)"
[ "${first:-0}" -ge 90 ] || fail "--from 3 opened at frame $first"
held="$(sed -n 's/^music: .* at \([0-9.]*\) s.*/\1/p' credits.txt | sed -n 1,2p | paste -sd' ')"
python3 -c "import sys; a, b = map(float, '$held'.split()); sys.exit(abs(a - b) > 0.001)" ||
  fail "the music went on while paused: $held"
# After the seek forward, the music is where the clock wants it, within one output buffer
# (1024 frames) and a frame of the picture, once the picture's lateness behind real time
# (a slow machine's) is counted: the music keeps to real time.
python3 - credits.txt <<'PY' || fail "music after a seek: $(grep '^music' credits.txt | tail -1)"
import re, sys
lines = [l for l in open(sys.argv[1]) if l.startswith("music:")]
m = re.match(r"music: \S+ at ([0-9.]+) s, clock wants ([0-9.]+) s, picture (-?[0-9]+) ms late",
             lines[-1])
ok = m and abs(float(m.group(1)) - float(m.group(2)) - max(0, int(m.group(3))) / 1000) <= 1024 / 44100 + 1 / 30
print(lines[-1].strip(), "ok" if ok else "WRONG")
sys.exit(0 if ok else 1)
PY
[ "$(grep -c '^seek: ' credits.txt)" -ge 3 ] || fail "credits: fewer than three seeks: $(cat credits.txt)"
same_as_out credits --scene credits

# The streamers (their trails step every frame) with --loop: Page Down past the last scene
# goes back to its start, as the end does; a burst of seeks ends where their sum points
# (one past the end would have ended the show or, here, looped).
play loop --scene streamers --loop --keys \
  "10:pgdn,11:shot,20:right,20:right,20:left,20:shift+right,20:shift+right,21:shot,30:pgup,31:shot,400:shot,401:escape"
frames="$(sed -n 's/^shot: frame //p' loop.txt | paste -sd' ')"
set -- $frames
[ "${1:-x}" = 0 ] || fail "--loop: Page Down at the end did not start the scene again: $frames"
base="$(sed -n 's/^tick 20: right at frame //p' loop.txt | head -1)"
[ -n "$base" ] && [ "${2:-x}" = "$((base + 7 * fps))" ] ||
  fail "a burst of seeks (+5 s +5 s -5 s +1 s +1 s) from frame ${base:-none} ended at ${2:-none}"
[ "${3:-x}" = 0 ] || fail "Page Up did not go to the scene's start: $frames"
# 12 s of streamers at 30 fps end at frame 360: the shot 370 ticks later is after the loop.
[ -n "${4:-}" ] && [ "$4" -lt 100 ] || fail "--loop did not start the scene again at its end: $frames"
same_as_out loop --scene streamers

# The whole show from the night flight's first card. Page Down passes its stages (their
# state kept) and leaves out the title card's frame copies; 10 s back lands early in the
# title card (its trail still bright) from its stage; Page Up goes to the scene's start, Right to the flight's stage; a
# burst with a resize in it lands in the second logo card, whose trail is made on the way.
# The frame copy is 256 by 256: the frame is taller than that.
size=400x300
play cards --from 9 --keys \
  "3:pgdn,4:shot,5:left,5:left,6:shot,7:pgup,8:shot,9:right,10:shot,12:right,12:size=480x360,12:right,12:shift+left,13:shot,14:escape"
[ "$(ls cards 2>/dev/null | wc -l)" = 5 ] || fail "cards: not five shots: $(cat cards.txt)"
grep -q "^window: 480x360 while seeking" cards.txt || fail "cards: no resize during the seek: $(cat cards.txt)"
same_as_out cards
size=320x240

# The music across the change of track (the scrolling page's start), at 10 fps so that
# reaching it takes little. Heard in continuous play (the first track, and the second once
# the change is played through), and after seeks: across the change, back before it, to
# the previous and the next scene's start. Each time the track plays at the volume
# continuous play gives it; after the seek across the change the new track is where the
# clock says.
fps=10
play music --from 238 --keys \
  "2:music,3:right,4:music,5:shift+left,5:shift+left,5:shift+left,6:music,31:music,32:pgup,33:music,34:pgdn,35:music,36:escape"
python3 - music.txt <<'PY' || fail "music after seeks: $(grep '^music' music.txt | paste -sd'|')"
import re, sys
lines = [l.strip() for l in open(sys.argv[1]) if l.startswith("music:")]
print("\n".join(lines))
heard = [re.match(r"music: (\S+) at ([0-9.]+) s, clock wants ([0-9.]+) s, "
                  r"picture (-?[0-9]+) ms late, volume (\d+)$", l) for l in lines]
if len(heard) != 6 or not all(heard):
    sys.exit(1)
one, two = "discow.mp3", "vellumar2.mp3"
tracks = [m.group(1) for m in heard]
continuous = {one: heard[0].group(5), two: heard[3].group(5)}
ok = tracks == [one, two, one, two, one, two] and continuous[one] != continuous[two]
ok = ok and all(m.group(5) == continuous[m.group(1)] for m in heard)
m = heard[1]
late = max(0, int(m.group(4))) / 1000
sys.exit(0 if ok and abs(float(m.group(2)) - float(m.group(3)) - late) <= 1024 / 44100 + 1 / 10 else 1)
PY
fps=30

# Bad scripts are refused.
"$render" --window --keys "10:jump" >bad.txt 2>&1
[ $? = 2 ] && grep -q -- "--keys" bad.txt || fail "an unknown key in --keys was taken"
"$render" --window --keys "20:space,10:space" >bad.txt 2>&1
[ $? = 2 ] || fail "falling ticks in --keys were taken"
"$render" --window --keys "10:size=8x8" >bad.txt 2>&1
[ $? = 2 ] || fail "a window size of 8x8 in --keys was taken"
"$render" --out x --loop >bad.txt 2>&1
[ $? = 2 ] || fail "--loop without --window was taken"

[ "$failures" = 0 ] && echo "e2e_player: all passed" || echo "e2e_player: $failures failures"
[ "$failures" = 0 ]
