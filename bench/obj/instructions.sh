#!/usr/bin/env bash
# Instructions executed by one load of each file with kit::ObjLoader and with tinyobjloader, in one
# process under callgrind (wall times on shared machines vary several-fold; these do not).
#   bench/obj/instructions.sh [build dir]     (default: build)
set -euo pipefail
build="${1:-build}"
source "$(dirname "$0")/../valgrind.sh"
need_valgrind "$build" bench_obj
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$build/bench/obj/bench_obj" count >/dev/null 2>&1
declare -A count
for f in "$out"/cg.*; do
  label=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
  [ -n "$label" ] || continue
  count[$label]=$(sed -n "s/^summary: //p" "$f")
done
for file in room export; do
  ours=${count["$file ours"]}
  theirs=${count["$file tinyobjloader"]}
  awk -v f="$file" -v a="$ours" -v b="$theirs" 'BEGIN {
    printf "%-7s kit::ObjLoader %6.0f M instructions, tinyobjloader %6.0f M, ratio %.2fx (goal: at least 4x)\n",
      f, a / 1e6, b / 1e6, b / a }'
done
