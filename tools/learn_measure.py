#!/usr/bin/env python3
"""How well `orvine-cli engines learn` learns an engine from one page.

For every engine and year with at least two saved result pages, a section is
learnt from one page (with the page's query, without expected hits) and read
on the other pages of that engine and year; then a section learnt on a page
of one year is read on the pages of the next year. Prints URL recall,
precision and the share of exact titles (after removing tags, decoding
character references and folding white space), and lists the pages that
hold no results (block pages, empty answers) on which learning nevertheless
finds records.

    tools/learn_measure.py [--cli build/bin/orvine-cli] [--fixtures DIR]
                           [--every] [--pairs [--pairs-of "ENGINE YEAR"]...]
                           [--with-ads] [--verbose]

--pairs also learns one section from each pair of pages of a group (one
FORMAT line per markup among the two) and reads the group's other pages.

Ads (links through an ad network's click address) are left out of the
approved lists, as the learner leaves them out; --with-ads keeps them.

--every learns from each page of a group in turn (the table then gives the
lowest, the median and the highest figure); without it, from the first page
by name. Pages without expected hits of their own (the recent pages) are
compared with what the shipped definitions read from them.

The fixture folder is not part of a clone: without it the script says so and
exits 0.
"""

import argparse
import html
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def clean(text):
    text = re.sub(r"<[^>]*>", "", text or "")
    text = html.unescape(text)
    return " ".join(text.split())


def unwrap(url):
    """The destination of an engine's redirect link, the way the UNWRAP
    key reads one (a parameter or a path segment holding an address, or a
    base64url one); the address itself when it is none."""
    from urllib.parse import urlsplit, parse_qsl, unquote
    import base64
    parts = urlsplit(url)
    for _, value in parse_qsl(parts.query, keep_blank_values=True):
        if value.startswith(("http://", "https://")):
            return value
        at = value.find("aHR0c")
        if 0 <= at <= 4:
            data = value[at:]
            try:
                text = base64.urlsafe_b64decode(data + "=" * (-len(data) % 4)).decode()
                if text.startswith(("http://", "https://")):
                    return text
            except Exception:
                pass
    match = re.search(r"/RU=([^/]+)/", parts.path + "/")
    if match:
        value = unquote(match.group(1))
        if value.startswith(("http://", "https://")):
            return value
    return url


def norm_url(url):
    return unwrap(html.unescape((url or "").strip()))


# The click addresses of ad networks: the learner leaves ads out, as the
# search does, while some approved lists keep them (--with-ads counts them).
AD_CLICK = re.compile(r"^https?://[^/]*(googleadservices\.|doubleclick\.)|"
                      r"^https?://[^/]+/(aclick|aclk|cbclk|y\.js|pagead/)([/?;]|$)", re.I)


def is_ad(url):
    return bool(AD_CLICK.search(url or ""))


def run(args):
    return subprocess.run(args, capture_output=True, text=True, errors="replace")


def read_hits(cli, defs, engine, base, page):
    out = run([cli, "extract", "--defs", defs, "--engine", engine, "--base", base, page])
    hits = []
    for line in out.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) >= 2 and fields[0] != "next":
            hits.append((norm_url(fields[1]), clean(fields[0])))
    return hits


def learn(cli, page, base, query, workdir, more=()):
    """Learns from page (and the Page objects in more, each with its own
    address and query)."""
    defs = os.path.join(workdir, "learnt.txt")
    if os.path.exists(defs):
        os.remove(defs)
    args = [cli, "engines", "learn", "--write", defs]
    for b, q in [(base, query)] + [(p.base, p.query) for p in more]:
        args += ["--base", b, "--query", q]
    args += [page] + [p.path for p in more]
    out = run(args)
    if out.returncode != 0:
        return None, None, out.stderr.strip()
    name = None
    for line in out.stdout.splitlines():
        if line.startswith("[") and line.endswith("]"):
            name = line[1:-1]
            break
    return defs, name, out.stderr.strip()


class Page:
    def __init__(self, engine, year, path, base, query, expected):
        self.engine, self.year, self.path = engine, year, path
        self.base, self.query = base, query
        self.expected = expected  # list of (url, title)


def serps_pages(fixtures, with_ads=False):
    index = json.load(open(os.path.join(fixtures, "serps", "index.json")))
    pages = []
    for item in index:
        folder = os.path.join(fixtures, "serps", item["engine"])
        approved = json.load(open(os.path.join(folder, item["name"] + ".approved.txt"))) or {}
        results = approved.get("results") or []
        expected = [(norm_url(r.get("url")), clean(r.get("title"))) for r in results
                    if r.get("url") and (with_ads or not is_ad(r.get("url")))]
        pages.append(Page(item["engine"], item["year"], os.path.join(folder, item["name"] + ".htm"),
                          approved.get("url") or item["url"], approved.get("query") or "", expected))
    return pages


# The shipped section that reads each folder of recent pages, and the
# address such a page comes from.
RECENT = {
    "duckduckgo-html": ("DuckDuckGo", "https://html.duckduckgo.com/html/"),
    "duckduckgo-lite": (None, "https://lite.duckduckgo.com/lite/"),
    "mojeek": ("Mojeek", "https://www.mojeek.com/search"),
    "marginalia": ("Marginalia", "https://search.marginalia.nu/search"),
    "bing": ("Bing", "https://www.bing.com/search"),
    "ecosia": ("Ecosia", "https://www.ecosia.org/search"),
    "yandex": (None, "https://yandex.com/search/"),
    "baidu": ("Baidu", "https://www.baidu.com/s"),
    "wiby": (None, "https://wiby.me/"),
}


def recent_pages(fixtures, cli):
    pages = []
    folder = os.path.join(fixtures, "recent")
    shipped = os.path.join(ROOT, "data", "engines.txt")
    for engine in sorted(os.listdir(folder)):
        if engine not in RECENT:
            continue
        section, base = RECENT[engine]
        for name in sorted(os.listdir(os.path.join(folder, engine))):
            if not name.endswith(".html"):
                continue
            path = os.path.join(folder, engine, name)
            meta_path = path[:-5] + ".json"
            meta = json.load(open(meta_path)) if os.path.exists(meta_path) else {}
            query = meta.get("query") or ""
            expected = read_hits(cli, shipped, section, base, path) if section else []
            pages.append(Page(engine, "recent", path, base, query, expected))
    return pages


def score(cli, defs, name, page):
    hits = read_hits(cli, defs, name, page.base, page.path)
    expected = dict(page.expected)
    # A hit read twice is one hit: the search keeps it once.
    found = set(u for u, _ in hits)
    matched = set(u for u in found if u in expected)
    titles = len(set(u for u, t in hits if u in expected and expected[u] == t))
    return len(matched), len(expected), len(found), titles


def measure(cli, learn_pages, read_pages, workdir, verbose):
    """Figures of learning from each of learn_pages and reading read_pages."""
    figures = []
    for learnt in learn_pages:
        defs, name, why = learn(cli, learnt.path, learnt.base, learnt.query, workdir)
        others = [p for p in read_pages if p is not learnt and p.expected]
        if not others:
            continue
        if defs is None:
            figures.append((0.0, 0.0, 0.0, os.path.basename(learnt.path), why))
            continue
        m = e = f = t = 0
        for page in others:
            pm, pe, pf, pt = score(cli, defs, name, page)
            m, e, f, t = m + pm, e + pe, f + pf, t + pt
            if verbose:
                print(f"    {os.path.basename(page.path)}: {pm}/{pe} found, {pf} read, {pt} titles")
        recall = m / e if e else 0.0
        precision = m / f if f else 0.0
        exact = t / m if m else 0.0
        figures.append((recall, precision, exact, os.path.basename(learnt.path), ""))
    return figures


def measure_pairs(cli, group, workdir, verbose):
    """Figures of learning from each pair of pages of a group (one section,
    one FORMAT line per markup) and reading the group's other pages; a
    group of two pages is read back on its own two pages."""
    figures = []
    formats = []
    for i in range(len(group)):
        for j in range(i + 1, len(group)):
            a, b = group[i], group[j]
            defs, name, why = learn(cli, a.path, a.base, a.query, workdir, more=[b])
            others = [p for p in group if p is not a and p is not b] or [a, b]
            label = os.path.basename(a.path) + " + " + os.path.basename(b.path)
            if defs is None:
                figures.append((0.0, 0.0, 0.0, label, why))
                formats.append(0)
                continue
            formats.append(sum(1 for line in open(defs) if line.startswith("FORMAT=")))
            m = e = f = t = 0
            for page in others:
                pm, pe, pf, pt = score(cli, defs, name, page)
                m, e, f, t = m + pm, e + pe, f + pf, t + pt
            if verbose:
                print(f"    {label}: {formats[-1]} FORMAT, {m}/{e} found, {f} read, {t} titles")
            figures.append((m / e if e else 0.0, m / f if f else 0.0, t / m if m else 0.0, label, ""))
    return figures, formats


def row(label, figures, every):
    if not figures:
        return None
    if every:
        cells = []
        for k in range(3):
            values = [fig[k] for fig in figures]
            cells.append(f"{min(values):.2f} / {statistics.median(values):.2f} / {max(values):.2f}")
        return f"| {label} | {len(figures)} | " + " | ".join(cells) + " |"
    r, p, t, name, why = figures[0]
    note = f" ({why})" if why else ""
    return f"| {label} | {name}{note} | {r:.2f} | {p:.2f} | {t:.2f} |"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "bin", "orvine-cli"))
    parser.add_argument("--fixtures", default=os.path.join(ROOT, "..", "..", "shared", "fixtures"))
    parser.add_argument("--every", action="store_true")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--pairs", action="store_true",
                        help="also learn from every pair of pages of a group together")
    parser.add_argument("--pairs-of", action="append", default=[],
                        help="only these groups for --pairs, as \"ENGINE YEAR\"")
    parser.add_argument("--with-ads", action="store_true",
                        help="count the ads an approved list holds as results")
    options = parser.parse_args()
    fixtures = os.path.abspath(options.fixtures)
    if not os.path.isdir(os.path.join(fixtures, "serps")):
        print(f"no fixture folder at {fixtures}: nothing to measure")
        return 0
    if not os.access(options.cli, os.X_OK):
        print(f"no orvine-cli at {options.cli}: build it first", file=sys.stderr)
        return 1

    pages = serps_pages(fixtures, options.with_ads) + recent_pages(fixtures, options.cli)
    groups = defaultdict(list)
    for page in pages:
        groups[(page.engine, page.year)].append(page)
    for key in groups:
        groups[key].sort(key=lambda p: p.path)

    head = ("| engine, year | learnt from | URL recall | precision | exact titles |"
            if not options.every else
            "| engine, year | pages learnt from | URL recall min / median / max | "
            "precision | exact titles |")
    with tempfile.TemporaryDirectory() as workdir:
        print("Learnt on one page, read on the other pages of the same engine and year:\n")
        print(head)
        print("|---|---|---|---|---|")
        for (engine, year), group in sorted(groups.items(), key=lambda kv: (kv[0][0], str(kv[0][1]))):
            with_results = [p for p in group if p.expected]
            if len(with_results) < 2:
                continue
            # The fullest page is the one a user would learn from.
            fullest = sorted(with_results, key=lambda p: (-len(p.expected), p.path))
            learners = with_results if options.every else fullest[:1]
            if options.verbose:
                print(f"  {engine} {year}")
            line = row(f"{engine} {year}", measure(options.cli, learners, with_results, workdir,
                                                   options.verbose), options.every)
            if line:
                print(line)

        print("\nLearnt on a page of one year, read on the pages of the next year:\n")
        print(head)
        print("|---|---|---|---|---|")
        by_engine = defaultdict(dict)
        for (engine, year), group in groups.items():
            if year != "recent":
                by_engine[engine][year] = [p for p in group if p.expected]
        for engine in sorted(by_engine):
            years = sorted(y for y in by_engine[engine] if by_engine[engine][y])
            for a, b in zip(years, years[1:]):
                fullest = sorted(by_engine[engine][a], key=lambda p: (-len(p.expected), p.path))
                learners = by_engine[engine][a] if options.every else fullest[:1]
                line = row(f"{engine} {a} -> {b}",
                           measure(options.cli, learners, by_engine[engine][b], workdir,
                                   options.verbose), options.every)
                if line:
                    print(line)

        if options.pairs:
            print("\nLearnt on two pages of one engine and year together, read on the other "
                  "pages of the group (a group of two: on its two pages):\n")
            print("| engine, year | pairs | FORMAT lines (pairs with 1 / 2) | URL recall min / "
                  "median / max | precision | exact titles |")
            print("|---|---|---|---|---|---|")
            for (engine, year), group in sorted(groups.items(),
                                                key=lambda kv: (kv[0][0], str(kv[0][1]))):
                with_results = [p for p in group if p.expected]
                if len(with_results) < 2 or (options.pairs_of and engine + " " + str(year)
                                             not in options.pairs_of):
                    continue
                figures, formats = measure_pairs(options.cli, with_results, workdir,
                                                 options.verbose)
                line = row(f"{engine} {year}", figures, True)
                head, rest = line.split(" | ", 1)
                count, cells = rest.split(" | ", 1)
                print(f"{head} | {count} | {formats.count(1)} / {formats.count(2)} | {cells}")

        print("\nPages without results on which learning finds records:\n")
        # (page, the address it came from)
        empty = [(p.path, p.base) for p in pages if not p.expected and p.year != "recent"]
        empty.append((os.path.join(fixtures, "pages", "11-negative-mojeek-403", "page.html"),
                      "https://www.mojeek.com/search?q=cars+on+sale"))
        empty += [(os.path.join(fixtures, "recent", e, "openserp_no-results.html"), RECENT[e][1])
                  for e in ("baidu", "ecosia", "yandex")]
        empty += [(os.path.join(fixtures, "recent", "duckduckgo-html", n), RECENT["duckduckgo-html"][1])
                  for n in ("eino-ext_noresults.html",)]
        empty += [(os.path.join(fixtures, "pages", "02-ddg-html-eino", n), RECENT["duckduckgo-html"][1])
                  for n in ("page-eof-0-results.html", "page-no-more-results-0.html")]
        learnt_any = False
        for path, base in empty:
            if not os.path.exists(path):
                continue
            defs, name, why = learn(options.cli, path, base, "", workdir)
            if defs is not None:
                learnt_any = True
                print(f"- {os.path.relpath(path, fixtures)}: {why}")
        if not learnt_any:
            print(f"- none (of {len(empty)} pages)")

        # The ending a search gives an engine whose pattern finds nothing
        # there, as engines test words it.
        print("\nBlock pages and pages without results that engines test calls \"markup changed?\":\n")
        blocks = [(os.path.join(fixtures, "pages", "11-negative-mojeek-403", "page.html"),
                   "https://www.mojeek.com/search?q=__QUERY__")]
        blocks += [(path, base) for path, base in empty]
        told = 0
        for path, base in blocks:
            if not os.path.exists(path):
                continue
            folder = os.path.join(workdir, "pages")
            os.makedirs(folder, exist_ok=True)
            with open(path, "rb") as src, open(os.path.join(folder, "x1.htm"), "wb") as dst:
                dst.write(src.read())
            defs = os.path.join(workdir, "none.txt")
            with open(defs, "w") as f:
                f.write(f"[X]\nFILE=x\nACTION={base}\nFORMAT=<nothing here>__URL__\n")
            out = run([options.cli, "engines", "test", "--defs", defs, folder])
            if "markup changed?" in out.stdout:
                told += 1
                print(f"- {os.path.relpath(path, fixtures)}")
        if told == 0:
            print(f"- none (of {len(blocks)} pages)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
