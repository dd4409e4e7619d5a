#!/usr/bin/env bash
# The show's own instructions per frame, with the GL driver's taken out, counted by callgrind.
#
# Runs `bench_frame profile` under callgrind: instrumentation starts after the warm-up frames and
# only update plus draw are collected, on the main thread alone (--separate-threads). llvmpipe
# rasterises on threads of its own, which valgrind would run one at a time for minutes per frame at
# 1920 x 1080: LP_NO_RAST=1 (the default here, in every run) leaves that out. The main thread's
# work stays the same (state, shader variants, vertex processing and binning; nothing in update
# or draw reads pixels back); natively its CPU time differs by a few per cent either way.
# Every function's own instructions are split by the ELF object they lie in:
#   driver   Mesa and its gallium drivers, LLVM, the GL dispatch and window-system libraries,
#            libepoxy, and code without a file (the driver's compiled shaders);
#   runtime  the C and C++ runtime (libc, libstdc++, libm, libgcc, the dynamic loader): charged to
#            whoever called it, in proportion to the instructions of its calls from each side
#            (through chains of runtime functions too);
#   ours     everything else (the show, the kit, ImGui, SDL).
# Prints both per frame and our costliest functions (own instructions, runtime included where
# they called it directly). The time estimate divides by the rate this machine runs our code at:
# `bench_frame rate` deforms the characters' meshes (more than half of our per-frame instructions,
# no GL), once under callgrind and 200 rounds natively (main-thread CPU). Other code of ours may run
# at another rate, so the estimate is only that.
#
#   bench/frame/instructions.sh [build dir] [frames] [folder to keep callgrind's file in]
#   (defaults: build, 3, none)
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
source "$(dirname "$0")/../valgrind.sh"
need_valgrind "$build" bench_frame
frames="${2:-3}"
export LP_NO_RAST="${LP_NO_RAST-1}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no --separate-threads=yes \
  --callgrind-out-file="$dir/cg" "$build/bench/frame/bench_frame" profile "$frames" >"$dir/log" 2>&1 ||
  { cat "$dir/log"; exit 1; }
valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no --separate-threads=yes \
  --callgrind-out-file="$dir/rate" "$build/bench/frame/bench_frame" rate 1 >/dev/null 2>&1
rateInstructions=$(sed -n 's/^summary: //p' "$dir/rate-01")
rateMs=$("$build/bench/frame/bench_frame" rate 200 | sed -n 's/.*: \([0-9.]*\) ms main-thread CPU per round.*/\1/p')
main=$(ls "$dir"/cg-01 2>/dev/null || ls "$dir"/cg* | head -1)
[ -z "${3:-}" ] || { mkdir -p "$3" && cp "$main" "$dir/log" "$3/"; }
echo "our code's rate: $rateInstructions instructions per deformation round, $rateMs ms natively"
python3 "$(dirname "$0")/split_instructions.py" "$main" "$frames" "$(awk -v i="$rateInstructions" -v t="$rateMs" 'BEGIN { print i / t }')"
