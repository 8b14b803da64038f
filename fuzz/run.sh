#!/usr/bin/env bash
# Runs the fuzz targets on the kept corpus (fuzz/corpus/TARGET/).
#
#   fuzz/run.sh FUZZ-BUILD-DIR [SECONDS]
#       The short run (CI): every target SECONDS (default 20) on a copy of its kept
#       corpus; the corpus in the tree is not changed.
#   fuzz/run.sh --long FUZZ-BUILD-DIR [SECONDS] [TARGET...]
#       The long run: each named target (default: all), one after another, SECONDS
#       (default 600); afterwards the inputs it found that reach new code are merged into
#       fuzz/corpus/TARGET/ (libFuzzer's -merge=1 keeps only what adds coverage), ready to
#       be committed. Ten million inputs per target is the aim of a long run.
#   fuzz/run.sh --seed FUZZ-BUILD-DIR
#       Rebuilds the kept corpus from scratch: the hand-made seeds of fuzz/make_seeds.py
#       and the small 3DS files of Debian's assimp-testmodels (when installed), minimized
#       with -merge=1.
#
# FUZZ-BUILD-DIR was configured with CC=clang CXX=clang++ -DVELLUMAR_FUZZ=ON and built
# (target fuzz). A second argument that is a directory (the show directory older callers
# passed) is ignored. Each run happens in a private temporary directory; a crash, leak or
# timeout leaves its input under FUZZ-BUILD-DIR/findings/ and makes the script fail. The
# end of each run prints the inputs run and the rate.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mode=short
case "${1:-}" in
  --long) mode=long; shift ;;
  --seed) mode=seed; shift ;;
esac
usage="usage: fuzz/run.sh [--long|--seed] FUZZ-BUILD-DIR [SECONDS] [TARGET...]"
build="$(cd "${1:?$usage}" && pwd)" || exit 2
shift
[ $# -gt 0 ] && [ -d "$1" ] && shift
seconds=20
[ "$mode" = long ] && seconds=600
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds="$1"
  shift
fi
all=(fuzz_scene_loader fuzz_vertex_lighting fuzz_models fuzz_jpeg fuzz_archive)
targets=("$@")
[ $# -eq 0 ] && targets=("${all[@]}")

# The longest input each target is given: its seeds with room to grow, and short enough
# that every input is cheap (the readers' limits are tested beside the readers).
max_len() {
  case "$1" in
    fuzz_scene_loader) echo 8192 ;;
    fuzz_vertex_lighting) echo 2048 ;;
    fuzz_models) echo 1024 ;;
    fuzz_jpeg) echo 2048 ;;
    fuzz_archive) echo 2048 ;;
    *) echo 4096 ;;
  esac
}

work="$(mktemp -d /tmp/vellumar-fuzz-XXXXXX)"
trap 'rm -rf "$work"' EXIT
findings="$build/findings"
mkdir -p "$findings"
status=0

fuzzer() {  # fuzzer TARGET [libFuzzer arguments]: runs in the target's own directory
  local target="$1"
  shift
  mkdir -p "$work/run_$target"
  (cd "$work/run_$target" &&
    "$build/fuzz/$target" -max_len="$(max_len "$target")" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$findings/$target-" "$@")
}

seed() {
  python3 "$here/make_seeds.py" "$work/seeds" || exit 1
  local small=()
  for f in /usr/share/assimp/models/3DS/*.3ds /usr/share/assimp/models/3DS/*.3DS; do
    [ -f "$f" ] && [ "$(stat -c %s "$f")" -le 8192 ] && small+=("$f")
  done
  [ ${#small[@]} -gt 0 ] && cp "${small[@]}" "$work/seeds/fuzz_scene_loader/"
  for target in "${targets[@]}"; do
    rm -rf "${here:?}/corpus/$target"
    mkdir -p "$here/corpus/$target"
    fuzzer "$target" -merge=1 "$here/corpus/$target" "$work/seeds/$target" \
      >"$work/$target.log" 2>&1 || { tail -30 "$work/$target.log"; status=1; }
    echo "$target: $(ls "$here/corpus/$target" | wc -l) inputs kept" \
      "($(du -sk "$here/corpus/$target" | cut -f1) KB)"
  done
}

run() {  # run TARGET
  local target="$1"
  if [ ! -x "$build/fuzz/$target" ]; then
    echo "fuzz: $target is not built"
    status=1
    return
  fi
  if [ ! -d "$here/corpus/$target" ]; then
    echo "fuzz: no corpus for $target (fuzz/run.sh --seed makes one)"
    status=1
    return
  fi
  mkdir -p "$work/new_$target"
  local corpus=("$work/new_$target" "$here/corpus/$target")
  if [ "$mode" = short ]; then
    cp -r "$here/corpus/$target/." "$work/new_$target/"
    corpus=("$work/new_$target")
  fi
  echo "== $target, ${seconds} s"
  local start=$SECONDS
  fuzzer "$target" -max_total_time="$seconds" -print_final_stats=1 "${corpus[@]}" \
    >"$work/$target.log" 2>&1
  local rc=$? took=$((SECONDS - start))
  local runs
  # libFuzzer may print its final statistics more than once (the models target does):
  # the last count is the run's. A count that is not a number must not reach the
  # arithmetic below, whose error would end the loop over the targets unnoticed.
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -n 1)"
  grep -E "^(stat::peak_rss_mb|#[0-9]+[[:space:]]+DONE)" "$work/$target.log" | sort -u
  if [[ "$runs" =~ ^[0-9]+$ ]]; then
    echo "$target: $runs inputs in $took s, $((runs / (took > 0 ? took : 1))) per second"
  elif [ $rc -eq 0 ]; then
    echo "fuzz: $target printed no count of the inputs it ran"
    status=1
  fi
  if [ $rc -ne 0 ]; then
    echo "fuzz: $target failed (status $rc); its log:"
    tail -60 "$work/$target.log"
    status=1
  fi
  if [ "$mode" = long ] && [ -n "$(ls -A "$work/new_$target")" ]; then
    local before
    before=$(ls "$here/corpus/$target" | wc -l)
    fuzzer "$target" -merge=1 "$here/corpus/$target" "$work/new_$target" \
      >"$work/$target.merge.log" 2>&1
    echo "$target: corpus $before -> $(ls "$here/corpus/$target" | wc -l) inputs"
  fi
}

if [ "$mode" = seed ]; then
  seed
else
  for target in "${targets[@]}"; do run "$target"; done
fi
exit $status
