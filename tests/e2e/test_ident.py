"""Recognising the card's BIOS from the flasher's report and finding its image."""

import contextlib
import re
import os
import subprocess
import time
import unittest

from harness import report, rom_image, sign_on_report, suite, windows_path

TAIL = "SAMPLE-012 ABCDE"
QUERY = "nvflash.exe -L1.log -v"


def image_line(name):
    return "nvflash.exe %s.rom -4 -5 -6 -A" % name


def flashed(result):
    """The image command line that ran, or None when nothing was flashed."""
    lines = result.command_lines()
    return lines[2] if len(lines) == 4 else None


class ReportToImage(unittest.TestCase):
    """Each row: a report the query leaves (None: no report), a catalogue
    (None: no setup.ini), and the image command that must run (None: the
    mismatch message and nothing flashed)."""

    def test_reports_and_catalogues_end_to_end(self):
        catalog = "[CARD_A]\r\n%s\r\n" % TAIL
        cases = [
            ("LF report", sign_on_report(TAIL, end="\n"), catalog, image_line("CARD_A")),
            ("CR LF report", sign_on_report(TAIL), catalog, image_line("CARD_A")),
            ("sign-on line after a line of 1024 characters",
             report("x" * 1024, "Sign-On Message : " + TAIL), catalog, None),
            ("sign-on line before a line of 1024 characters",
             report("Sign-On Message : " + TAIL, "x" * 1024), catalog, image_line("CARD_A")),
            ("0x1A before the sign-on line",
             report("header", "\x1a", "Sign-On Message : " + TAIL), catalog, None),
            ("0x1A right after the sign-on line",
             b"Sign-On Message : " + TAIL.encode() + b"\x1amore", catalog, image_line("CARD_A")),
            ("tail in two sections: the last wins", sign_on_report(TAIL),
             "[FIRST]\r\n%s\r\n[OTHER]\r\nNOT THIS ONE 123\r\n[LAST]\r\n%s\r\n" % (TAIL, TAIL),
             image_line("LAST")),
            ("entry with an equals sign", sign_on_report("VBIOS=0042 ABCDE"),
             "[EQ]\r\nVBIOS=0042 ABCDE\r\n", image_line("EQ")),
            ("entry that is the tail and more after an equals sign", sign_on_report(TAIL),
             "[EQ]\r\n%s=1\r\n" % TAIL, None),
            ("missing catalogue", sign_on_report(TAIL), None, None),
            ("missing report", None, catalog, None),
            ("section name of 30 characters", sign_on_report(TAIL),
             "[%s]\r\n%s\r\n" % ("N" * 30, TAIL), image_line("N" * 30)),
        ]
        for name, query_report, catalogue, expected in cases:
            with self.subTest(name):
                files = {} if catalogue is None else {"setup.ini": catalogue}
                # A sound image for every section that may be chosen.
                if catalogue is not None:
                    files.update({name + ".rom": rom_image() for name in re.findall(r"\[(.*?)\]", catalogue)})
                plan = {} if query_report is None else {"query": {"report": query_report}}
                kit = suite().kit(files)
                # No to the restart question; OK to the mismatch message.
                result = suite().run(kit, answers=["no" if expected else "ok"], plan=plan)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.command_lines()[0], QUERY)
                self.assertEqual(flashed(result), expected)
                if expected is None:
                    self.assertEqual(len(result.runs), 1)
                    self.assertEqual(result.messages()[0][0],
                                     "Your graphic card of current system don't mach this VBIOS.")

    def test_the_report_is_opened_read_only_and_shared(self):
        kit = suite().kit({"setup.ini": "[CARD_A]\r\n%s\r\n" % TAIL, "CARD_A.rom": rom_image()})
        result = suite().run(kit, answers=["no"], plan={"query": {"report": sign_on_report(TAIL)}})
        self.assertEqual(result.messages()[0][0], RESTART)
        (opened,) = [c for c in result.named("CreateFileA") if c.text(0).endswith("\\1.log")]
        self.assertEqual(opened.number(1), 0x80000000)  # GENERIC_READ
        self.assertEqual(opened.number(2), 0x3)         # FILE_SHARE_READ | FILE_SHARE_WRITE
        self.assertEqual(opened.number(4), 3)           # OPEN_EXISTING: never created
        with open(os.path.join(kit, "1.log"), "rb") as data:
            self.assertEqual(data.read(), sign_on_report(TAIL))


OLD_TAIL = "SAMPLE-045 OLDER"
NEW_TAIL = "SAMPLE-046 NEWER"
TWO_CARDS = "[CARD_OLD]\r\n%s\r\n[CARD_NEW]\r\n%s\r\n" % (OLD_TAIL, NEW_TAIL)
MISMATCH = "Your graphic card of current system don't mach this VBIOS."
RESTART = "The BIOS will be available after reboot your computer, if you need to reboot?."


def kit_bytes(kit):
    """Every file of the kit and its bytes."""
    files = {}
    for name in sorted(os.listdir(kit)):
        with open(os.path.join(kit, name), "rb") as data:
            files[name] = data.read()
    return files


@contextlib.contextmanager
def write_protected(path):
    """Makes `path` a file that not even root can write, as on a
    write-protected stick; a plain read-only mode does not stop root."""
    subprocess.run(["chattr", "+i", path], check=True)
    try:
        yield
    finally:
        subprocess.run(["chattr", "-i", path], check=True)


class EarlierReport(unittest.TestCase):
    """A 1.log already in the kit, left by a run on another machine a day ago:
    only a report that this pass's query wrote decides what is flashed."""

    def test_only_a_report_the_query_wrote_is_read(self):
        old = sign_on_report(OLD_TAIL)
        # More than 128 KiB: the report's first and last 64 KiB stand for it.
        large = report(*("Progress line %06d of an earlier run" % i for i in range(5000))) + old
        new_line = ("Sign-On Message       : %s\r\n" % NEW_TAIL).encode()
        error_line = b"ERROR: the adapter could not be read.\r\n"
        cases = [
            # name, 1.log before, flasher plan, the kit's flasher, write-protected, image, 1.log afterwards
            ("the query writes no report", old, {}, True, False, None, old),
            ("the query can't write to the report", old, {"query": {"report": sign_on_report(NEW_TAIL)}},
             True, True, None, old),
            ("no flasher", old, {}, False, False, None, old),
            ("the query rewrites the same bytes", old, {"query": {"report": old}}, True, False,
             image_line("CARD_OLD"), old),
            ("the query appends a sign-on line", old, {"query": {"append": new_line}}, True, False,
             image_line("CARD_NEW"), old + new_line),
            ("the query appends an error line", old, {"query": {"append": error_line}}, True, False,
             None, old + error_line),
            ("the query appends an error line to a large report", large, {"query": {"append": error_line}},
             True, False, None, large + error_line),
            ("the query appends a sign-on line to a large report", large, {"query": {"append": new_line}},
             True, False, image_line("CARD_NEW"), large + new_line),
        ]
        for name, log_before, plan, flasher, protected, expected, log_after in cases:
            with self.subTest(name):
                kit = suite().kit({"setup.ini": TWO_CARDS, "CARD_OLD.rom": rom_image(),
                                   "CARD_NEW.rom": rom_image(units=5), "1.log": log_before}, flasher=flasher)
                day_ago = time.time() - 86400
                os.utime(os.path.join(kit, "1.log"), (day_ago, day_ago))
                before = kit_bytes(kit)
                with write_protected(os.path.join(kit, "1.log")) if protected else contextlib.nullcontext():
                    result = suite().run(kit, answers=["no" if expected else "ok"], plan=plan)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(flashed(result), expected)
                if expected is None:
                    self.assertEqual(result.messages(), [(MISMATCH, "Warning", 0, 1)])
                    self.assertEqual(len(result.runs), 1 if flasher else 0)
                self.assert_report_opened_only_to_read(result, windows_path(kit) + "\\1.log", flasher)
                self.assertEqual(kit_bytes(kit), dict(before, **{"1.log": log_after}))

    def assert_report_opened_only_to_read(self, result, path, flasher):
        """The report is opened before the query for its fingerprint and
        after it to be read: each time read-only, shared, never created, and
        the first time closed before the query starts. Without a flasher
        nothing runs, and the report is not even opened."""
        opens = [i for i, c in enumerate(result.calls) if c.function == "CreateFileA" and c.text(0) == path]
        self.assertEqual(len(opens), 2 if flasher else 0)
        if not flasher:
            return
        for i in opens:
            call = result.calls[i]
            self.assertEqual(call.number(1), 0x80000000)  # GENERIC_READ
            self.assertEqual(call.number(2) & 0x3, 0x3)   # FILE_SHARE_READ | FILE_SHARE_WRITE
            self.assertEqual(call.number(4), 3)           # OPEN_EXISTING: never created
        first = result.calls[opens[0]]
        closed = next(i for i, c in enumerate(result.calls) if i > opens[0] and
                      c.function == "CloseHandle" and c.number(0) == first.retval)
        query = next(i for i, c in enumerate(result.calls) if c.function == "CreateProcessA")
        self.assertLess(closed, query)
        self.assertLess(query, opens[1])


if __name__ == "__main__":
    unittest.main()
