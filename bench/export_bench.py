#!/usr/bin/env python3
"""Export figures: `korvelan --export=DIR` over the corpus show against the field's common
PNG renderer (Debian's ansilove, one run per file, PNG output) on the same files, at 9 and at
8 pixels a cell, five runs of each taken in turns; and the bytes of each of our PNGs against
optipng -o2 of the same image. Prints one JSON object.

    export_bench.py BUILD_DIR CORPUS_DIR
"""
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

BUILD, CORPUS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
VIEWER = os.path.join(BUILD, "src", "korvelan")
RUNS = 5


def names():
    with open(os.path.join(CORPUS, "MANIFEST.tsv")) as manifest:
        next(manifest)
        return [line.split("\t")[0] for line in manifest if line.strip()]


def main():
    pictures = names()
    work = tempfile.mkdtemp(prefix="korvelan-export-bench-")
    try:
        # A show of the whole corpus; a script lists pictures by a name with ".ANS" in it.
        lines = []
        for name in pictures:
            link = name if ".ans" in name else name + ".ans"
            os.symlink(os.path.join(CORPUS, name), os.path.join(work, link))
            lines.append(link)
        with open(os.path.join(work, "corpus.txt"), "w", newline="") as script:
            script.write("".join(l + "\r\n" for l in lines))
        env = {k: v for k, v in os.environ.items() if k not in ("COMSPEC", "KORVELAN_OPTIONS")}
        out = {"pictures": len(pictures)}
        for width in (9, 8):
            ours, anchor = [], []
            for run in range(RUNS):
                target = os.path.join(work, f"ours{width}-{run}")
                start = time.perf_counter()
                subprocess.run([VIEWER, f"--export={target}", f"--font-width={width}", "corpus.txt"],
                               cwd=work, env=env, check=True, stdout=subprocess.DEVNULL)
                ours.append((time.perf_counter() - start) / len(pictures))
                theirs = os.path.join(work, f"ansilove{width}-{run}")
                os.mkdir(theirs)
                start = time.perf_counter()
                for i, name in enumerate(pictures):
                    # ansilove fails on a few files it cannot read; its time counts as it is.
                    subprocess.run(["ansilove", "-q", "-b", str(width), "-o",
                                    os.path.join(theirs, f"{i}.png"), os.path.join(CORPUS, name)],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                anchor.append((time.perf_counter() - start) / len(pictures))
            out[f"time_{width}"] = {"ours": ours, "anchor": anchor}
            # The bytes of the last run's PNGs against optipng -o2 of each.
            ours_dir = os.path.join(work, f"ours{width}-{RUNS - 1}")
            optimised = os.path.join(work, f"optipng{width}")
            os.mkdir(optimised)
            pngs = sorted(f for f in os.listdir(ours_dir) if f.endswith(".png"))
            for f in pngs:
                shutil.copy(os.path.join(ours_dir, f), optimised)
            with concurrent.futures.ThreadPoolExecutor(4) as pool:
                list(pool.map(lambda f: subprocess.run(
                    ["optipng", "-quiet", "-o2", os.path.join(optimised, f)], check=True), pngs))
            ratios = {f: os.path.getsize(os.path.join(ours_dir, f)) /
                      os.path.getsize(os.path.join(optimised, f)) for f in pngs}
            worst = max(ratios, key=ratios.get)
            out[f"bytes_{width}"] = {
                "ours": sum(os.path.getsize(os.path.join(ours_dir, f)) for f in pngs),
                "optipng": sum(os.path.getsize(os.path.join(optimised, f)) for f in pngs),
                "ratios": sorted(ratios.values()), "worst": worst, "pngs": len(pngs)}
        print(json.dumps(out))
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
