#!/usr/bin/env python3
"""What a whole pass of the real program costs under Wine beyond its flasher runs.

Times whole passes of dist/x64/vbios-update.exe, with the stand-in flasher
(tests/e2e/standin_flasher.cpp) exiting at once, against runs of that
stand-in alone, started from the shell with `wine` in the same prefix, in the
same run and interleaved round by round. Quiet Wine (WINEDEBUG=-all), a
persistent wineserver, and no display: the box cannot be shown, so it
returns at once and is not a Yes, and no restart is asked for.

A matching pass is five Wine processes: the program and its four flasher
runs (query, -r, the image, -w). Five runs of the stand-in alone are five
Wine processes that do the flasher's part and nothing else, so their ratio is
what the program adds of its own: its start, the device scan, the report and
catalogue reads, the box, and starting and awaiting its children. A mismatch
pass is two processes (the program and the query) and is set against two
stand-in runs, for reference.

Started by the program, each flasher run costs more than started by `wine`
from a shell: a console program started from a GUI program gets a console of
its own (under Wine a conhost.exe, which without a display also tries to
start the desktop). To tell that apart from the program's own work, the
rounds also time bench/launch_only_win32.cpp, which makes only the calls a
matching pass can't do without: the four flasher starts, the same way, and
the restart question. Beside the wall times, the program's own CPU time
(its process alone, the flasher runs not in it: see timed()) is set against
launch-only's: a quiet machine gives wall times in steps (a pass takes the
same time to the millisecond in most rounds, now and then one step less),
so most rounds' wall-clock ratios come out the same and their middle half
can be a single value, while the CPU time follows the work done.

The updater walks the image before the first flash command. Two more
matching passes per round, one with a 64 KiB image and one with a 4 MiB
file of 64 chained images (the longest chain the walk follows), show what
the size of the image costs: their ratio should be 1, in wall and CPU time.

Usage: wine_pass.py [rounds]   (default 9; VBIOS_EXE, VBIOS_FLASHER and
VBIOS_LAUNCH_ONLY may name the program, the stand-in and the launcher)
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import rom_image, sign_on_report, windows_path  # noqa: E402

PROGRAM = os.environ.get("VBIOS_EXE") or os.path.join(ROOT, "dist", "x64", "vbios-update.exe")
FLASHER = os.environ.get("VBIOS_FLASHER") or os.path.join(ROOT, "build", "x64", "tests", "e2e", "nvflash.exe")
LAUNCH_ONLY = os.environ.get("VBIOS_LAUNCH_ONLY") or os.path.join(ROOT, "build", "x64", "bench", "launch-only.exe")

TAIL = "SAMPLE-012 ABCDE"
QUERY = ["-L1.log", "-v"]
FLASH = [["-r"], ["CARD_A.rom", "-4", "-5", "-6", "-A"], ["-w"]]
MATCH_LINES = ["nvflash.exe " + " ".join(args) for args in [QUERY] + FLASH]
# A sound image of 64 KiB, and a sound file of 4 MiB: 64 images of 64 KiB.
SMALL_IMAGE = rom_image(units=128)
LARGE_IMAGE = (rom_image(units=128, last=False) + rom_image(units=128, code_type=3, last=False) * 62 +
               rom_image(units=128, code_type=3))


def unused_display():
    """A display number with no server behind it."""
    for number in range(900, 1000):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number):
            return ":%d" % number
    raise RuntimeError("no free display number")


def make_prefix(root):
    """A fresh prefix with a persistent wineserver; returns its environment."""
    env = dict(os.environ, WINEPREFIX=os.path.join(root, "prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY=unused_display())
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineboot", "-i"], env=env, check=True, timeout=300, **quiet)
    subprocess.run(["wineserver", "-w"], env=env, timeout=120)
    subprocess.run(["wineserver", "-p"], env=env, check=True)
    return env


def make_kit(root, name, catalog, image=rom_image()):
    """A kit folder: the program, the stand-in, a catalogue, an image, and the
    stand-in's plan: the query leaves a report whose sign-on tail is TAIL."""
    kit = os.path.join(root, name)
    os.makedirs(kit)
    shutil.copy(PROGRAM, os.path.join(kit, "vbios-update.exe"))
    shutil.copy(FLASHER, os.path.join(kit, "nvflash.exe"))
    shutil.copy(LAUNCH_ONLY, os.path.join(kit, "launch-only.exe"))
    with open(os.path.join(kit, "setup.ini"), "w") as out:
        out.write(catalog)
    with open(os.path.join(kit, "CARD_A.rom"), "wb") as out:
        out.write(image)
    report = os.path.join(root, name + ".report")
    with open(report, "wb") as out:
        out.write(sign_on_report(TAIL))
    plan = os.path.join(root, name + ".plan")
    with open(plan, "w") as out:
        out.write("query report=%s\n" % windows_path(report))
    return kit, dict(FLASHER_PLAN=windows_path(plan),
                     FLASHER_RECORD=windows_path(os.path.join(root, name + ".record")))


def timed(env, kit, flasher_env, args):
    """Runs `wine args...` in `kit` to its end; returns its exit code, its
    wall time and its own CPU time (user + system), in seconds.

    `wine` execs the loader, which becomes the Windows process, so the pid
    started here is that program, and os.wait4 gives its own CPU time. The
    programs it starts are not in it: Wine starts a child through a double
    fork, so they are orphans of init, not children this script or the
    program's Unix process reaps (seen in `ps --forest` during a pass). A
    run still going after 300 s is killed, and its exit code tells it."""
    started = time.perf_counter()
    process = subprocess.Popen(["wine"] + args, cwd=kit, env=dict(env, **flasher_env), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = threading.Timer(300, process.kill)
    deadline.start()
    try:
        _, status, usage = os.wait4(process.pid, 0)
    finally:
        deadline.cancel()
    wall = time.perf_counter() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, wall, usage.ru_utime + usage.ru_stime


def flasher_lines(flasher_env):
    """The command lines the stand-in recorded since the last call."""
    path = flasher_env["FLASHER_RECORD"][2:].replace("\\", "/")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as data:
        lines = [json.loads(line.decode("latin-1"))["command_line"] for line in data if line.strip()]
    os.remove(path)
    return lines


def pass_time(env, kit, flasher_env, expected_lines, program="vbios-update.exe"):
    """A pass of `program` that must run the flasher as `expected_lines`;
    returns its wall time and its own CPU time."""
    code, wall, cpu = timed(env, kit, flasher_env, [program])
    lines = flasher_lines(flasher_env)
    if code != 0 or lines != expected_lines:
        raise RuntimeError("%s went wrong: exit code %d, flasher runs %r" % (program, code, lines))
    return wall, cpu


def standin_time(env, kit, flasher_env, runs):
    """Runs the stand-in alone, once per argument list, one after another."""
    total = 0.0
    for args in runs:
        code, seconds, _ = timed(env, kit, flasher_env, ["nvflash.exe"] + args)
        if code != 0:
            raise RuntimeError("the stand-in alone failed: exit code %d" % code)
        total += seconds
    flasher_lines(flasher_env)
    return total


def measure(root, rounds):
    env = make_prefix(root)
    try:
        match_kit, match_env = make_kit(root, "match", "[CARD_A]\r\n%s\r\n" % TAIL)
        other_kit, other_env = make_kit(root, "mismatch", "[CARD_A]\r\nANOTHER TAIL 123\r\n")
        small_kit, small_env = make_kit(root, "small", "[CARD_A]\r\n%s\r\n" % TAIL, SMALL_IMAGE)
        large_kit, large_env = make_kit(root, "large", "[CARD_A]\r\n%s\r\n" % TAIL, LARGE_IMAGE)
        times = {}
        for round_number in range(rounds + 1):  # round 0 warms Wine's caches up
            sample = {}
            sample["match"], sample["match cpu"] = pass_time(env, match_kit, match_env, MATCH_LINES)
            sample["five"] = standin_time(env, match_kit, match_env, [QUERY] + FLASH + [QUERY])
            sample["launch"], sample["launch cpu"] = pass_time(env, match_kit, match_env, MATCH_LINES,
                                                               "launch-only.exe")
            sample["mismatch"], _ = pass_time(env, other_kit, other_env, [MATCH_LINES[0]])
            sample["two"] = standin_time(env, other_kit, other_env, [QUERY, QUERY])
            sample["small"], sample["small cpu"] = pass_time(env, small_kit, small_env, MATCH_LINES)
            sample["large"], sample["large cpu"] = pass_time(env, large_kit, large_env, MATCH_LINES)
            if round_number > 0:
                for key, seconds in sample.items():
                    times.setdefault(key, []).append(seconds)
            print("wine_pass: round %d of %d done" % (round_number, rounds), file=sys.stderr)
        return times
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def ratio(times, top, bottom):
    """The median of the rounds' ratios, the quartiles around it, and the
    ratio of the fastest runs, the ones a busy machine disturbed least."""
    ratios = [a / b for a, b in zip(times[top], times[bottom])]
    fastest = min(times[top]) / min(times[bottom])
    if len(ratios) < 2:
        return ratios[0], ratios[0], ratios[0], fastest
    low, _, high = statistics.quantiles(ratios, n=4)
    return statistics.median(ratios), low, high, fastest


def verdict(figure):
    """Met only when the median and the fastest runs both say so: on a busy
    machine the stand-in's short runs suffer more than a pass, and the
    median alone can meet the goal by chance."""
    median, _, _, fastest = figure
    return "met" if max(median, fastest) <= 1.2 else "NOT MET"


def shown(figure):
    return "%.2f (%.2f-%.2f; fastest %.2f)" % figure


def in_scratch(name, required, build, measure_in):
    """Stops with a message when a file of `required` is missing (`build`
    says what makes it); else returns measure_in(root) for a fresh scratch
    folder `root`, which goes again afterwards."""
    for path in required:
        if not os.path.isfile(path):
            sys.exit("%s: %s is missing: %s" % (name, path, build))
    root = tempfile.mkdtemp(prefix="vbios-%s-" % name.replace("_", "-"))
    try:
        return measure_in(root)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    rounds = max(1, int(sys.argv[1])) if len(sys.argv) > 1 else 9
    times = in_scratch("wine_pass", (PROGRAM, FLASHER, LAUNCH_ONLY), "build x64 first (tools/build.sh x64)",
                       lambda root: measure(root, rounds))
    match = ratio(times, "match", "five")
    print("Whole pass under Wine: median over %d rounds of each round's ratio of wall times,\n"
          "and where both sides are one program, of its own CPU time (in brackets the middle\n"
          "half of them, and fastest run over fastest run); WINEDEBUG=-all, persistent\n"
          "wineserver, no display (the box returns at once)." % rounds)
    print("  matching pass (the program + its 4 flasher runs = 5 Wine processes)\n"
          "    / 5 runs of the stand-in alone (wine nvflash.exe ..., 5 Wine processes): %s\n"
          "    goal <= 1.20: %s" % (shown(match), verdict(match)))
    print("  mismatch pass (the program + its query = 2 Wine processes)\n"
          "    / 2 runs of the stand-in alone: %s   (for reference)"
          % shown(ratio(times, "mismatch", "two")))
    print("  matching pass / launch-only (the same 4 flasher starts and the box, nothing\n"
          "    else): the program's own work beside what the platform charges\n"
          "    wall time of the pass                %s\n"
          "    updater's CPU time (user + system)   %s"
          % (shown(ratio(times, "match", "launch")), shown(ratio(times, "match cpu", "launch cpu"))))
    print("  matching pass with a 4 MiB image (64 chained images) / with a 64 KiB image:\n"
          "    what the image walk adds with the file's size; goal 1.00\n"
          "    wall time of the pass                %s\n"
          "    updater's CPU time (user + system)   %s"
          % (shown(ratio(times, "large", "small")), shown(ratio(times, "large cpu", "small cpu"))))
    print("  Same number of processes on both sides of the first two: each ratio is what a\n"
          "  pass adds beyond starting the flasher, which it can't do without.")


if __name__ == "__main__":
    main()
