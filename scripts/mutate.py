#!/usr/bin/env python3
"""Mutation run over the engine and the JUCE-free parameter code.

Makes one small change at a time in the sources that the JUCE-free build
compiles (source/dsp and source/processor's ParamTable and Presets), rebuilds
that build, runs vqcore_tests (without the long soak) and records whether the
tests caught the change:

    killed        a test failed (or the tests hung past the time limit)
    survived      every test passed: no test notices this change
    did not build the change does not compile; left out of the score

The changes: a numeric constant nudged (an integer by one, a real number by a
quarter, zero to one), a comparison moved across its boundary (< and <=,
> and >=) or flipped (== and !=), + and - swapped, && and || swapped, an if
condition negated and a one-line statement dropped.

Usage: mutate.py [--mutants N|all] [--seed S] [--build DIR] [--jobs J]
                 [--resume] [--list] [--only FILE]

The sample of N mutants is drawn with the seed from every candidate site, so
the same N and S pick the same mutants. The changes are made in copies of the
tree under DIR/trees (one per job), never in the checkout. Every outcome goes
to DIR/mutants.tsv as soon as it is known (with the test that caught it), so
an interrupted run continues with --resume; the survivors go to
DIR/survivors.txt (file:line:column: the change), and the last line printed
is the score. The soak (TAVRIN_SOAK_SEEDS) is never run, and a test run that
takes ten times as long as the unmutated one counts as killed (a hang).
"""

import argparse
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCES = sorted(
    [p for p in (ROOT / "source" / "dsp").iterdir() if p.suffix in (".cpp", ".h")]
    + [ROOT / "source" / "processor" / name
       for name in ("ParamTable.cpp", "ParamTable.h", "Presets.cpp", "Presets.h")])


# ---------------------------------------------------------------------------
# Candidate sites

def code_mask(text):
    """Per character: True where it is code, False inside comments, string and
    character literals and preprocessor lines."""
    mask = [True] * len(text)
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            j = text.find("\n", i)
            j = n if j < 0 else j
            for k in range(i, j):
                mask[k] = False
            i = j
            continue
        if c == "\n":
            line_start = True
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j += 1
        else:
            i += 1
            continue
        for k in range(i, min(j, n)):
            mask[k] = False
        i = j
    return mask


NUMBER = re.compile(r"(?<![\w.])(\d+\.\d*(?:[eE][-+]?\d+)?|\.\d+(?:[eE][-+]?\d+)?|\d+[eE][-+]?\d+|\d+)([fF]|[uU]?[lL]{0,2}|[lL]{1,2}[uU]?)?(?![\w.])")
OPERATOR = re.compile(r"<=|>=|==|!=|&&|\|\||<<|>>|->|\+\+|--|\+=|-=|[<>+\-]")
IF = re.compile(r"\b(if|while)\s*\(")
TYPE_START = re.compile(
    r"^\s*(return|break|continue|case|default|using|typedef|static_assert|assert|goto|template|"
    r"const|constexpr|static|inline|auto|float|double|int|bool|char|unsigned|long|short|size_t|"
    r"std::|vq::|vqp2::|struct|class|enum|namespace|friend|explicit|virtual|public|private|protected)\b")
MEMBER_DECLARATION = re.compile(r"\)\s*(const|noexcept|override|=\s*(0|default|delete))[\w\s]*;$")
DECLARATION = re.compile(r"^\s*[\w:<>,]+(\s*[*&])?\s+[*&]?\w+\s*(=|;|\{|\(|\[)")


def format_real(value, literal):
    text = repr(value)
    if "e" not in text and "." not in text:
        text += ".0"
    return text


def nudged(literal, suffix):
    """The nudged spelling of a numeric literal, or None."""
    suffix = suffix or ""
    is_real = any(ch in literal for ch in ".eE") or suffix in ("f", "F")
    if not is_real:
        if suffix == "" and literal.startswith("0") and len(literal) > 1:
            return None  # octal
        return str(int(literal) + 1) + suffix
    value = float(literal)
    if value == 0.0:
        return "1.0" + suffix
    return format_real(value * 1.25, literal) + suffix


def is_template_bracket(text, mask, pos, op):
    """True when a '<' or '>' at pos looks like a template bracket."""
    if op == "<":
        # std::vector<float>, static_cast<int>, numeric_limits<int>::max
        before = text[:pos].rstrip()
        word = re.search(r"(\w+)$", before)
        if word and (word.group(1).endswith("_cast") or word.group(1)[:1].isupper()
                     or word.group(1) in ("vector", "array", "atomic", "min", "max", "numeric_limits",
                                          "unique_ptr", "function", "complex", "pair", "clamp",
                                          "int64_t", "uint64_t", "size_t", "template")):
            close = text.find(">", pos)
            nl = text.find("\n", pos)
            if close >= 0 and (nl < 0 or close < nl) and not re.search(r"[;=&|]", text[pos:close]):
                return True
        return False
    # '>' closing a template: preceded by a type-like token and an earlier '<' on the line
    line_start = text.rfind("\n", 0, pos) + 1
    segment = text[line_start:pos]
    opens = [m.start() for m in re.finditer("<", segment)]
    for o in opens:
        if is_template_bracket(text, mask, line_start + o, "<"):
            close = text.find(">", line_start + o)
            if close == pos:
                return True
    return False


def statement_is_droppable(lines, index, stripped):
    if not stripped.endswith(";") or "{" in stripped or "}" in stripped:
        return False
    if stripped.count("(") != stripped.count(")"):
        return False
    if TYPE_START.match(stripped) or DECLARATION.match(stripped) or MEMBER_DECLARATION.search(stripped):
        return False
    if not ("=" in stripped or "(" in stripped or stripped.startswith(("++", "--"))):
        return False
    # The statement must start on this line: the previous code line ends one.
    for k in range(index - 1, -1, -1):
        prev = lines[k].split("//")[0].strip()
        if not prev:
            continue
        return prev.endswith((";", "{", "}", ")", ":")) or prev.startswith("else")
    return True


def sites_in(path):
    text = path.read_text()
    mask = code_mask(text)
    lines = text.split("\n")
    offsets = []
    pos = 0
    for line in lines:
        offsets.append(pos)
        pos += len(line) + 1

    found = []

    def add(line_no, start, end, replacement, description):
        column = start - offsets[line_no - 1] + 1
        found.append((str(path.relative_to(ROOT)), f"{line_no}:{column}", start, end, replacement, description))

    for index, line in enumerate(lines):
        base = offsets[index]
        code = "".join(ch if mask[base + k] else " " for k, ch in enumerate(line))
        stripped = code.strip()
        if not stripped or stripped.startswith(("static_assert", "assert", "template", "#")):
            continue
        line_no = index + 1

        for m in NUMBER.finditer(code):
            # skip array sizes in declarations such as "float x[4];" and bit widths
            replacement = nudged(m.group(1), m.group(2))
            if replacement is None:
                continue
            add(line_no, base + m.start(), base + m.end(), replacement, f"{m.group(0)} -> {replacement}")

        for m in OPERATOR.finditer(code):
            op = m.group(0)
            swap = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "==",
                    "&&": "||", "||": "&&", "+": "-", "-": "+"}.get(op)
            if swap is None:
                continue
            start = base + m.start()
            if op in ("<", ">") and is_template_bracket(text, mask, start, op):
                continue
            if op in ("+", "-"):
                # binary only: something value-like before it
                before = code[:m.start()].rstrip()
                if not before or before[-1] in "=(,?:<>!&|+-*/%[{;" or before.endswith("return"):
                    continue
                after = code[m.end():].lstrip()
                if after[:1] in ("=",):
                    continue
                # exponent of a literal such as 1e-3 is part of the number
                if re.search(r"\d[eE]$", before):
                    continue
            add(line_no, start, start + len(op), swap, f"{op} -> {swap}")

        for m in IF.finditer(code):
            open_paren = base + m.end() - 1
            depth = 0
            close = None
            for k in range(open_paren, len(text)):
                if not mask[k]:
                    continue
                if text[k] == "(":
                    depth += 1
                elif text[k] == ")":
                    depth -= 1
                    if depth == 0:
                        close = k
                        break
            if close is None:
                continue
            condition = text[open_paren + 1:close]
            add(line_no, open_paren + 1, close, f"! ({condition})", f"{m.group(1)} condition negated")

        if statement_is_droppable(lines, index, stripped):
            start = base + (len(line) - len(line.lstrip()))
            end = base + len(line.rstrip())
            add(line_no, start, end, ";", "statement dropped")
    return found


def all_sites():
    sites = []
    for path in SOURCES:
        sites.extend(sites_in(path))
    return sites


# ---------------------------------------------------------------------------
# Running
#
# The mutants are made in copies of the source tree (DIR/trees/N), one per
# worker, so the checkout itself is never changed: editing or building it
# while a run goes on is safe, and an interrupted run leaves nothing to repair.

COPY_IGNORE = shutil.ignore_patterns(".git", "build*", "out", "__pycache__", "*.wav", "*.png")


def run(cmd, cwd, timeout=None, env=None, capture=False):
    result = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                            stderr=subprocess.STDOUT if capture else subprocess.DEVNULL,
                            timeout=timeout, env=env, text=capture)
    return result.returncode, (result.stdout if capture else "")


def sources_digest():
    digest = hashlib.sha1()
    for path in SOURCES:
        digest.update(str(path.relative_to(ROOT)).encode())
        digest.update(path.read_bytes())
    return digest.hexdigest()


class Worker:
    """One copy of the tree with its own JUCE-free build."""

    def __init__(self, base, number):
        self.tree = base / "trees" / str(number)
        self.build_dir = base / "trees" / f"{number}-build"

    def prepare(self):
        if self.tree.exists():
            shutil.rmtree(self.tree)
        # fresh times, so the build never trusts an object made from a mutant
        shutil.copytree(ROOT, self.tree, ignore=COPY_IGNORE, copy_function=shutil.copy)
        if not (self.build_dir / "CMakeCache.txt").exists():
            subprocess.run(["cmake", "-S", str(self.tree), "-B", str(self.build_dir), "-G", "Ninja",
                            "-DTAVRIN_DSP_ONLY=ON", "-DCMAKE_BUILD_TYPE=Release"], check=True,
                           stdout=subprocess.DEVNULL)

    def build(self):
        return run(["cmake", "--build", str(self.build_dir), "--target", "vqcore_tests"], self.tree)[0] == 0

    def test(self, timeout, only=None):
        """(passed, first failing test). A run past the time limit is a failure."""
        env = dict(os.environ)
        env.pop("TAVRIN_SOAK_SEEDS", None)
        cmd = [str(self.build_dir / "vqcore_tests"), "--gtest_fail_fast", "--gtest_brief=1"]
        if only:
            cmd.append("--gtest_filter=" + ":".join(only))
        try:
            code, output = run(cmd, self.tree, timeout=timeout, env=env, capture=True)
        except subprocess.TimeoutExpired:
            return False, "(time limit)"
        failed = re.search(r"^\[  FAILED  \] (\S+)", output, re.MULTILINE)
        return code == 0, (failed.group(1) if failed else "(crashed)") if code != 0 else None

    def mutate(self, site, mutated, originals):
        file, _, start, end, replacement, _ = site
        text = originals[file]
        target = self.tree / file
        if mutated:
            target.write_text(text[:start] + replacement + text[end:])
        else:
            target.write_text(text)


class Killers:
    """The tests that killed the latest mutants of each file, tried first:
    most mutants of a file fall to the same few tests, so a mutant that a
    test will kill is usually found out in a fraction of the whole run."""

    def __init__(self, keep=3):
        self.keep = keep
        self.by_file = {}
        self.lock = threading.Lock()

    def suspects(self, file):
        with self.lock:
            return list(self.by_file.get(file, []))

    def record(self, file, test):
        if not test or test.startswith("("):
            return
        with self.lock:
            tests = [t for t in self.by_file.get(file, []) if t != test]
            self.by_file[file] = ([test] + tests)[: self.keep]


def site_key(site):
    return f"{site[0]}:{site[1]}: {site[5]}"


def read_results(path, digest):
    """Outcomes of an earlier run over the same sources, by site key."""
    results = {}
    stamp = path.with_suffix(".sources")
    if not path.exists() or not stamp.exists() or stamp.read_text().strip() != digest:
        return results
    with open(path) as rows:
        next(rows, None)
        for row in rows:
            cells = row.rstrip("\n").split("\t")
            if len(cells) >= 4:
                results[f"{cells[0]}:{cells[1]}: {cells[2]}"] = cells
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mutants", default="60", help="how many mutants to sample, or 'all'")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--build", default="build-mutate")
    parser.add_argument("--jobs", type=int, default=1, help="mutants built and tested at once")
    parser.add_argument("--resume", action="store_true",
                        help="keep the outcomes DIR/mutants.tsv already holds for these sources and run only the rest")
    parser.add_argument("--list", action="store_true", help="only list the candidate sites")
    parser.add_argument("--only", metavar="FILE",
                        help="run just the mutants listed in FILE as survivors.txt lists them (e.g. an earlier run's survivors)")
    args = parser.parse_args()

    base = (ROOT / args.build).resolve()
    # The sites and the texts they point into are read once, so editing the
    # checkout during a run cannot shift a mutant onto the wrong characters.
    originals = {str(p.relative_to(ROOT)): p.read_text() for p in SOURCES}
    digest = sources_digest()
    sites = all_sites()
    if args.list:
        for site in sites:
            print(f"{site[0]}:{site[1]}: {site[5]}")
        print(f"{len(sites)} sites")
        return 0

    if args.only:
        wanted = {line.strip() for line in open(args.only) if line.strip()}
        chosen = [s for s in sites if site_key(s) in wanted]
    elif args.mutants == "all":
        chosen = list(sites)
    else:
        chosen = random.Random(args.seed).sample(sites, min(int(args.mutants), len(sites)))
    chosen.sort(key=lambda s: (s[0], s[2]))

    base.mkdir(parents=True, exist_ok=True)
    table = base / "mutants.tsv"
    earlier = read_results(table, digest) if args.resume else {}
    if args.resume and not earlier and table.exists():
        print(f"{table} was made from other sources (or is empty): starting over", flush=True)
    outcomes = {site_key(s): earlier[site_key(s)] for s in chosen if site_key(s) in earlier}
    pending = [s for s in chosen if site_key(s) not in outcomes]

    workers = [Worker(base, n) for n in range(max(1, args.jobs))]
    for worker in workers:
        worker.prepare()
    print(f"{len(sites)} candidate sites; {len(chosen)} mutants (seed {args.seed}), "
          f"{len(outcomes)} already run, {len(pending)} to run on {len(workers)} worker(s)", flush=True)
    if not workers[0].build():
        print("the unmutated sources do not build", file=sys.stderr)
        return 2
    started = time.monotonic()
    if not workers[0].test(None)[0]:
        print("vqcore_tests fail on the unmutated sources", file=sys.stderr)
        return 2
    timeout = max(30.0, 10.0 * (time.monotonic() - started))

    # Every finished mutant goes straight to the table, so an interrupted
    # run can be resumed where it stopped.
    stamp = table.with_suffix(".sources")
    if not args.resume or not earlier:
        with open(table, "w") as out:
            out.write("file\tsite\tchange\toutcome\tcaught by\n")
            for cells in outcomes.values():
                out.write("\t".join(cells) + "\n")
        stamp.write_text(digest + "\n")

    queue = list(reversed(pending))
    lock = threading.Lock()
    stop = threading.Event()
    killers = Killers()
    done = [len(outcomes)]
    width = len(str(len(chosen)))

    def work(worker):
        while not stop.is_set():
            with lock:
                if not queue:
                    return
                site = queue.pop()
            file, line, _, _, _, description = site
            worker.mutate(site, True, originals)
            caught_by = ""
            try:
                if not worker.build():
                    outcome = "did not build"
                else:
                    suspects = killers.suspects(file)
                    passed, failed = worker.test(timeout, suspects) if suspects else (True, None)
                    if passed:
                        passed, failed = worker.test(timeout)
                    outcome = "survived" if passed else "killed"
                    caught_by = failed or ""
                    killers.record(file, failed)
            finally:
                worker.mutate(site, False, originals)
            if stop.is_set():
                return  # the interruption reached the tests too: the outcome means nothing
            cells = [file, line, description, outcome, caught_by]
            with lock:
                outcomes[site_key(site)] = cells
                with open(table, "a") as out:
                    out.write("\t".join(cells) + "\n")
                done[0] += 1
                print(f"[{done[0]:{width}}/{len(chosen)}] {outcome:13} {file}:{line}: {description}", flush=True)

    def on_stop(signum, frame):
        stop.set()

    signal.signal(signal.SIGINT, on_stop)
    signal.signal(signal.SIGTERM, on_stop)
    threads = [threading.Thread(target=work, args=(w,)) for w in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        while thread.is_alive():
            thread.join(0.5)
    if stop.is_set():
        print(f"interrupted after {len(outcomes)} of {len(chosen)} mutants; "
              f"`--resume` with the same selection runs the rest", file=sys.stderr)

    results = [outcomes[site_key(s)] for s in chosen if site_key(s) in outcomes]
    survivors = [r for r in results if r[3] == "survived"]
    with open(base / "survivors.txt", "w") as out:
        for cells in survivors:
            out.write(f"{cells[0]}:{cells[1]}: {cells[2]}\n")

    built = [r for r in results if r[3] != "did not build"]
    killed = sum(1 for r in built if r[3] == "killed")
    shown = base.relative_to(ROOT) if base.is_relative_to(ROOT) else base
    print(f"{len(survivors)} survivors in {shown}/survivors.txt; "
          f"{len(results) - len(built)} did not build; {time.monotonic() - started:.0f} s")
    percent = 100.0 * killed / len(built) if built else 0.0
    print(f"mutation score: {killed} of {len(built)} killed ({percent:.1f} %)")
    return 0 if len(results) == len(chosen) else 130


if __name__ == "__main__":
    sys.exit(main())
