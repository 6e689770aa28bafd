#!/usr/bin/env python3
"""Checks a man page: man renders it without warnings, and it agrees with the usage
that the program prints when run without arguments (synopsis and every option);
with --check-help, every option that "PROGRAM --help" lists is named on the page."""

import argparse
import os
import re
import subprocess
import sys


def words(text):
    return " ".join(text.replace("<", "").replace(">", "").lower().split())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--check-help", action="store_true")
    args = parser.parse_args()
    failures = []

    env = dict(os.environ, MANWIDTH="80")
    shown = subprocess.run(["man", "--warnings", "-l", args.page], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    if shown.stderr.strip():
        failures.append("man warns:\n" + shown.stderr.decode(errors="replace"))

    env = dict(os.environ, MANWIDTH="200", LANG="C", LC_ALL="C")
    page = subprocess.run(["man", "-l", args.page], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=60).stdout.decode(errors="replace")
    page = words(re.sub(r".\x08", "", page))

    usage = subprocess.run([args.program], stdout=subprocess.PIPE, timeout=60).stdout.decode()
    checked = 0
    for line in usage.split("\n"):
        synopsis = re.match(r"usage:\s*(.*)", line)
        # Option lines: "  $: text" and "options: -r   text" or "         -fx  text".
        option = re.match(r"\s+(\S):\s+(.*)", line) or re.match(r"(?:options:)?\s*(-\S+)\s+(.*)", line)
        if synopsis:
            wanted = [words(synopsis.group(1))]
        elif option and option.group(2):
            wanted = [words(option.group(2))]
        else:
            continue
        checked += 1
        for text in wanted:
            if text not in page:
                failures.append(f"the page does not say {text!r} (usage line {line.strip()!r})")
    if checked < 2:
        failures.append("no usage lines found in the program's output")

    if args.check_help:
        listed = subprocess.run([args.program, "--help"], stdout=subprocess.PIPE,
                                timeout=60).stdout.decode()
        # The option column: lines that start with two blanks and a "-".
        names = set()
        for line in listed.split("\n"):
            if re.match(r"  -", line):
                names.update(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", line.split("   ")[0]))
        if len(names) < 2:
            failures.append("no options found in the output of --help")
        for name in sorted(names):
            if not re.search(r"(?<![\w-])" + re.escape(name.lower()) + r"(?![\w-])", page):
                failures.append(f"the page does not name the option {name} of --help")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
