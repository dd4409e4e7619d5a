#!/usr/bin/env python3
# Splits a callgrind file of bench_frame's main thread into our instructions and the GL driver's
# (see instructions.sh).  Usage: split_instructions.py callgrind.out frames [our instructions per ms]
import os, re, sys
path, frames = sys.argv[1], int(sys.argv[2])
rate = float(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[3] else 0.0
driver_re = re.compile(r"(dri|gallium|mesa|glapi|libGL|libEGL|libgbm|LLVM|libdrm|libepoxy|libX|libxcb|libwayland|\?\?\?)", re.I)
runtime_re = re.compile(r"/(libc|libstdc\+\+|libm|libgcc_s|ld-linux[^/]*|libpthread)[.-][^/]*$")
names = {"ob": {}, "fn": {}}
def name(kind, text):
    m = re.match(r"\((\d+)\)(?: (.*))?$", text)
    if not m:
        return text
    if m[2] is not None:
        names[kind][m[1]] = m[2]
    return names[kind][m[1]]
self_cost, edges = {}, {}
ob = fn = cob = cfn = None
in_call = False
for line in open(path):
    line = line.rstrip("\n")
    if line.startswith("ob="):
        ob = name("ob", line[3:])
    elif line.startswith("fn="):
        fn = (name("fn", line[3:]), ob)
        cob = None
    elif line.startswith("cob="):
        cob = name("ob", line[4:])
    elif line.startswith("cfn="):
        cfn = name("fn", line[4:])
    elif line.startswith("calls="):
        in_call = True
    elif line and (line[0].isdigit() or line[0] in "+-*") and fn:
        cost = int(line.split()[1]) if len(line.split()) > 1 else 0
        if in_call:
            key = (fn, (cfn, cob or ob))
            edges[key] = edges.get(key, 0) + cost
            in_call, cob = False, None
        else:
            self_cost[fn] = self_cost.get(fn, 0) + cost
def where(f):
    return f[0] + " (" + (f[1] or "???").split("/")[-1] + ")"
def kind(f):
    return "driver" if driver_re.search(f[1] or "???") else "runtime" if runtime_re.search(f[1]) else "ours"
# Share of each runtime function's instructions that our code asked for.
incoming = {}
for (a, b), c in edges.items():
    if kind(b) == "runtime" and a != b:
        incoming.setdefault(b, []).append((a, c))
share = {f: 1.0 for f in self_cost if kind(f) == "runtime"}
for _ in range(30):
    for f in share:
        calls = incoming.get(f, [])
        total = sum(c for _, c in calls)
        if total:
            share[f] = sum(c * (1.0 if kind(a) == "ours" else 0.0 if kind(a) == "driver" else share.get(a, 1.0))
                           for a, c in calls) / total
ours = theirs = 0.0
hot = {}
for f, c in self_cost.items():
    k = kind(f)
    mine = c if k == "ours" else 0 if k == "driver" else c * share[f]
    ours += mine
    theirs += c - mine
    if k == "ours":
        hot[where(f)] = hot.get(where(f), 0) + c
for (a, b), c in edges.items():  # runtime called straight from our functions, charged to them
    if kind(a) == "ours" and kind(b) == "runtime":
        hot[where(a)] = hot.get(where(a), 0) + c
total = ours + theirs
print("update+draw on the main thread, per frame (%d frames):" % frames)
print("  ours   %8.2f M instructions" % (ours / frames / 1e6) + ("   ~%.2f ms" % (ours / frames / rate) if rate else ""))
print("  driver %8.2f M instructions" % (theirs / frames / 1e6))
if rate:
    print("  (our time estimated as instructions / %.1f M per ms, the rate our deformation code runs at natively)"
          % (rate / 1e6))
print("our costliest functions (M instructions per frame; own, plus the runtime they call directly):")
for f, c in sorted(hot.items(), key=lambda kv: -kv[1])[:int(os.environ.get("TOP", "20"))]:
    print("  %7.3f  %s" % (c / frames / 1e6, f[:140]))
