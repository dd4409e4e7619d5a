#!/usr/bin/env bash
# The show's own CPU per frame, with the GL driver's share taken out.
#
# Runs `bench_frame profile` under perf: the main thread is sampled (task clock, call chains
# unwound from a copy of the stack) only while update and draw run. A sample belongs to the
# driver when any frame of its call chain lies in the GL stack (Mesa and its gallium drivers,
# LLVM, the GL dispatch and window-system libraries, libepoxy) or in code without a file (the
# driver's compiled shaders); every other sample of the main thread is ours, the C and C++
# runtime included. Prints both per frame and our hottest functions.
# A rough view only: where unwinding stops in libc or the kernel under the driver (its memcpy, page
# faults) the sample counts as ours, which makes ours several times too big. instructions.sh gives
# the split by instruction counts.
#
#   bench/frame/own-cpu.sh [build dir] [frames]     (defaults: build, 10)
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
frames="${2:-10}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/ctl" "$dir/ack"
exec {ctl}<>"$dir/ctl" {ack}<>"$dir/ack"
PERF_CTL_FD=$ctl PERF_ACK_FD=$ack perf record -q -e task-clock -F 4000 --call-graph dwarf,32768 -D -1 \
  --control "fd:$ctl,$ack" -o "$dir/perf.data" -- "$build/bench/frame/bench_frame" profile "$frames"
perf script --no-inline -i "$dir/perf.data" -F pid,tid,period,ip,sym,dso 2>/dev/null | python3 -c '
import re, sys
frames = int(sys.argv[1])
driver = re.compile(r"(dri|gallium|mesa|glapi|libGL|libEGL|libgbm|LLVM|libdrm|libepoxy|libX|libxcb|libwayland|unknown|anon|perf-[0-9]+\.map)", re.I)
ours = theirs = 0
hot = {}
def finish(sample):
    global ours, theirs
    if sample is None or sample["pid"] != sample["tid"]:
        return
    dsos = sample["dsos"]
    if any("perfControl" in sym for sym, dso in sample["frames"]):
        return  # the bench telling perf to start or stop
    if any(driver.search(d) for d in dsos) or not dsos:
        theirs += sample["period"]
        return
    ours += sample["period"]
    # the first frame in our own code names the place
    for sym, dso in sample["frames"]:
        if "kernel" not in dso and "libc.so" not in dso and "libstdc++" not in dso and "libm.so" not in dso:
            hot[sym + " (" + dso.split("/")[-1] + ")"] = hot.get(sym + " (" + dso.split("/")[-1] + ")", 0) + sample["period"]
            break
    else:
        hot[sample["frames"][0][0]] = hot.get(sample["frames"][0][0], 0) + sample["period"]
sample = None
for line in sys.stdin:
    head = re.match(r"^\s*(\d+)/(\d+)\s+(\d+)\s*$", line)
    if head:
        finish(sample)
        sample = {"pid": head[1], "tid": head[2], "period": int(head[3]), "dsos": [], "frames": []}
        continue
    frame = re.match(r"^\s+[0-9a-f]+\s+(.*)\s+\((.*)\)\s*$", line)
    if frame and sample is not None:
        sym = re.sub(r"\+0x[0-9a-f]+$", "", frame[1])
        sample["dsos"].append(frame[2])
        sample["frames"].append((sym, frame[2]))
finish(sample)
ms = lambda ns: ns / 1e6 / frames
print("main thread during update+draw, per frame: ours %.2f ms, GL driver %.2f ms (%d frames)" % (ms(ours), ms(theirs), frames))
print("our hottest places (first frame in our code; ms per frame):")
for sym, ns in sorted(hot.items(), key=lambda kv: -kv[1])[:15]:
    print("  %6.3f  %s" % (ms(ns), sym[:150]))
' "$frames"
