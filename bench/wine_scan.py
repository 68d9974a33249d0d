#!/usr/bin/env python3
"""The report scan of the program that ships, under Wine, against grep.

What reading a large report costs dist/x64/vbios-update.exe: a whole pass on
a report of 512 MiB minus a whole pass on a tiny one, against
`grep -c -F "Sign-On Message"` on the same 512 MiB file, counted into a
pipe, in the same run, rounds interleaved, the report warm in the page
cache. The reports are the ones bench/report_scan writes (flasher-like
lines, CR LF, a sign-on line every two to five thousand lines). In each pass
the stand-in flasher's query adds a last sign-on line to the report, so that
the report is one this pass's query wrote. In the first round the catalogue
lists that line's tail: the four flasher runs that follow prove the program
read the report to its end. The timed passes then run against a catalogue
that lists another tail, so that each is the program and its query alone,
and no flash commands add their noise to the difference. Quiet Wine,
persistent wineserver, no display (a box returns at once).

Also prints the program's peak resident set on both reports (the ru_maxrss
of the Wine process that runs it, which includes Wine's own memory): the
reader's fixed buffers keep the two apart by no more than noise.

Usage: wine_scan.py [rounds]   (default 9; VBIOS_EXE and VBIOS_FLASHER may
name the program and the stand-in)
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from wine_pass import FLASHER, PROGRAM, flasher_lines, make_prefix  # noqa: E402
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


def make_kit(root, name, size):
    """A kit whose 1.log is a report of `size` bytes; the query adds LAST_LINE."""
    kit = os.path.join(root, name)
    os.makedirs(kit)
    shutil.copy(PROGRAM, os.path.join(kit, "vbios-update.exe"))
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


def whole_pass(env, kit, flasher_env, runs):
    """Runs one pass, which must make `runs` flasher runs; returns (seconds,
    peak resident set in KiB)."""
    started = time.perf_counter()
    process = subprocess.Popen(["wine", "vbios-update.exe"], cwd=kit, env=dict(env, **flasher_env),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    lines = flasher_lines(flasher_env)
    if process.returncode != 0 or len(lines) != runs:
        raise RuntimeError("a pass went wrong: exit code %d, flasher runs %r" % (process.returncode, lines))
    return seconds, usage.ru_maxrss


def grep_time(report):
    started = time.perf_counter()
    count = subprocess.run(["grep", "-c", "-F", "Sign-On Message", report],
                           stdout=subprocess.PIPE, check=True).stdout
    seconds = time.perf_counter() - started
    if int(count) < 1000:
        raise RuntimeError("grep counted %s sign-on lines" % count)
    return seconds


def measure(root, rounds):
    env = make_prefix(root)
    try:
        tiny_kit, tiny_env = make_kit(root, "tiny", 4096)
        big_kit, big_env = make_kit(root, "big", BIG)
        big_report = os.path.join(big_kit, "1.log")
        # Round 0 proves both reports are read to their ends, and warms the
        # cache and Wine up; the timed rounds make mismatch passes.
        whole_pass(env, tiny_kit, tiny_env, 4)
        whole_pass(env, big_kit, big_env, 4)
        for kit in (tiny_kit, big_kit):
            list_tail(kit, "SAMPLE-098 OTHER")
        rows = []
        for round_number in range(1, rounds + 1):
            tiny, tiny_peak = whole_pass(env, tiny_kit, tiny_env, 1)
            big, big_peak = whole_pass(env, big_kit, big_env, 1)
            grep = grep_time(big_report)
            rows.append((tiny, big, grep, tiny_peak, big_peak))
            print("wine_scan: round %d of %d done" % (round_number, rounds), file=sys.stderr)
        return rows
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def main():
    rounds = max(1, int(sys.argv[1])) if len(sys.argv) > 1 else 9
    for path in (PROGRAM, FLASHER, REPORT_SCAN):
        if not os.path.isfile(path):
            sys.exit("wine_scan: %s is missing: build host and x64 first" % path)
    root = tempfile.mkdtemp(prefix="vbios-wine-scan-")
    try:
        rows = measure(root, rounds)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    ratios = [(big - tiny) / grep for tiny, big, grep, _, _ in rows]
    median = statistics.median(ratios)
    fastest = (min(row[1] for row in rows) - min(row[0] for row in rows)) / min(row[2] for row in rows)
    print("Report scan of the x64 program under Wine, 512 MiB: (pass on it - pass on 4 KiB)\n"
          "  / grep -c -F on it, median of %d rounds: %.2f (rounds %s; fastest runs %.2f)\n"
          "  goal <= 1.0: %s"
          % (len(rows), median, " ".join("%.2f" % r for r in ratios), fastest,
             "met" if max(median, fastest) <= 1.0 else "NOT MET"))
    print("  grep alone: median %.2f s" % statistics.median(row[2] for row in rows))
    print("  peak resident set of the Wine process running the program: 4 KiB report %d KiB,"
          " 512 MiB report %d KiB (largest of the rounds)"
          % (max(row[3] for row in rows), max(row[4] for row in rows)))


if __name__ == "__main__":
    main()
