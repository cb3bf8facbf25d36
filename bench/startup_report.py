#!/usr/bin/env python3
"""Summarises bench/startup.sh's runs: the median instruction count and peak
memory of the game and of the floor program, their ratios, and the median
instructions spent in each shared object.

Usage: startup_report.py RESULTS_DIR
RESULTS_DIR holds NAME.N.callgrind (callgrind's output files) and
NAME.N.status (the probe's "VmHWM: N kB" line) for NAME game and floor."""

import collections
import glob
import os
import re
import statistics
import sys


def self_cost_by_object(path):
    """Instructions executed in each object's own code.  The lines after a
    calls= line hold the callee's inclusive cost and are skipped, so each
    instruction is counted once, in the object where it ran."""
    names = {}
    costs = collections.Counter()
    obj = "?"
    skip_next = False

    def name(kind, value):
        # Callgrind compresses repeated names to "(id)" after their first use.
        m = re.match(r"\((\d+)\)(?: (.*))?$", value)
        if not m:
            return value
        key = (kind, m.group(1))
        if m.group(2) is not None:
            names[key] = m.group(2)
        return names.get(key, value)

    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line[0].isdigit() or line[0] in "+-*":
                if skip_next:
                    skip_next = False
                else:
                    parts = line.split()
                    if len(parts) >= 2:
                        costs[obj] += int(parts[1])
                continue
            key, _, value = line.rstrip("\n").partition("=")
            if key == "ob":
                obj = name("ob", value)
            elif key == "cob":
                name("ob", value)
            elif key == "calls":
                skip_next = True
    return costs


def peak_kb(path):
    with open(path) as f:
        m = re.search(r"VmHWM:\s*(\d+)\s*kB", f.read())
    return int(m.group(1)) if m else None


def main():
    results = sys.argv[1]
    figures = {}
    for program in ("game", "floor"):
        runs = [self_cost_by_object(p) for p in sorted(glob.glob(os.path.join(results, program + ".*.callgrind")))]
        peaks = [k for k in (peak_kb(p) for p in sorted(glob.glob(os.path.join(results, program + ".*.status")))) if k]
        if not runs or not peaks:
            sys.exit("no runs of %s in %s" % (program, results))
        objects = set().union(*runs)
        totals = [sum(r.values()) for r in runs]
        figures[program] = {
            "runs": len(runs),
            "total": statistics.median(totals),
            "range": (min(totals), max(totals)),
            "peak": statistics.median(peaks),
            "peak range": (min(peaks), max(peaks)),
            "objects": {o: statistics.median(r.get(o, 0) for r in runs) for o in objects},
        }
    game, floor = figures["game"], figures["floor"]
    print("Medians, with the range of the runs in brackets:")
    print("%-8s %6s %14s %22s %10s %16s" % ("program", "runs", "instructions", "", "VmHWM kB", ""))
    for program in ("game", "floor"):
        f = figures[program]
        print("%-8s %6d %14d %22s %10d %16s" % (program, f["runs"], f["total"], "(%d-%d)" % f["range"],
                                              f["peak"], "(%d-%d)" % f["peak range"]))
    print("ratio game / floor: instructions %.3f, peak memory %.3f"
          % (game["total"] / floor["total"], game["peak"] / floor["peak"]))
    print()
    print("Instructions by shared object (median of the runs, millions):")
    print("%-44s %10s %10s" % ("object", "game", "floor"))
    objects = sorted(set(game["objects"]) | set(floor["objects"]),
                     key=lambda o: -max(game["objects"].get(o, 0), floor["objects"].get(o, 0)))
    for o in objects:
        g, fl = game["objects"].get(o, 0), floor["objects"].get(o, 0)
        if max(g, fl) < 0.2e6:
            continue
        print("%-44s %10.1f %10.1f" % (os.path.basename(o)[:44], g / 1e6, fl / 1e6))


if __name__ == "__main__":
    main()
