#!/usr/bin/env python3
"""Checks a man page: man renders it without warnings, and it agrees with the usage
that the program prints when run without arguments (synopsis and every option)."""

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

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
