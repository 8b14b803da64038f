#!/usr/bin/env bash
# Where one scene's time goes, frame by frame: the scene (or a span of it) is benchmarked
# twice with a frame timeline each, then the slowest spans are listed, and the slow
# frames are split into those slow in both runs (the show's own work: a first use, a
# heavy moment) and those slow in one run only (the machine's: other programs, the
# scheduler). Frames count as slow above twice the run's median and above 25 ms.
# --cpu judges by the processor time of the frame (all threads) instead of the real time:
# on a machine shared with other work, the real time swings with the load.
# Usage: bench/frame_spans.sh BUILD-DIR --scene NAME [--from S] [--to S] [--size WxH]
#          [--span SECONDS] [--keep DIR] [--cpu]
set -euo pipefail

usage() {
  echo "usage: frame_spans.sh BUILD-DIR --scene NAME [--from S] [--to S] [--size WxH]" \
    "[--span SECONDS] [--keep DIR] [--cpu]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
build="$(cd "$1" && pwd)" || usage
shift
scene="" span=0.5 keep="" size=1024x768 column=ms
range=()
while [ $# -gt 0 ]; do
  if [ "$1" = --cpu ]; then
    column=cpu_ms
    shift
    continue
  fi
  [ $# -ge 2 ] || usage
  case "$1" in
    --scene) scene="$2" ;;
    --from | --to) range+=("$1" "$2") ;;
    --size) size="$2" ;;
    --span) span="$2" ;;
    --keep) keep="$2" ;;
    *) usage ;;
  esac
  shift 2
done
[ -n "$scene" ] || usage
out="${keep:-$(mktemp -d)}"
mkdir -p "$out"
[ -n "$keep" ] || trap 'rm -rf "$out"' EXIT
out="$(cd "$out" && pwd)"

# The show plays from its own directory, where the data set and the music lie.
cd "$build/show"
for run in 1 2; do
  "$build/vellumar2-render" --quiet --bench --size "$size" --scene "$scene" "${range[@]}" \
    --frames "$out/run$run.csv" >"$out/run$run.txt"
done

python3 - "$out/run1.csv" "$out/run2.csv" "$span" "$column" <<'PY'
import csv, statistics, sys

column = sys.argv[4]
def load(path):
    with open(path) as f:
        return {int(r["frame"]): (float(r["scene_second"]), float(r[column]), r["scene"])
                for r in csv.DictReader(f)}

runs = [load(sys.argv[1]), load(sys.argv[2])]
span = float(sys.argv[3])
print("judged by %s" % ("processor ms" if column == "cpu_ms" else "real ms"))
frames = sorted(set(runs[0]) & set(runs[1]))
if not frames:
    sys.exit("frame_spans: the two runs share no frames")
medians = [statistics.median(r[f][1] for f in frames) for r in runs]
print("frames %d, median %.2f / %.2f ms (run 1 / run 2)" % (len(frames), *medians))

# Spans of the scene's clock; each run's mean, and the lower of the two.
spans = {}
for f in frames:
    key = int(runs[0][f][0] // span)
    spans.setdefault(key, ([], []))
    for i in (0, 1):
        spans[key][i].append(runs[i][f][1])
rows = []
for key, (a, b) in spans.items():
    ma, mb = sum(a) / len(a), sum(b) / len(b)
    rows.append((min(ma, mb), key * span, ma, mb, max(a), max(b)))
rows.sort(reverse=True)
print("\nslowest spans of %.2f s (scene seconds; mean ms of each run, then each run's worst)" % span)
print("   from     to   lower   run 1   run 2   worst 1   worst 2")
for low, start, ma, mb, wa, wb in rows[:12]:
    print("%7.2f %6.2f %7.2f %7.2f %7.2f %9.2f %9.2f" % (start, start + span, low, ma, mb, wa, wb))

slow = [{f for f in frames if r[f][1] > max(25.0, 2 * m)} for r, m in zip(runs, medians)]
def near(f, other):  # a frame one off still counts: a present can drift by one
    return any(g in other for g in (f - 1, f, f + 1))
both = sorted(f for f in slow[0] if near(f, slow[1]))
print("\nslow in both runs (the show's own work), %d:" % len(both))
print("  frame  scene second     run 1     run 2")
for f in both:
    print("%7d %14.3f %9.2f %9.2f" % (f, runs[0][f][0], runs[0][f][1], runs[1][f][1]))
once = [sorted(f for f in slow[i] if not near(f, slow[1 - i])) for i in (0, 1)]
print("\nslow in one run only (the machine's): %d in run 1, %d in run 2" % tuple(map(len, once)))
for i in (0, 1):
    if once[i]:
        worst = sorted(once[i], key=lambda f: -runs[i][f][1])[:8]
        print("  run %d, worst: %s" % (i + 1, ", ".join(
            "%d (%.1f s, %.1f ms)" % (f, runs[i][f][0], runs[i][f][1]) for f in worst)))
PY
