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

Usage: mutate.py [--mutants N|all] [--seed S] [--build DIR] [--list] [--only FILE]

The sample of N mutants is drawn with the seed from every candidate site, so
the same N and S pick the same mutants. Every source file is restored after
each mutant, also on Ctrl-C or SIGTERM; a copy of the file being mutated is
kept in DIR/mutating/ so that even a killed run is repaired by the next one.
The survivors go to DIR/survivors.txt (file:line:column: the change), every
outcome to DIR/mutants.tsv; the last line printed is the score. The soak
(TAVRIN_SOAK_SEEDS) is never run, and a test run that takes ten times as long
as the unmutated one counts as killed (a hang).
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCES = sorted(
    [p for p in (ROOT / "source" / "dsp").iterdir() if p.suffix in (".cpp", ".h")]
    + [ROOT / "source" / "processor" / name
       for name in ("ParamTable.cpp", "ParamTable.h", "Presets.cpp", "Presets.h")])


class Interrupted(Exception):
    pass


def on_signal(signum, frame):
    raise Interrupted(signal.Signals(signum).name)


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

def run(cmd, timeout=None, env=None):
    return subprocess.run(cmd, cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=timeout, env=env).returncode


def build(build_dir):
    return run(["cmake", "--build", str(build_dir), "--target", "vqcore_tests"]) == 0


def test(build_dir, timeout):
    env = dict(os.environ)
    env.pop("TAVRIN_SOAK_SEEDS", None)
    try:
        return run([str(build_dir / "vqcore_tests"), "--gtest_fail_fast", "--gtest_brief=1"],
                   timeout=timeout, env=env) == 0
    except subprocess.TimeoutExpired:
        return False


def restore_leftovers(backup_dir):
    """Puts back files a killed earlier run left mutated."""
    if not backup_dir.is_dir():
        return
    for saved in backup_dir.iterdir():
        target = ROOT / saved.name.replace("__", "/")
        shutil.copyfile(saved, target)
        print(f"restored {target.relative_to(ROOT)} left mutated by an earlier run")
        saved.unlink()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mutants", default="60", help="how many mutants to sample, or 'all'")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--build", default="build-mutate")
    parser.add_argument("--list", action="store_true", help="only list the candidate sites")
    parser.add_argument("--only", metavar="FILE",
                        help="run just the mutants listed in FILE as survivors.txt lists them (e.g. an earlier run's survivors)")
    args = parser.parse_args()

    build_dir = (ROOT / args.build).resolve()
    backup_dir = build_dir / "mutating"
    restore_leftovers(backup_dir)

    sites = all_sites()
    if args.list:
        for file, line, _, _, _, description in sites:
            print(f"{file}:{line}: {description}")
        print(f"{len(sites)} sites")
        return 0

    if args.only:
        wanted = {line.strip() for line in open(args.only) if line.strip()}
        chosen = [s for s in sites if f"{s[0]}:{s[1]}: {s[5]}" in wanted]
    elif args.mutants == "all":
        chosen = list(sites)
    else:
        chosen = random.Random(args.seed).sample(sites, min(int(args.mutants), len(sites)))
    chosen.sort(key=lambda s: (s[0], s[2]))

    if not (build_dir / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja",
                        "-DTAVRIN_DSP_ONLY=ON", "-DCMAKE_BUILD_TYPE=Release"], check=True,
                       stdout=subprocess.DEVNULL)

    print(f"{len(sites)} candidate sites; running {len(chosen)} mutants (seed {args.seed})", flush=True)
    if not build(build_dir):
        print("the unmutated sources do not build", file=sys.stderr)
        return 2
    started = time.monotonic()
    if not test(build_dir, None):
        print("vqcore_tests fail on the unmutated sources", file=sys.stderr)
        return 2
    timeout = max(30.0, 10.0 * (time.monotonic() - started))

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    backup_dir.mkdir(parents=True, exist_ok=True)

    outcomes = []
    width = len(str(len(chosen)))
    try:
        for number, (file, line, start, end, replacement, description) in enumerate(chosen, 1):
            path = ROOT / file
            original = path.read_bytes()
            backup = backup_dir / file.replace("/", "__")
            shutil.copyfile(path, backup)
            try:
                text = original.decode()
                path.write_text(text[:start] + replacement + text[end:])
                if not build(build_dir):
                    outcome = "did not build"
                elif test(build_dir, timeout):
                    outcome = "survived"
                else:
                    outcome = "killed"
            finally:
                path.write_bytes(original)
                backup.unlink()
            outcomes.append((file, line, description, outcome))
            print(f"[{number:{width}}/{len(chosen)}] {outcome:13} {file}:{line}: {description}", flush=True)
    except Interrupted as signal_name:
        print(f"interrupted ({signal_name}) after {len(outcomes)} of {len(chosen)} mutants; sources restored",
              file=sys.stderr)
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        # Leaves the build matching the restored sources.
        build(build_dir)

    with open(build_dir / "mutants.tsv", "w") as out:
        out.write("file\tline\tchange\toutcome\n")
        for file, line, description, outcome in outcomes:
            out.write(f"{file}\t{line}\t{description}\t{outcome}\n")
    survivors = [o for o in outcomes if o[3] == "survived"]
    with open(build_dir / "survivors.txt", "w") as out:
        for file, line, description, _ in survivors:
            out.write(f"{file}:{line}: {description}\n")

    built = [o for o in outcomes if o[3] != "did not build"]
    killed = sum(1 for o in built if o[3] == "killed")
    unbuilt = len(outcomes) - len(built)
    print(f"{len(survivors)} survivors in {build_dir.relative_to(ROOT) if build_dir.is_relative_to(ROOT) else build_dir}/survivors.txt; "
          f"{unbuilt} did not build; {time.monotonic() - started:.0f} s")
    percent = 100.0 * killed / len(built) if built else 0.0
    print(f"mutation score: {killed} of {len(built)} killed ({percent:.1f} %)")
    return 0 if len(outcomes) == len(chosen) else 130


if __name__ == "__main__":
    sys.exit(main())
