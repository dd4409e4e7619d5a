#!/bin/bash
# Instruction counts of our FBX import against Assimp's on the stand-ins and the corpus: runs
# bench_fbx_corpus under callgrind (every import is one dump) and adds the dumps up per reader.
# Usage: bench/fbx/callgrind_corpus.sh [build dir] [file.fbx ...]
set -euo pipefail
build=${1:-build}
shift || true
source "$(dirname "$0")/../valgrind.sh"
need_valgrind "$build" bench_fbx_corpus
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/cg.%p" \
  "$build/bench/fbx/bench_fbx_corpus" "$@" >/dev/null 2>"$out/valgrind.log"
for f in "$out"/cg.*; do
  desc=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
  ir=$(sed -n 's/^totals: //p' "$f")
  [ -n "$desc" ] && [ -n "$ir" ] && echo "$desc $ir"
done | awk '
  { reader = $1; file = $2; ir[reader, file] = $3; files[file] = 1 }
  END {
    printf "%-58s %14s %14s %8s\n", "file", "ours Ir", "Assimp Ir", "ratio"
    worst = 1e300
    for (f in files) {
      if (!((("ours", f) in ir) && (("assimp", f) in ir))) continue
      o = ir["ours", f]; a = ir["assimp", f]; r = a / o
      printf "%-58s %14d %14d %7.2fx\n", f, o, a, r
      to += o; ta += a
      if (r < worst) { worst = r; wf = f }
    }
    printf "total: ours %d, Assimp %d instructions: %.2fx (goal: at least 3x)\n", to, ta, ta / to
    printf "worst file: %s at %.2fx (goal: at least 1.5x)\n", wf, worst
  }'
