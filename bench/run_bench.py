#!/usr/bin/env python3
"""Times vorn against two peer assemblers, and pelkor on a full image.

For each program profile (gen_program.py: "mixed" and "game") and size the
generator writes one program in the three dialects; the script assembles it
once with each assembler and stops unless the outputs are byte-identical, then
times every assembler over several runs after a warm-up and prints a table of
median wall time, median user time and peak memory, with vorn's share of each
peer's time. From LARGE statements on, ca65+ld65 is left out (it takes many
seconds there) and fewer runs are timed (--large-runs). A second table times pelkor on a 320 x 200 image of 1000 distinct tiles
in each depth, next to the start-up of a run that only prints the usage.

Each run is one process started with posix_spawn and reaped with wait4, which
gives its wall and user time; ca65 and ld65 count as one run of two processes
(times added). Peak memory comes from one more run under GNU time: a
process started from this (large) script would inherit the script's own
high-water mark of resident memory at exec, so it cannot be measured here.

Every timed run is pinned to one processor (--cpu, default the last one the
script may use), so that no run is moved between processors halfway.

Usage: run_bench.py --build DIR [--sizes 10000,50000,1000000] [--profiles mixed,game]
                    [--runs 21] [--warmup 3] [--large-runs 3] [--cpu N]
       run_bench.py --build DIR --check-only [--sizes 3000] [--seeds 1,2,3]
"""

import argparse
import os
import random
import shutil
import statistics
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_program  # noqa: E402

PELKOR_DEPTHS = [2, 3, 4, 5, 6, 8, 7]  # 7 selects the Mode 7 layout
TIME = shutil.which("time")  # GNU time (Debian package: time), for the peak memory
LARGE = 200000  # statements from which ca65+ld65 is not run and fewer runs are timed


class BenchError(Exception):
    pass


# ---------------------------------------------------------------- running


def spawn(argv, cwd, stdout_path=os.devnull):
    """Runs one process; returns (wall s, user s, system s, exit status)."""
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC,
                0o644),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    old = os.getcwd()
    os.chdir(cwd)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.chdir(old)
    return wall, usage.ru_utime, usage.ru_stime, os.waitstatus_to_exitcode(status)


class Job:
    """One measured run: a sequence of commands in one directory."""

    def __init__(self, name, cwd, commands):
        self.name = name
        self.cwd = cwd
        self.commands = commands

    def run(self, stdout_path=os.devnull):
        wall = user = system = 0.0
        for argv in self.commands:
            w, u, sy, status = spawn(argv, self.cwd, stdout_path)
            if status != 0:
                raise BenchError("%s: %s exited with status %d" % (self.name, argv[0], status))
            wall += w
            user += u
            system += sy
        return wall, user, system

    def peak(self):
        """Peak resident size in KB (the largest of the commands), or None."""
        if TIME is None:
            return None
        peak = 0
        report = os.path.join(self.cwd, "peak.txt")
        for argv in self.commands:
            spawn([TIME, "-f", "%M", "-o", report] + argv, self.cwd)
            with open(report) as f:
                peak = max(peak, int(f.read().split()[-1]))
        return peak



def measure(jobs, runs, warmup):
    """Times the jobs in rounds, one run of each per round, so that a change
    in the machine's load falls on all of them alike."""
    for _ in range(warmup):
        for job in jobs:
            job.run()
    samples = {job.name: [] for job in jobs}
    for _ in range(runs):
        for job in jobs:
            samples[job.name].append(job.run())
    results = {}
    for job in jobs:
        runs_of_job = samples[job.name]
        results[job.name] = {
            "wall": statistics.median(s[0] for s in runs_of_job),
            "user": statistics.median(s[1] for s in runs_of_job),
            "system": statistics.median(s[2] for s in runs_of_job),
            # Linux splits a short run's time into user and system by ticks;
            # for runs of a few ms only the sum means much.
            "cpu": statistics.median(s[1] + s[2] for s in runs_of_job),
            "peak": job.peak()}
    return results


def tool(name):
    path = shutil.which(name)
    if path is None:
        raise BenchError("%s not found (Debian packages: 64tass, cc65)" % name)
    return path


# ---------------------------------------------------------------- assemblers


def assembler_jobs(vorn, directory, with_ca65=True):
    jobs = [Job("vorn", os.path.join(directory, "vorn"), [[vorn, "prog.asm"]]),
            Job("64tass", os.path.join(directory, "tass"),
                [[tool("64tass"), "-q", "--m65816", "--flat", "-o", "prog.bin", "prog.s"]])]
    if with_ca65:
        jobs.append(Job("ca65+ld65", os.path.join(directory, "ca65"),
                        [[tool("ca65"), "--cpu", "65816", "-o", "prog.o", "prog.s"],
                         [tool("ld65"), "-C", "link.cfg", "-o", "prog.bin", "prog.o"]]))
    return jobs


def read(path):
    with open(path, "rb") as f:
        return f.read()


def vorn_line_at(directory, offset):
    """The vorn source line whose statement holds the given object offset."""
    best = None
    with open(os.path.join(directory, "map.txt")) as f:
        for line in f:
            if line.startswith("#"):
                continue
            name, number, address = line.split()
            if int(address, 16) - gen_program.ORIGIN <= offset:
                best = (name, int(number))
    if best is None:
        return "?"
    name, number = best
    with open(os.path.join(directory, "vorn", name)) as f:
        text = f.read().split("\n")[number - 1]
    return "%s:%d: %s" % (name, number, text)


def check_outputs(directory, jobs):
    """Assembles once with each tool; the objects must be identical."""
    vorn_console = os.path.join(directory, "vorn", "console.txt")
    for job in jobs:
        job.run(vorn_console if job.name == "vorn" else os.devnull)
    with open(vorn_console, errors="replace") as f:
        console = f.read()
    if "errors=0" not in console:
        raise BenchError("vorn reported errors on %s; see %s" % (directory, vorn_console))
    outputs = {job.name: read(os.path.join(job.cwd, "prog.bin")) for job in jobs}
    reference = outputs["64tass"]
    for name, data in outputs.items():
        if data == reference:
            continue
        offset = next((i for i, (a, b) in enumerate(zip(data, reference)) if a != b),
                      min(len(data), len(reference)))
        raise BenchError("%s and 64tass differ at offset $%X (%d and %d bytes in all)\n"
                         "  %s: %s\n  64tass: %s\n  statement: %s"
                         % (name, offset, len(data), len(reference), name,
                            data[offset:offset + 8].hex(" "), reference[offset:offset + 8].hex(" "),
                            vorn_line_at(directory, offset)))
    return len(reference)


def prepare(vorn, work, size, seed, profile):
    """Writes the program of one size and checks that the assemblers agree on it."""
    name = "asm%d" % size + ("" if profile == "mixed" else "_" + profile)
    directory = os.path.join(work, name if seed == 1 else "%s_seed%d" % (name, seed))
    shutil.rmtree(directory, ignore_errors=True)
    program = gen_program.Program(random.Random(seed), size, profile)
    program.generate()
    program.write(directory)
    jobs = assembler_jobs(vorn, directory, with_ca65=size < LARGE)
    length = check_outputs(directory, jobs)
    print("%s, %d statements (seed %d): %d bytes, identical in %s"
          % (profile, size, seed, length, "all three" if size < LARGE else "both"))
    sys.stdout.flush()
    return jobs


MINIMAL = {"vorn/prog.asm": " .hirom on\n .org $C00000\n nop\n",
           "tass/prog.s": "        * = 0\n        .logical $C00000\n        nop\n"
                          "        .endlogical\n",
           "ca65/prog.s": '        .p816\n        .segment "CODE"\n        nop\n'}


def prepare_minimal(vorn, work):
    """A program of one instruction: the fixed cost of each assembler."""
    directory = os.path.join(work, "asm1")
    shutil.rmtree(directory, ignore_errors=True)
    for name, text in MINIMAL.items():
        os.makedirs(os.path.join(directory, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(directory, name), "w") as f:
            f.write(text)
    with open(os.path.join(directory, "map.txt"), "w") as f:
        f.write("prog.asm 3 %06X\n" % gen_program.ORIGIN)
    with open(os.path.join(directory, "ca65", "link.cfg"), "w") as f:
        f.write(gen_program.LINKER_CONFIG)
    jobs = assembler_jobs(vorn, directory)
    check_outputs(directory, jobs)
    return jobs


def bench_assemblers(vorn, work, sizes, profiles, runs, warmup, large_runs):
    """Rows of (profile, size, results); the one-statement program is the same
    for every profile."""
    jobs = prepare_minimal(vorn, work)
    rows = [("any", 1, measure(jobs, runs, warmup))]
    for profile in profiles:
        for size in sizes:
            jobs = prepare(vorn, work, size, 1, profile)
            large = size >= LARGE
            rows.append((profile, size, measure(jobs, min(runs, large_runs) if large else runs,
                                                min(warmup, 1) if large else warmup)))
    return rows


# ---------------------------------------------------------------- pelkor


def write_image(directory, name, depth):
    """A 320 x 200 image of 1000 distinct tiles that agree in every byte the
    duplicate search compares except the last row pair of the highest plane
    kept, so that each comparison runs nearly to its end."""
    planes = 8 if depth in (7, 8) else depth
    top = 1 << (planes - 1)
    low_mask = top - 1
    raw = bytearray(320 * 200)
    for tile in range(1000):
        tx, ty = tile % 40, tile // 40
        for r in range(8):
            for c in range(8):
                pixel = (c * 3 + r * 5 + 1) & low_mask
                if (r == 7 and (tile >> c) & 1) or (r == 6 and (tile >> (8 + c)) & 1):
                    pixel |= top
                raw[(ty * 8 + r) * 320 + tx * 8 + c] = pixel
    with open(os.path.join(directory, name + ".raw"), "wb") as f:
        f.write(raw)
    with open(os.path.join(directory, name + ".pal"), "w") as f:
        f.write("palette\nheader\n256\n")
        for i in range(256):
            f.write("%d %d %d\n" % (i, (i * 7) & 255, 255 - i))


def bench_pelkor(pelkor, work, runs, warmup):
    directory = os.path.join(work, "pelkor")
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    jobs = [Job("start-up (usage only)", directory, [[pelkor]])]
    for depth in PELKOR_DEPTHS:
        name = "img%d" % depth
        write_image(directory, name, depth)
        job = Job("pelkor", directory, [[pelkor, name, "320", str(depth)]])
        summary = os.path.join(directory, name + ".txt")
        job.run(summary)
        with open(summary) as f:
            text = f.read()
        if "mapped tiles  : 1000" not in text:
            raise BenchError("pelkor did not keep 1000 tiles for depth %d; see %s"
                             % (depth, summary))
        job.name = "Mode 7" if depth == 7 else "%d bitplanes" % depth
        jobs.append(job)
    return list(measure(jobs, runs, warmup).items())


# ---------------------------------------------------------------- report


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores" % (model, os.cpu_count() or 1)


def ms(seconds):
    return "%.1f" % (seconds * 1000)


def mb(kilobytes):
    return "n/a" if kilobytes is None else "%.1f" % (kilobytes / 1024)


def report(asm_rows, pelkor_rows, runs, warmup, large_runs, cpu):
    print("Machine: %s; median of %d runs after %d warm-up runs (%d runs after 1 from %d "
          "statements on), the tools taking turns%s."
          % (machine(), runs, warmup, min(runs, large_runs), LARGE,
             "" if cpu is None else ", all on processor %d" % cpu))
    print()
    print("Statements 1 is a program of one instruction: the fixed cost of each tool.")
    print()
    print("| program | statements | assembler | wall ms | user ms | system ms | peak MB "
          "| vorn time / this |")
    print("|---|---:|---|---:|---:|---:|---:|---:|")
    for profile, size, results in asm_rows:
        vorn = results["vorn"]["wall"]
        for name, r in results.items():
            ratio = "" if name == "vorn" else "%.2f" % (vorn / r["wall"])
            print("| %s | %d | %s | %s | %s | %s | %s | %s |"
                  % (profile, size, name, ms(r["wall"]), ms(r["user"]), ms(r["system"]),
                     mb(r["peak"]), ratio))
    if pelkor_rows:
        print()
        print("| pelkor, 320 x 200, 1000 distinct tiles | wall ms | CPU ms | peak MB |")
        print("|---|---:|---:|---:|")
        for label, r in pelkor_rows:
            print("| %s | %s | %s | %s |" % (label, ms(r["wall"]), ms(r["cpu"]), mb(r["peak"])))


def pin_to_cpu(requested):
    """Pins this script, and so every process it starts, to one processor: no run
    is moved between processors halfway. Returns the processor, or None."""
    if requested == -1 or not hasattr(os, "sched_setaffinity"):
        return None
    allowed = sorted(os.sched_getaffinity(0))
    cpu = allowed[-1] if requested is None else requested
    if cpu not in allowed:
        raise BenchError("processor %d is not available (allowed: %s)"
                         % (cpu, ",".join(map(str, allowed))))
    os.sched_setaffinity(0, {cpu})
    return cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="CMake build directory (Release)")
    parser.add_argument("--sizes", default="10000,50000,1000000")
    parser.add_argument("--profiles", default=",".join(gen_program.PROFILES),
                        help="generator profiles, comma-separated (mixed, game)")
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--warmup", type=int, default=3)
    parser.add_argument("--large-runs", type=int, default=3,
                        help="runs timed from %d statements on" % LARGE)
    parser.add_argument("--no-pelkor", action="store_true")
    parser.add_argument("--check-only", action="store_true",
                        help="only check that the three assemblers agree, for every seed")
    parser.add_argument("--seeds", default="1", help="generator seeds for --check-only")
    parser.add_argument("--cpu", type=int, default=None,
                        help="processor every timed run is pinned to (default: the last one "
                             "this script may use; -1: no pinning)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    vorn = os.path.join(build, "assembler", "vorn")
    pelkor = os.path.join(build, "converter", "pelkor")
    work = os.path.join(build, "bench-work")
    try:
        for path in [vorn] + ([] if args.no_pelkor else [pelkor]):
            if not os.access(path, os.X_OK):
                raise BenchError("%s is missing: build the targets vorn and pelkor first" % path)
        sizes = [int(s) for s in args.sizes.split(",")]
        profiles = args.profiles.split(",")
        for profile in profiles:
            if profile not in gen_program.PROFILES:
                raise BenchError("unknown profile %r (known: %s)"
                                 % (profile, ", ".join(gen_program.PROFILES)))
        if args.check_only:
            for profile in profiles:
                for size in sizes:
                    for seed in (int(s) for s in args.seeds.split(",")):
                        prepare(vorn, work, size, seed, profile)
            return 0
        cpu = pin_to_cpu(args.cpu)
        asm_rows = bench_assemblers(vorn, work, [s for s in sizes if s != 1], profiles,
                                    args.runs, args.warmup, args.large_runs)
        pelkor_rows = [] if args.no_pelkor else bench_pelkor(pelkor, work, args.runs, args.warmup)
    except (BenchError, gen_program.GenerationError) as error:
        print("bench: %s" % error, file=sys.stderr)
        return 1
    report(asm_rows, pelkor_rows, args.runs, args.warmup, args.large_runs, cpu)
    return 0


if __name__ == "__main__":
    sys.exit(main())
