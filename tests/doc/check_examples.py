#!/usr/bin/env python3
"""Runs every fenced code block of the manuals and compares what the programs write.

Block kinds (the first word of the info string after the opening fence):

  asm                 a source, assembled as example.asm with "vorn -dls$ example"
  shell               shell commands ("$ " lines) and the standard output they print
  bytes               the expected object file of the example above, in hex; lines
                      "OFFSET: hh hh ..." place bytes at a hexadecimal offset (only the
                      bytes named are compared) and "(N bytes)" gives the file's size
  console             lines that the example's standard output holds, in this order
  listing             lines that the example's listing holds, in this order
  sym                 the example's whole symbol file
  pixels              a picture, written as a PNG file: first one line per colour, a
                      character and its red, green and blue in hexadecimal (then alpha,
                      when it is not opaque), then an empty line and the rows of pixels,
                      one character each; "type=rgb" writes a true-colour PNG (with alpha
                      when a colour has one), otherwise an indexed PNG whose palette is
                      the colour lines in order

A block with "file=NAME" is a fixture: it is written into the directory of the next
asm or shell block (a bytes fixture as binary, a pixels fixture as a PNG, any other
kind as text). A bytes, listing or sym block with "expect=NAME" compares that file of
the example above. Any other kind of block, an example without a check, or a check
without an example is an error, so that nothing in the manuals goes unchecked.
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

EXAMPLE_KINDS = {"asm", "shell"}
CHECK_KINDS = {"bytes", "console", "listing", "sym"}
FIXTURE_KINDS = {"asm", "bytes", "pixels", "text"}
TIMING = re.compile(r"assembled in [0-9]+\.[0-9] seconds")


class Block:
    def __init__(self, path, line, info, lines):
        words = info.split()
        self.where = f"{path}:{line}"
        self.kind = words[0] if words else ""
        self.attrs = dict(word.split("=", 1) for word in words[1:] if "=" in word)
        self.lines = lines


def read_blocks(path):
    blocks = []
    with open(path, encoding="utf-8") as source:
        lines = source.read().split("\n")
    index = 0
    while index < len(lines):
        match = re.match(r"^(```+)(.*)$", lines[index])
        if not match:
            index += 1
            continue
        fence, info, start = match.group(1), match.group(2).strip(), index + 1
        end = start
        while end < len(lines) and lines[end].rstrip() != fence:
            end += 1
        if end == len(lines):
            raise SystemExit(f"{path}:{start}: code block not closed")
        blocks.append(Block(path, start, info, lines[start:end]))
        index = end + 1
    return blocks


def parse_hex(block, text_lines):
    """Returns (list of (offset, bytes)), declared size or None, contiguous flag."""
    pieces, size, offset, placed = [], None, 0, False
    for raw in text_lines:
        line = raw.strip()
        if not line:
            continue
        sized = re.fullmatch(r"\((\d+) bytes\)", line)
        if sized:
            size = int(sized.group(1))
            continue
        placed_match = re.fullmatch(r"([0-9A-Fa-f]+):\s*(.*)", line)
        if placed_match:
            offset, line, placed = int(placed_match.group(1), 16), placed_match.group(2), True
        data = bytes.fromhex(line)
        pieces.append((offset, data))
        offset += len(data)
    return pieces, size, not placed


def check_bytes(block, actual):
    pieces, size, contiguous = parse_hex(block, block.lines)
    problems = []
    if contiguous and size is None:
        expected = b"".join(data for _, data in pieces)
        if actual != expected:
            problems.append(f"expected {expected.hex(' ')}\n  got      {actual.hex(' ')}")
        return problems
    if size is not None and len(actual) != size:
        problems.append(f"expected {size} bytes, got {len(actual)}")
    for offset, data in pieces:
        got = actual[offset:offset + len(data)]
        if got != data:
            problems.append(f"at {offset:X}: expected {data.hex(' ')}, got {got.hex(' ')}")
    return problems


def png_of_pixels(block):
    """The PNG file of a pixels block (see the module's description)."""
    colours, rows, index = {}, [], 0
    while index < len(block.lines) and block.lines[index].strip():
        match = re.fullmatch(r"(\S) ([0-9A-Fa-f]{6}(?:[0-9A-Fa-f]{2})?)", block.lines[index].strip())
        if not match:
            raise SystemExit(f"{block.where}: colour line {block.lines[index]!r} is not 'C RRGGBB[AA]'")
        value = bytes.fromhex(match.group(2))
        colours[match.group(1)] = (len(colours), value[:3], value[3:] or b"\xff")
        index += 1
    rows = [line for line in block.lines[index:] if line.strip()]
    width = len(rows[0]) if rows else 0
    if not rows or any(len(row) != width for row in rows) or any(c not in colours for row in rows for c in row):
        raise SystemExit(f"{block.where}: the rows must be equally long and use the colours given")
    true_colour = block.attrs.get("type") == "rgb"
    alpha = any(a != b"\xff" for _, _, a in colours.values())

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    if true_colour:
        colour_type = 6 if alpha else 2
        pixel = (lambda c: colours[c][1] + colours[c][2]) if alpha else (lambda c: colours[c][1])
        extra = b""
    else:
        colour_type = 3
        pixel = lambda c: bytes([colours[c][0]])
        ordered = sorted(colours.values())
        extra = chunk(b"PLTE", b"".join(rgb for _, rgb, _ in ordered))
        if alpha:
            extra += chunk(b"tRNS", b"".join(a for _, _, a in ordered))
    raw = b"".join(b"\0" + b"".join(pixel(c) for c in row) for row in rows)
    header = struct.pack(">IIBBBBB", width, len(rows), 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def normalise(lines):
    return [TIMING.sub("assembled in #.# seconds", line.rstrip()) for line in lines]


def check_in_order(expected, actual):
    position = 0
    for line in normalise(expected):
        try:
            position = normalise(actual).index(line, position) + 1
        except ValueError:
            return [f"line not found (in this order): {line!r}"]
    return []


def trim_blank_end(lines):
    lines = list(lines)
    while lines and not lines[-1].strip():
        lines.pop()
    return lines


def run_shell(block, directory, tools):
    commands, expected = [], []
    for line in block.lines:
        if line.startswith("$ "):
            commands.append(line[2:])
            expected.append([])
        elif not commands:
            return [f"output before the first command: {line!r}"]
        else:
            expected[-1].append(line)
    marker = "@@@ command output follows @@@"
    # The marker is printed between the commands without hiding the last exit status.
    script = "status=0\n" + "".join(
        f"echo '{marker}'\n(exit $status)\n{command}\nstatus=$?\n" for command in commands)
    env = dict(os.environ, PATH=os.pathsep.join(tools) + os.pathsep + os.environ["PATH"])
    result = subprocess.run(["bash", "-c", script], cwd=directory, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    outputs = result.stdout.decode("latin-1").split(marker + "\n")[1:]
    problems = []
    for command, want, got in zip(commands, expected, outputs):
        want, got = normalise(trim_blank_end(want)), normalise(trim_blank_end(got.split("\n")))
        if want != got:
            problems.append(f"$ {command}\n  expected:\n    " + "\n    ".join(want) +
                            "\n  got:\n    " + "\n    ".join(got))
    return problems


def heading_anchor(title):
    """The anchor a Markdown renderer gives a heading: lower case, punctuation dropped,
    blanks turned into hyphens."""
    title = re.sub(r"[`*]", "", title.strip().lower())
    return re.sub(r"[^\w\- ]", "", title).replace(" ", "-")


def check_links(path):
    """Every link to a section of the same manual names a heading of it."""
    with open(path, encoding="utf-8") as source:
        text = source.read()
    outside_code = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
    anchors = {heading_anchor(title) for title in re.findall(r"^#+ (.*)$", outside_code, re.M)}
    return [f"{path}: link to a missing section #{anchor}"
            for anchor in re.findall(r"\]\(#([^)]+)\)", outside_code) if anchor not in anchors]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vorn", required=True)
    parser.add_argument("--pelkor", required=True)
    parser.add_argument("manuals", nargs="+")
    args = parser.parse_args()
    tools = [os.path.dirname(os.path.abspath(args.vorn)), os.path.dirname(os.path.abspath(args.pelkor))]

    failures, examples = [], 0
    with tempfile.TemporaryDirectory() as work:
        for manual in args.manuals:
            failures += check_links(manual)
            fixtures, directory, example, checked = [], None, None, True
            for block in read_blocks(manual) + [None]:
                if block is None or block.kind in EXAMPLE_KINDS and "file" not in block.attrs:
                    if example is not None and not checked:
                        failures.append(f"{example.where}: example without a check block")
                    if block is None:
                        break
                    examples += 1
                    example, checked = block, False
                    directory = os.path.join(work, f"example{examples}")
                    os.mkdir(directory)
                    for fixture in fixtures:
                        target = os.path.join(directory, fixture.attrs["file"])
                        if fixture.kind in ("bytes", "pixels"):
                            data = (png_of_pixels(fixture) if fixture.kind == "pixels" else
                                    b"".join(d for _, d in parse_hex(fixture, fixture.lines)[0]))
                            with open(target, "wb") as out:
                                out.write(data)
                        else:
                            with open(target, "w", encoding="utf-8", newline="\n") as out:
                                out.write("\n".join(fixture.lines) + "\n")
                    fixtures = []
                    if block.kind == "asm":
                        with open(os.path.join(directory, "example.asm"), "w", encoding="utf-8") as out:
                            out.write("\n".join(block.lines) + "\n")
                        result = subprocess.run([os.path.abspath(args.vorn), "-dls$", "example"],
                                                cwd=directory, stdout=subprocess.PIPE,
                                                stderr=subprocess.DEVNULL, timeout=60)
                        example.console = result.stdout.decode("latin-1").split("\n")
                    else:
                        problems = run_shell(block, directory, tools)
                        example.console = []
                        failures += [f"{block.where}: {p}" for p in problems]
                        checked = True
                    continue
                if "file" in block.attrs:
                    if block.kind not in FIXTURE_KINDS:
                        failures.append(f"{block.where}: a fixture must be asm, bytes, pixels or text")
                    fixtures.append(block)
                    continue
                if block.kind not in CHECK_KINDS:
                    failures.append(f"{block.where}: unknown kind of code block {block.kind!r}")
                    continue
                if example is None:
                    failures.append(f"{block.where}: check block without an example above it")
                    continue
                checked = True
                if block.kind == "console":
                    problems = check_in_order(block.lines, example.console)
                else:
                    default = {"bytes": "example.bin", "listing": "example.lst", "sym": "example.sym"}
                    name = os.path.join(directory, block.attrs.get("expect", default[block.kind]))
                    if not os.path.exists(name):
                        failures.append(f"{block.where}: {os.path.basename(name)} was not written")
                        continue
                    with open(name, "rb") as written:
                        actual = written.read()
                    text = actual.decode("latin-1").split("\n")
                    if block.kind == "bytes":
                        problems = check_bytes(block, actual)
                    elif block.kind == "listing":
                        problems = check_in_order(block.lines, text)
                    else:
                        want, got = trim_blank_end(block.lines), trim_blank_end(normalise(text))
                        problems = [] if normalise(want) == got else [
                            "expected:\n    " + "\n    ".join(want) + "\n  got:\n    " + "\n    ".join(got)]
                failures += [f"{block.where}: {p}" for p in problems]

    for failure in failures:
        print(failure)
    print(f"{examples} examples, {len(failures)} failures")
    return 1 if failures or examples == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
