#!/usr/bin/env python3
"""What a sealed kit costs a whole pass of the real program under Wine.

Three matching passes per round, interleaved, on kits of the same files: a
stand-in flasher padded with zeros to 2 MiB (a PE with trailing bytes still
runs: every pass checks the four flasher runs it recorded), setup.ini, and a
4 MiB image of 64 chained images (wine_pass.py's):
  plain   dist/x64/vbios-update.exe on the kit as it is: the baseline;
  listed  the same program on the kit with kit.sha256 beside it (the hashes
          are checked, there is no signature);
  sealed  build/x64-sealed/dist/vbios-update.exe on the kit with kit.sha256
          and kit.sha256.sig, signed with the key its build carries.
Both passes of a kit with a list stage it: each listed file is copied into a
protected folder of its own, hashed there through the copy's handle, and the
flasher runs from that folder, which is removed when the pass ends.
Quiet Wine, a persistent wineserver, no display (the box returns at once),
and the stand-in exits as soon as it has recorded its run, as in wine_pass.py.

CPU time is the updater's own process, user + system time from os.wait4 (as
wine_pass.py takes it, see timed() there); the flasher runs are not in it.
They are the same four runs of the same file in every pass anyway. The
persistent wineserver's CPU time (/proc/<pid>/stat) over each pass is shown
apart, in case any of the work moved into the server; it also holds the
flashers' requests, and ticks in 10 ms steps.
Wall time is the whole pass, the flasher runs included.

What reading those files once more costs, and hashing them: each round also
runs bench/read_files_win32.cpp (read-files.exe) on the kit's three files, 0
and TIMES times, reading them in 64 KiB blocks with ReadFile as the updater
does, once plainly and once into a CNG SHA-256. Its own CPU time, less the
run that reads nothing, divided by TIMES, is one more read (or hash) of the
files; the listed and the sealed passes' extra CPU time over the plain
pass is set against both.

Usage: wine_seal.py [rounds]   (default 9; VBIOS_EXE, VBIOS_SEALED_EXE,
VBIOS_SEAL_KEY, VBIOS_FLASHER and VBIOS_READ_FILES may name the programs,
the key and the stand-in)
"""

import hashlib
import os
import shutil
import statistics
import subprocess
import sys

from wine_pass import (FLASHER, LARGE_IMAGE, MATCH_LINES, PROGRAM, ROOT, TAIL, flasher_lines, in_scratch,
                       make_prefix, ratio, shown, timed)
from harness import sign_on_report, windows_path

SEALED = os.environ.get("VBIOS_SEALED_EXE") or os.path.join(ROOT, "build", "x64-sealed", "dist", "vbios-update.exe")
SEAL_KEY = os.environ.get("VBIOS_SEAL_KEY") or os.path.join(ROOT, "build", "seal-test", "key.pem")
READ_FILES = os.environ.get("VBIOS_READ_FILES") or os.path.join(ROOT, "build", "x64", "bench", "read-files.exe")

FLASHER_SIZE = 2 * 1024 * 1024
HASHED = ["nvflash.exe", "setup.ini", "CARD_A.rom"]
TIMES = 8
MIB = 1024 * 1024
TICK = os.sysconf("SC_CLK_TCK")


def make_kit(root, name, program, listed, signed):
    """A kit of the padded stand-in, the catalogue and the 4 MiB image; with
    `listed` its kit.sha256, with `signed` its signature too. Returns the
    folder and the stand-in's environment: the query leaves a report whose
    sign-on tail is TAIL."""
    kit = os.path.join(root, name)
    os.makedirs(kit)
    shutil.copy(program, os.path.join(kit, "vbios-update.exe"))
    with open(FLASHER, "rb") as flasher:
        padded = flasher.read()
    files = {"nvflash.exe": padded + bytes(FLASHER_SIZE - len(padded)),
             "setup.ini": ("[CARD_A]\r\n%s\r\n" % TAIL).encode(), "CARD_A.rom": LARGE_IMAGE}
    for file_name, data in files.items():
        with open(os.path.join(kit, file_name), "wb") as out:
            out.write(data)
    if listed:
        with open(os.path.join(kit, "kit.sha256"), "w") as out:
            out.writelines("%s *%s\n" % (hashlib.sha256(files[n]).hexdigest(), n) for n in HASHED)
    if signed:
        subprocess.run(["openssl", "dgst", "-sha256", "-sign", SEAL_KEY, "-out", os.path.join(kit, "kit.sha256.sig"),
                        os.path.join(kit, "kit.sha256")], check=True)
    with open(os.path.join(root, name + ".report"), "wb") as out:
        out.write(sign_on_report(TAIL))
    with open(os.path.join(root, name + ".plan"), "w") as out:
        out.write("query report=%s\n" % windows_path(os.path.join(root, name + ".report")))
    return kit, dict(FLASHER_PLAN=windows_path(os.path.join(root, name + ".plan")),
                     FLASHER_RECORD=windows_path(os.path.join(root, name + ".record")))


def wineserver_pid(prefix):
    """The pid of the prefix's wineserver: the one whose working folder is
    the prefix's server folder (server-<device>-<inode>), or until its first
    client the prefix itself."""
    info = os.stat(prefix)
    folder = "server-%x-%x" % (info.st_dev, info.st_ino)
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/comm" % pid) as comm:
                if comm.read().startswith("wineserver"):
                    cwd = os.readlink("/proc/%s/cwd" % pid)
                    if cwd == os.path.realpath(prefix) or cwd.endswith("/" + folder):
                        return int(pid)
        except OSError:
            continue
    raise RuntimeError("no wineserver for %s" % prefix)


def server_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime and stime


def run(env, server, kit, flasher_env, args):
    """Runs `wine args...` in `kit` to its end; returns its exit code, its
    wall time, its own CPU time and the wineserver's, in seconds."""
    server_before = server_seconds(server)
    code, wall, cpu = timed(env, kit, flasher_env, args)
    return code, wall, cpu, server_seconds(server) - server_before


def a_pass(env, server, kit, flasher_env):
    code, wall, cpu, server_cpu = run(env, server, kit, flasher_env, ["vbios-update.exe"])
    lines = flasher_lines(flasher_env)
    if code != 0 or lines != MATCH_LINES:
        raise RuntimeError("a pass in %s went wrong: exit code %d, flasher runs %r" % (kit, code, lines))
    return wall, cpu, server_cpu


def reader(env, server, kit, mode, times):
    """CPU time of read-files.exe over the kit's hashed files."""
    code, _, cpu, _ = run(env, server, kit, {}, [READ_FILES, mode, str(times)] + HASHED)
    if code != 0:
        raise RuntimeError("read-files.exe %s %d failed: exit code %d" % (mode, times, code))
    return cpu


def measure(root, rounds):
    env = make_prefix(root)
    try:
        server = wineserver_pid(env["WINEPREFIX"])
        kits = {"plain": make_kit(root, "plain", PROGRAM, listed=False, signed=False),
                "listed": make_kit(root, "listed", PROGRAM, listed=True, signed=False),
                "sealed": make_kit(root, "sealed", SEALED, listed=True, signed=True)}
        figures = {}
        for round_number in range(rounds + 1):  # round 0 warms Wine's caches up
            sample = {}
            for name, (kit, flasher_env) in kits.items():
                sample[name + " wall"], sample[name + " cpu"], sample[name + " server"] = a_pass(
                    env, server, kit, flasher_env)
            plain_kit = kits["plain"][0]
            nothing = reader(env, server, plain_kit, "read", 0)
            sample["read"] = (reader(env, server, plain_kit, "read", TIMES) - nothing) / TIMES
            sample["hash"] = (reader(env, server, plain_kit, "hash", TIMES) - nothing) / TIMES
            if round_number > 0:
                for key, seconds in sample.items():
                    figures.setdefault(key, []).append(seconds)
            print("wine_seal: round %d of %d done" % (round_number, rounds), file=sys.stderr)
        return figures, sum(os.path.getsize(os.path.join(plain_kit, n)) for n in HASHED) / MIB
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def ms(seconds):
    return "%.0f ms" % (seconds * 1000)


def main():
    rounds = max(1, int(sys.argv[1])) if len(sys.argv) > 1 else 9
    figures, mib = in_scratch("wine_seal", (PROGRAM, SEALED, SEAL_KEY, FLASHER, READ_FILES),
                              "build x64 and x64-sealed first (tools/build.sh x64 x64-sealed)",
                              lambda root: measure(root, rounds))
    median = {key: statistics.median(values) for key, values in figures.items()}
    print("Sealed kit under Wine: median over %d rounds of each round's ratio (in brackets the\n"
          "middle half of them, and fastest over fastest); the same kit files each time: a\n"
          "stand-in flasher padded to 2 MiB, setup.ini, a 4 MiB image (%.1f MiB hashed)." % (rounds, mib))
    for name, what in (("listed", "unsealed program, kit with kit.sha256, no signature"),
                       ("sealed", "sealed program, signed kit")):
        print("  %s / unsealed program, kit without kit.sha256:\n"
              "    updater's CPU time (user + system) %s\n"
              "    wall time of the pass              %s"
              % (what, shown(ratio(figures, name + " cpu", "plain cpu")),
                 shown(ratio(figures, name + " wall", "plain wall"))))
    print("  Medians: updater's CPU time plain %s, listed %s, sealed %s; wall time plain %s,\n"
          "    listed %s, sealed %s; wineserver's CPU time over the pass plain %s, listed %s,\n"
          "    sealed %s (10 ms ticks, the flasher runs' requests included)."
          % tuple(ms(median[k]) for k in ("plain cpu", "listed cpu", "sealed cpu", "plain wall", "listed wall",
                                          "sealed wall", "plain server", "listed server", "sealed server")))
    read, hashed = median["read"], median["hash"]
    print("  Against read-files.exe on the same %.1f MiB, through the same 64 KiB ReadFile calls:\n"
          "    reading them once more %s (%.2f ms per MiB), reading and hashing them through\n"
          "    CNG once %s (%.1f ms per MiB)." % (mib, ms(read), read * 1000 / mib, ms(hashed), hashed * 1000 / mib))
    for name in ("listed", "sealed"):
        extra = statistics.median(s - p for s, p in zip(figures[name + " cpu"], figures["plain cpu"]))
        print("  %s pass's extra CPU time: %s (%.1f ms per MiB hashed);\n"
              "    / reading once more %.1f, goal <= 1: %s; / reading and hashing once %.2f"
              % (name.capitalize(), ms(extra), extra * 1000 / mib, extra / max(read, 1e-6),
                 "met" if extra <= read else "NOT MET", extra / max(hashed, 1e-6)))


if __name__ == "__main__":
    main()
