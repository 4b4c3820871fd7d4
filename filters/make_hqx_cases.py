#!/usr/bin/env python3
"""Turns the hq2x and hq3x rule tables into the 256 cases of each filter's switch.

    make_hqx_cases.py [--check] [TABLE_DIR]

TABLE_DIR (default ../shared/hqx beside the checkout) holds hq2x-rules.tsv and
hq3x-rules.tsv: one row per pattern (0-255) and output pixel (row-major in the block),
the pixel's mix or "diff(wA,wB) ? MIX : MIX". The cases are written to
filters/hq2x_cases.inc and filters/hq3x_cases.inc, which are kept in the tree so the
build needs neither the tables nor Python. With --check nothing is written: the exit
status is 0 when the files in the tree are what the tables give, 1 when they are not,
77 when the tables are not there.

Names in the cases: c1 ... c9 the colours (0x00RRGGBB) of the 3 x 3 block (c5 the
pixel itself), y2, y4, y6, y8 the YUV words of the edge neighbours, p0 ... the output
pixels. Patterns whose pixels all come out the same way share one case body.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Weights of each mix, in the order of the function's arguments, and the function.
MIXES = {
    (3, 1): "Hq_Mix31",
    (2, 1, 1): "Hq_Mix211",
    (1, 1): "Hq_Mix11",
    (7, 1): "Hq_Mix71",
    (2, 7, 7): "Hq_Mix277",
    (5, 2, 1): "Hq_Mix521",
    (6, 1, 1): "Hq_Mix611",
    (2, 3, 3): "Hq_Mix233",
    (14, 1, 1): "Hq_Mix1411",
}

MIX_RE = re.compile(r"^interp\d+\(([^)]*) /(\d+)\)$")
TERM_RE = re.compile(r"^(\d+)\*w([1-9])$")
COND_RE = re.compile(r"^diff\(w([1-9]),w([1-9])\) \? (.+) : (.+)$")


class TableError(Exception):
    pass


def parse_mix(text):
    """A mix as C++ (the call, or c5 for a copy)."""
    text = text.strip()
    if text == "w5":
        return "c5"
    m = MIX_RE.match(text)
    if not m:
        raise TableError("not a mix: " + text)
    terms = []
    for part in m.group(1).split("+"):
        t = TERM_RE.match(part.strip())
        if not t:
            raise TableError("not a term: " + part)
        terms.append((int(t.group(1)), int(t.group(2))))
    divisor = int(m.group(2))
    if sum(w for w, _ in terms) != divisor:
        raise TableError("weights do not add up to the divisor: " + text)
    weights = sorted((w for w, _ in terms), reverse=True)
    for signature, name in MIXES.items():
        if sorted(signature, reverse=True) != weights:
            continue
        unused = list(terms)
        args = []
        for weight in signature:
            pick = next(t for t in unused if t[0] == weight)
            unused.remove(pick)
            args.append("c%d" % pick[1])
        return "%s(%s)" % (name, ", ".join(args))
    raise TableError("no mix with these weights: " + text)


def parse_rule(text):
    """(None, mix) or ((a, b), mix when they differ, mix when they do not)."""
    m = COND_RE.match(text.strip())
    if not m:
        return (None, parse_mix(text))
    a, b = int(m.group(1)), int(m.group(2))
    if a not in (2, 4, 6, 8) or b not in (2, 4, 6, 8):
        raise TableError("a condition on a neighbour other than an edge one: " + text)
    branches = []
    for side in (m.group(3), m.group(4)):
        side = side.strip()
        if side.startswith("("):
            raise TableError("nested conditions are not supported: " + text)
        branches.append(parse_mix(side))
    return ((a, b), branches[0], branches[1])


def read_table(path, pixels):
    rows = {}
    with open(path, encoding="ascii") as table:
        header = table.readline().rstrip("\n")
        if header.split("\t") != ["pattern", "pixel", "rule"]:
            raise TableError(path + ": unexpected header " + header)
        for number, line in enumerate(table, start=2):
            line = line.rstrip("\n")
            if not line:
                continue
            fields = line.split("\t")
            if len(fields) != 3:
                raise TableError("%s:%d: three fields expected" % (path, number))
            pattern, pixel = int(fields[0]), int(fields[1])
            if not (0 <= pattern < 256 and 0 <= pixel < pixels):
                raise TableError("%s:%d: pattern or pixel out of range" % (path, number))
            if (pattern, pixel) in rows:
                raise TableError("%s:%d: pattern %d pixel %d twice" % (path, number, pattern, pixel))
            try:
                rows[(pattern, pixel)] = parse_rule(fields[2])
            except TableError as error:
                raise TableError("%s:%d: %s" % (path, number, error))
    missing = [(p, k) for p in range(256) for k in range(pixels) if (p, k) not in rows]
    if missing:
        raise TableError("%s: pattern %d pixel %d missing" % (path, missing[0][0], missing[0][1]))
    return rows


def case_body(rows, pattern, pixels):
    """The statements of one pattern's case, one per line (indented)."""
    lines = []
    conditions = []                          # in the order of their first pixel
    for k in range(pixels):
        rule = rows[(pattern, k)]
        if rule[0] is None:
            lines.append("    p%d = %s;" % (k, rule[1]))
        else:
            pair = tuple(sorted(rule[0]))
            if pair not in conditions:
                conditions.append(pair)
    for pair in conditions:
        ruled = [(k, rows[(pattern, k)]) for k in range(pixels)
                 if rows[(pattern, k)][0] is not None and tuple(sorted(rows[(pattern, k)][0])) == pair]
        a, b = ruled[0][1][0]
        lines.append("    if (Hq_Differ(y%d, y%d)) {" % (a, b))
        lines += ["        p%d = %s;" % (k, rule[1]) for k, rule in ruled]
        lines.append("    } else {")
        lines += ["        p%d = %s;" % (k, rule[2]) for k, rule in ruled]
        lines.append("    }")
    return lines


def generate(rows, name, pixels):
    bodies = {}
    order = []
    for pattern in range(256):
        body = tuple(case_body(rows, pattern, pixels))
        if body not in bodies:
            bodies[body] = []
            order.append(body)
        bodies[body].append(pattern)
    out = [
        "// Generated by filters/make_hqx_cases.py from the %s rule table; do not edit." % name,
        "// The cases of the switch on a pixel's pattern (bit 1 w1, 2 w2, 4 w3, 8 w4, 16 w6,",
        "// 32 w7, 64 w8, 128 w9 set where that neighbour differs from the pixel): each sets",
        "// the block's output pixels p0 ... p%d (row-major) from the colours c1 ... c9." % (pixels - 1),
        "// %d cases for 256 patterns." % len(order),
        "// clang-format off",
    ]
    for body in order:
        labels = ""
        for pattern in bodies[body]:
            label = "case %d:" % pattern
            if labels and len(labels) + 1 + len(label) > 88:
                out.append(labels)
                labels = ""
            labels = labels + " " + label if labels else label
        out.append(labels)
        out += list(body)
        out.append("    break;")
    out.append("// clang-format on")
    return "\n".join(out) + "\n"


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    table_dir = args[0] if args else os.path.join(HERE, "..", "..", "shared", "hqx")
    outputs = []
    for name, pixels in (("hq2x", 4), ("hq3x", 9)):
        path = os.path.join(table_dir, name + "-rules.tsv")
        if not os.path.exists(path):
            print("no rule table at " + path)
            return 77 if check else 1
        try:
            rows = read_table(path, pixels)
        except TableError as error:
            print(error)
            return 1
        outputs.append((os.path.join(HERE, name + "_cases.inc"), generate(rows, name, pixels)))
    status = 0
    for path, text in outputs:
        if check:
            try:
                with open(path, encoding="ascii") as current:
                    same = current.read() == text
            except OSError:
                same = False
            if not same:
                print(path + " is not what the rule tables give: run filters/make_hqx_cases.py")
                status = 1
        else:
            with open(path, "w", encoding="ascii") as out:
                out.write(text)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
