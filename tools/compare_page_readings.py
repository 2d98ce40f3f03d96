#!/usr/bin/env python3
"""Reads saved result pages three ways and says where they disagree.

    tools/compare_page_readings.py [--cli build/bin/orvine-cli] [--defs data/engines.txt]
        ENGINE=PAGE ...   or   --dir ENGINE=DIR ...

For every page, `extract`, `engines test` and `search --replay` must give the
same hits with the given definitions: extract and the replayed search the
same titles, addresses and descriptions in the same order, engines test the
same count. Run by hand on collections of real pages; prints one line per
page and a summary, and exits 1 when any page disagrees.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def run(argv, env=None):
    result = subprocess.run(argv, capture_output=True, env=env)
    return result.returncode, result.stdout.decode("latin-1"), result.stderr.decode("latin-1")


def engine_stem(cli, defs, engine):
    code, out, err = run([cli, "engines", "check", defs])
    current = None
    for line in out.split("\n")[:-1]:
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
        elif current == engine and line.startswith("FILE="):
            return line[5:]
    sys.exit(f"no engine {engine} with a FILE in {defs}")


def composed_address(cli, defs, engine, query):
    code, out, err = run([cli, "compose", "--defs", defs, "--engine", engine, "--", query])
    if code != 0:
        sys.exit(err)
    return out.split("\n")[:-1][1]


def compare(cli, defs, catalogue, engine, stem, page, query):
    address = composed_address(cli, defs, engine, query)
    code, out, err = run([cli, "extract", "--defs", defs, "--engine", engine, "--base", address, page])
    if code != 0:
        return f"extract failed: {err.strip()}"
    extracted = [tuple(line.split("\t")) for line in out.split("\n")[:-1] if not line.startswith("next\t")]

    with tempfile.TemporaryDirectory() as home:
        os.mkdir(os.path.join(home, "search"))
        shutil.copyfile(page, os.path.join(home, "search", stem + "1.htm"))
        env = dict(os.environ, ORVINE_HOME=home)
        code, out, err = run([cli, "search", "--replay", "--catalogue", catalogue, "--engines", engine,
                              "--duplicates", "0", "--max-per-engine", "32000", "--max-total", "32000",
                              query], env)
        if code != 0:
            return f"search --replay failed: {err.strip()}"
        replayed = []
        for line in out.split("\n")[:-1]:
            fields = line.split("\t")
            replayed.append((fields[0], fields[1], fields[4] if len(fields) > 4 else ""))
        code, out, err = run([cli, "engines", "test", "--defs", defs, os.path.join(home, "search")])
        tested = None
        for line in out.split("\n")[:-1]:
            fields = line.split("\t")
            if fields[0] == engine and len(fields) > 1 and fields[1].endswith(("hits", "hit")):
                tested = int(fields[1].split()[0])

    problems = []
    if extracted != replayed:
        for i, (a, b) in enumerate(zip(extracted, replayed)):
            if a != b:
                problems.append(f"hit {i + 1}: extract {a!r} / replay {b!r}")
                break
        if len(extracted) != len(replayed):
            problems.append(f"extract {len(extracted)} hits, replay {len(replayed)}")
    if tested != len(extracted):
        problems.append(f"engines test {tested} hits, extract {len(extracted)}")
    return "; ".join(problems) if problems else f"ok, {len(extracted)} hits"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/bin/orvine-cli")
    parser.add_argument("--defs", default="data/engines.txt")
    parser.add_argument("--query", default="test")
    parser.add_argument("--dir", action="append", default=[],
                        help="ENGINE=DIR: every .htm and .html file below DIR")
    parser.add_argument("pages", nargs="*", help="ENGINE=PAGE")
    args = parser.parse_args()

    work = tempfile.mkdtemp()
    catalogue = os.path.join(work, "engines.dat")
    code, out, err = run([args.cli, "catalogue", "build", args.defs, catalogue, "1"])
    if code != 0:
        sys.exit(err)

    pages = [tuple(item.split("=", 1)) for item in args.pages]
    for item in args.dir:
        engine, directory = item.split("=", 1)
        for root, _, files in os.walk(directory):
            for name in sorted(files):
                if name.endswith((".htm", ".html")):
                    pages.append((engine, os.path.join(root, name)))

    stems = {}
    bad = 0
    for engine, page in pages:
        if engine not in stems:
            stems[engine] = engine_stem(args.cli, args.defs, engine)
        verdict = compare(args.cli, args.defs, catalogue, engine, stems[engine], page, args.query)
        if not verdict.startswith("ok"):
            bad += 1
        print(f"{engine}\t{page}\t{verdict}")
    shutil.rmtree(work)
    print(f"{len(pages)} pages, {bad} disagree")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
