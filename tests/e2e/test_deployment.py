"""A pass that a deployment tool starts, as SYSTEM on a window station
nobody can see: it shows no box, waits for nobody, and its exit code tells
what the box would have said (3010 after an image was written). A pass on
a desktop that can be seen still asks its restart question."""

import os
import threading
import time
import unittest

from harness import RESTART, rom_image, sign_on_report, snapshot, suite, wait_for, windows_path
from test_sealed_kit import sealed_kit

TAIL = "SAMPLE-012 ABCDE"
CATALOG = "[CARD_A]\r\n%s\r\n" % TAIL
QUERY = {"query": {"report": sign_on_report(TAIL)}}
KINDS = ["query", "pre", "image", "post"]
# The most any run here may take: a pass that waits for an answer is ended
# then, and fails with 259.
LIMIT = 60


def kit():
    return suite().kit({"setup.ini": CATALOG, "CARD_A.rom": rom_image()})


def unix_time(filetime):
    """The stand-in's times are FILETIMEs: 100 ns since 1601."""
    return (filetime - 116444736000000000) / 1e7


class APassNobodySees(unittest.TestCase):

    def assert_shows_nothing(self, result):
        self.assertEqual(result.named("MessageBoxA"), [])
        self.assertEqual(result.named("ExitWindowsEx"), [])

    def test_each_ending_gives_its_code_and_no_box(self):
        cases = [
            # what, kit files, plan, exit code, flasher runs
            ("an image written", {"setup.ini": CATALOG, "CARD_A.rom": rom_image()}, QUERY, 3010, KINDS),
            ("no image for this BIOS", {"setup.ini": "[CARD_A]\r\nANOTHER TAIL 123\r\n", "CARD_A.rom": rom_image()},
             QUERY, 0, ["query"]),
            ("a failed image write", {"setup.ini": CATALOG, "CARD_A.rom": rom_image()},
             dict(QUERY, image={"exit": 1}), 2, KINDS),
        ]
        for what, files, plan, code, kinds in cases:
            with self.subTest(what):
                folder = suite().kit(files)
                before = snapshot(folder)
                result = suite().run(folder, plan=plan, hidden=LIMIT)
                ended = time.time()
                self.assertEqual(result.exit_code, code)
                self.assertEqual([r["kind"] for r in result.runs], kinds)
                self.assert_shows_nothing(result)
                # It ends by itself, at once, not when the launcher's limit
                # ends it.
                self.assertLess(ended - unix_time(result.runs[-1]["end"]), 10)
                after = snapshot(folder)
                self.assertEqual({n: after[n] for n in before}, before)
                self.assertEqual(set(after) - set(before), {"1.log"})

    def test_a_sealed_kit_flashes_staged_and_gives_3010(self):
        folder = sealed_kit()
        result = suite().run(folder, plan=QUERY, hidden=LIMIT)
        self.assertEqual(result.exit_code, 3010)
        self.assertEqual([r["kind"] for r in result.runs], KINDS)
        self.assert_shows_nothing(result)
        with open(os.path.join(folder, "1.log"), "rb") as report:
            self.assertEqual(report.read(), sign_on_report(TAIL))

    def test_a_second_start_while_the_first_runs_gives_4_and_no_box(self):
        folder = kit()
        started = os.path.join(suite().folder("marker"), "query-started")
        slow = {"query": dict(QUERY["query"], sleep=4000, started=windows_path(started))}
        results = {}
        first = threading.Thread(target=lambda: results.update(first=suite().run(folder, plan=slow, hidden=LIMIT)))
        first.start()
        wait_for(started)
        second = suite().run(folder, plan=QUERY, hidden=LIMIT)
        first.join()
        self.assertEqual(second.exit_code, 4)
        self.assertEqual(second.runs, [])
        self.assert_shows_nothing(second)
        self.assertEqual(results["first"].exit_code, 3010)
        self.assert_shows_nothing(results["first"])
        # The guards end with the pass: the next one flashes.
        self.assertEqual(suite().run(folder, plan=QUERY, hidden=LIMIT).exit_code, 3010)

    def test_a_desktop_that_can_be_seen_still_asks_the_restart_question(self):
        result = suite().run(kit(), answers=["no"], plan=QUERY)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.messages(), [(RESTART, "Warning", 4, 7)])
        self.assertEqual([r["kind"] for r in result.runs], KINDS)


if __name__ == "__main__":
    unittest.main()
