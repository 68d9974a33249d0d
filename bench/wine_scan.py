#!/usr/bin/env python3
"""The report scan of the program that ships, under Wine, against grep.

What reading a large report costs dist/x64/vbios-update.exe: a whole pass on
a report of 512 MiB minus a whole pass on a tiny one, against
`grep -c -F "Sign-On Message"` on the same 512 MiB file, counted into a
pipe, in the same run, rounds interleaved, the report warm in the page
cache. The reports are the ones bench/report_scan writes (flasher-like
lines, CR LF, a sign-on line every two to five thousand lines). Each stands
in the kit before the pass, and the stand-in flasher's query adds a last
sign-on line to it: an earlier report with a small addition, the case in
which the program fingerprints the report's first and last 64 KiB before
the query and again after it, then reads it whole, and only the added line
may decide. In the first round the catalogue lists that line's tail: the
four flasher runs that follow prove the program read the report to its end
and took the added line. The timed passes then run against a catalogue
that lists another tail, so that each is the program and its query alone,
and no flash commands add their noise to the difference. Quiet Wine,
persistent wineserver, no display (a box returns at once).

Also prints the program's peak resident set on both reports (the ru_maxrss
of the Wine process that runs it, which includes Wine's own memory): the
reader's fixed buffers keep the two apart by no more than noise.

With --before EXE, an earlier build of the program (say, one built from the
commit before a change) makes the same passes on the same kits, interleaved
with this build's in each round: its figure against grep and this build's
against it come from the same run.

Usage: wine_scan.py [rounds] [--before EXE]   (default 9 rounds; VBIOS_EXE
and VBIOS_FLASHER may name the program and the stand-in)
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from wine_pass import FLASHER, PROGRAM, flasher_lines, in_scratch, make_prefix  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import rom_image, windows_path  # noqa: E402

REPORT_SCAN = os.path.join(ROOT, "build", "host", "bench", "report_scan")
BIG = 512 << 20
LAST_TAIL = "SAMPLE-099 SCANS"
LAST_LINE = b"Sign-On Message : " + LAST_TAIL.encode() + b"\r\n"


def list_tail(kit, tail):
    """Makes the kit's catalogue list `tail` alone."""
    with open(os.path.join(kit, "setup.ini"), "w") as out:
        out.write("[CARD_A]\r\n%s\r\n" % tail)


THIS = "vbios-update.exe"
BEFORE = "vbios-update-before.exe"


def make_kit(root, name, size, before):
    """A kit whose 1.log is a report of `size` bytes; the query adds LAST_LINE.
    It holds the program, and the earlier build `before` when one is given."""
    kit = os.path.join(root, name)
    os.makedirs(kit)
    shutil.copy(PROGRAM, os.path.join(kit, THIS))
    if before:
        shutil.copy(before, os.path.join(kit, BEFORE))
    shutil.copy(FLASHER, os.path.join(kit, "nvflash.exe"))
    list_tail(kit, LAST_TAIL)
    with open(os.path.join(kit, "CARD_A.rom"), "wb") as out:
        out.write(rom_image())
    report = os.path.join(kit, "1.log")
    subprocess.run([REPORT_SCAN, "--write", report, str(size)], check=True, stdout=subprocess.DEVNULL)
    line = os.path.join(root, name + ".line")
    with open(line, "wb") as out:
        out.write(LAST_LINE)
    plan = os.path.join(root, name + ".plan")
    with open(plan, "w") as out:
        out.write("query append=%s\n" % windows_path(line))
    return kit, dict(FLASHER_PLAN=windows_path(plan),
                     FLASHER_RECORD=windows_path(os.path.join(root, name + ".record")))


def whole_pass(env, kit, flasher_env, runs, program=THIS):
    """Runs one pass, which must make `runs` flasher runs; returns its
    (seconds, CPU seconds) and peak resident set in KiB."""
    started = time.perf_counter()
    process = subprocess.Popen(["wine", program], cwd=kit, env=dict(env, **flasher_env),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    lines = flasher_lines(flasher_env)
    if process.returncode != 0 or len(lines) != runs:
        raise RuntimeError("a pass went wrong: exit code %d, flasher runs %r" % (process.returncode, lines))
    return (seconds, usage.ru_utime + usage.ru_stime), usage.ru_maxrss


def grep_time(report):
    """grep's (seconds, CPU seconds) on the report, counted into a pipe."""
    started = time.perf_counter()
    process = subprocess.Popen(["grep", "-c", "-F", "Sign-On Message", report], stdout=subprocess.PIPE)
    count = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - started
    process.stdout.close()
    if os.waitstatus_to_exitcode(status) != 0 or int(count) < 1000:
        raise RuntimeError("grep counted %s sign-on lines" % count)
    return seconds, usage.ru_utime + usage.ru_stime


def measure(root, rounds, before):
    """Per round: this build's passes on 4 KiB and 512 MiB, the earlier
    build's (None without one), grep, and this build's peaks. Times are
    (seconds, CPU seconds)."""
    env = make_prefix(root)
    programs = [THIS] + ([BEFORE] if before else [])
    try:
        tiny_kit, tiny_env = make_kit(root, "tiny", 4096, before)
        big_kit, big_env = make_kit(root, "big", BIG, before)
        big_report = os.path.join(big_kit, "1.log")
        # Round 0 proves both reports are read to their ends and the added
        # line taken, by each program, and warms the cache and Wine up; the
        # timed rounds make mismatch passes.
        for program in programs:
            whole_pass(env, tiny_kit, tiny_env, 4, program)
            whole_pass(env, big_kit, big_env, 4, program)
        for kit in (tiny_kit, big_kit):
            list_tail(kit, "SAMPLE-098 OTHER")
        rows = []
        for round_number in range(1, rounds + 1):
            # The two builds take turns at going first, so that neither
            # gains from a trend in the machine's load.
            passes = {}
            for program in programs if round_number % 2 else reversed(programs):
                passes[program] = (whole_pass(env, tiny_kit, tiny_env, 1, program),
                                   whole_pass(env, big_kit, big_env, 1, program))
            (tiny, tiny_peak), (big, big_peak) = passes[THIS]
            earlier = (passes[BEFORE][0][0], passes[BEFORE][1][0]) if before else None
            rows.append(dict(this=(tiny, big), earlier=earlier, grep=grep_time(big_report),
                             peaks=(tiny_peak, big_peak)))
            print("wine_scan: round %d of %d done" % (round_number, rounds), file=sys.stderr)
        return rows
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def against_grep(rows, build, clock):
    """(pass on 512 MiB - pass on 4 KiB) / grep per round, on `clock` (0: wall
    time, 1: CPU time), and the same of the fastest runs."""
    passes = [(row[build][0][clock], row[build][1][clock]) for row in rows]
    greps = [row["grep"][clock] for row in rows]
    ratios = [(big - tiny) / grep for (tiny, big), grep in zip(passes, greps)]
    fastest = (min(big for _, big in passes) - min(tiny for tiny, _ in passes)) / min(greps)
    return ratios, fastest


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("rounds", nargs="?", type=int, default=9)
    parser.add_argument("--before", help="an earlier build of vbios-update.exe to time beside this one")
    args = parser.parse_args()
    rounds = max(1, args.rounds)
    rows = in_scratch("wine_scan", (PROGRAM, FLASHER, REPORT_SCAN) + ((args.before,) if args.before else ()),
                      "build host and x64 first", lambda root: measure(root, rounds, args.before))
    ratios, fastest = against_grep(rows, "this", 0)
    median = statistics.median(ratios)
    print("Report scan of the x64 program under Wine, 512 MiB earlier report and a line added by the\n"
          "  query: (pass on it - pass on 4 KiB) / grep -c -F on it, median of %d rounds: %.2f\n"
          "  (rounds %s; fastest runs %.2f)\n"
          "  goal <= 1.0: %s"
          % (len(rows), median, " ".join("%.2f" % r for r in ratios), fastest,
             "met" if max(median, fastest) <= 1.0 else "NOT MET"))
    cpu_ratios = against_grep(rows, "this", 1)[0]
    cpu = statistics.median(cpu_ratios)
    print("  the same in CPU time (user + system of each process), median: %.2f (rounds %s)"
          % (cpu, " ".join("%.2f" % r for r in cpu_ratios)))
    if args.before:
        earlier, earlier_fastest = against_grep(rows, "earlier", 0)
        earlier_cpu_ratios = against_grep(rows, "earlier", 1)[0]
        earlier_cpu = statistics.median(earlier_cpu_ratios)
        print("  earlier build %s, same passes: median %.2f (rounds %s; fastest runs %.2f);\n"
              "  in CPU time %.2f (rounds %s)"
              % (args.before, statistics.median(earlier), " ".join("%.2f" % r for r in earlier),
                 earlier_fastest, earlier_cpu, " ".join("%.2f" % r for r in earlier_cpu_ratios)))
        print("  this build / earlier build: medians %.2f, fastest runs %.2f, CPU time %.2f"
              % (median / statistics.median(earlier), fastest / earlier_fastest, cpu / earlier_cpu))
    print("  grep alone: median %.2f s" % statistics.median(row["grep"][0] for row in rows))
    print("  peak resident set of the Wine process running the program: 4 KiB report %d KiB,"
          " 512 MiB report %d KiB (largest of the rounds)"
          % (max(row["peaks"][0] for row in rows), max(row["peaks"][1] for row in rows)))


if __name__ == "__main__":
    main()
