"""One pass at a time: a second start while a pass waits for the flasher,
from the same kit folder or from another, runs no flasher and says why."""

import threading
import time
import unittest

from harness import check_kit, rom_image, sign_on_report, snapshot, suite

TAIL = "SAMPLE-012 ABCDE"
CATALOG = "[CARD_A]\r\n%s\r\n" % TAIL
RESTART = "The BIOS will be available after reboot your computer, if you need to reboot?."
FOLDER_BUSY = ("A VBIOS update is already running from this folder. Please wait for it to finish, "
               "or copy the update kit to this computer and start it there.")
MACHINE_BUSY = "A VBIOS update is already running on this computer. Please wait for it to finish."
# The query takes a while, as a real one reading the card does.
SLOW_QUERY = {"query": {"report": sign_on_report(TAIL), "sleep": 6000}}
FAST_QUERY = {"query": {"report": sign_on_report(TAIL)}}


def kit():
    return suite().kit({"setup.ini": CATALOG, "CARD_A.rom": rom_image()})


class OnePassAtATime(unittest.TestCase):

    def start(self, kit_folder, answers, plan, results, key):
        def run():
            results[key] = suite().run(kit_folder, answers=answers, plan=plan)
        thread = threading.Thread(target=run)
        thread.start()
        return thread

    def assert_one_whole_pass(self, first):
        self.assertEqual(first.exit_code, 0)
        # The guards: one byte of setup.ini locked at once or not at all,
        # and the machine's mutex.
        (lock,) = first.named("LockFileEx")
        self.assertEqual((lock.number(1), lock.number(3), lock.number(4)), (3, 1, 0))
        (mutex,) = first.named("CreateMutexA")
        self.assertEqual(mutex.text(2), "Global\\vbios-update.one-pass")
        self.assertEqual([r["kind"] for r in first.runs], ["query", "pre", "image", "post"])
        self.assertEqual(first.messages(), [(RESTART, "Warning", 4, 7)])
        for earlier, later in zip(first.runs, first.runs[1:]):
            self.assertLessEqual(earlier["end"], later["start"])

    def test_a_second_start_a_second_later(self):
        cases = [
            ("from the same folder", True, FOLDER_BUSY),
            ("from another folder", False, MACHINE_BUSY),
        ]
        for name, same_folder, message in cases:
            with self.subTest(name):
                first_kit = kit()
                second_kit = first_kit if same_folder else kit()
                before = [snapshot(first_kit), snapshot(second_kit)]
                results = {}
                first = self.start(first_kit, ["no"], SLOW_QUERY, results, "first")
                time.sleep(1)
                second = self.start(second_kit, ["ok"], FAST_QUERY, results, "second")
                second.join()
                # While the first pass still waits for its query, the kit
                # checker reads the catalogue as usual.
                if same_folder:
                    code, output = check_kit(cwd=first_kit)
                    self.assertIn("setup.ini: 1 section, 1 line", output.splitlines())
                    self.assertEqual(code, 0, output)
                first.join()
                self.assert_one_whole_pass(results["first"])
                self.assertEqual(results["second"].exit_code, 4)
                self.assertEqual(results["second"].runs, [])
                self.assertEqual(results["second"].messages(), [(message, "Warning", 0, 1)])
                # Nothing scanned: the second start made no device list.
                self.assertEqual(results["second"].named("SetupDiGetClassDevsA"), [])
                # Each kit as it was, but the first pass's report.
                for folder, earlier in zip((first_kit, second_kit), before):
                    after = snapshot(folder)
                    self.assertEqual({n: after[n] for n in earlier}, earlier)
                    self.assertEqual(set(after) - set(earlier), {"1.log"} if folder == first_kit else set())
                # The guards end with the pass that held them.
                self.assert_one_whole_pass(suite().run(second_kit, answers=["no"], plan=FAST_QUERY))


if __name__ == "__main__":
    unittest.main()
