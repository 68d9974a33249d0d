"""One pass at a time: a second start while a pass waits for the flasher,
from the same kit folder or from another, runs no flasher and says why."""

import os
import subprocess
import threading
import time
import unittest

from harness import (FLASHER_BUSY, FOLDER_BUSY, MACHINE_BUSY, RESTART, Suite, check_kit, rom_image, sign_on_report,
                     snapshot, suite, wait_for, windows_path)
from test_sealed_kit import sealed_kit

TAIL = "SAMPLE-012 ABCDE"
CATALOG = "[CARD_A]\r\n%s\r\n" % TAIL
# The query takes a while, as a real one reading the card does.
SLOW_QUERY = {"query": {"report": sign_on_report(TAIL), "sleep": 6000}}
FAST_QUERY = {"query": {"report": sign_on_report(TAIL)}}


def kit():
    return suite().kit({"setup.ini": CATALOG, "CARD_A.rom": rom_image()})


def assert_one_whole_pass(test, first):
    test.assertEqual(first.exit_code, 0)
    # The guards: one byte of setup.ini locked at once or not at all, on a
    # handle open for writing too (shared with readers and writers, not
    # delete), so that the lock reaches other machines; and the machine's
    # mutex.
    guard = [c for c in first.named("CreateFileA") if c.text(0).endswith("\\setup.ini")][0]
    test.assertEqual((guard.number(1), guard.number(2)), (0xC0000000, 3))
    (lock,) = first.named("LockFileEx")
    test.assertEqual((lock.number(1), lock.number(3), lock.number(4)), (3, 1, 0))
    (mutex,) = first.named("CreateMutexA")
    test.assertEqual(mutex.text(2), "Global\\vbios-update.one-pass")
    test.assertEqual([r["kind"] for r in first.runs], ["query", "pre", "image", "post"])
    test.assertEqual(first.messages(), [(RESTART, "Warning", 4, 7)])
    for earlier, later in zip(first.runs, first.runs[1:]):
        test.assertLessEqual(earlier["end"], later["start"])


class OnePassAtATime(unittest.TestCase):

    def start(self, kit_folder, answers, plan, results, key):
        def run():
            results[key] = suite().run(kit_folder, answers=answers, plan=plan)
        thread = threading.Thread(target=run)
        thread.start()
        return thread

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
                assert_one_whole_pass(self, results["first"])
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
                assert_one_whole_pass(self, suite().run(second_kit, answers=["no"], plan=FAST_QUERY))

    def assert_kept_out(self, result, message):
        self.assertEqual(result.exit_code, 4)
        self.assertEqual(result.runs, [])
        self.assertEqual(result.messages(), [(message, "Warning", 0, 1)])
        self.assertEqual(result.named("SetupDiGetClassDevsA"), [])

    def test_a_flasher_that_outlives_its_updater_keeps_the_next_pass_out(self):
        # Pass A's updater is ended while its image command still writes:
        # its guards go with it, its flasher does not.
        kit_folder = kit()
        before = snapshot(kit_folder)
        started = os.path.join(suite().folder("marker"), "image-started")
        writing = {"query": {"report": sign_on_report(TAIL)},
                   "image": {"sleep": 12000, "started": windows_path(started)}}
        results = {}
        first = self.start(kit_folder, [], writing, results, "first")
        wait_for(started)
        suite().end_program("vbios-update.exe")
        first.join()
        self.assertEqual(results["first"].messages(), [])
        # From the same folder, and from another one.
        for name, folder in (("the same folder", kit_folder), ("another folder", kit())):
            with self.subTest(name):
                self.assert_kept_out(suite().run(folder, answers=["ok"], plan=FAST_QUERY), FLASHER_BUSY)
        # The orphaned flasher ends in its own time; then a pass runs whole.
        deadline = time.monotonic() + 60
        while len(results["first"].runs_now()) < 3 and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual([r["kind"] for r in results["first"].runs_now()], ["query", "pre", "image"])
        assert_one_whole_pass(self, suite().run(kit_folder, answers=["no"], plan=FAST_QUERY))
        after = snapshot(kit_folder)
        self.assertEqual({n: after[n] for n in before}, before)

    def test_another_programs_object_under_the_machine_guards_name(self):
        # An event, not a mutex: whoever holds the name can't be told from a
        # pass, so this one keeps out.
        end = suite().hold("event", "Global\\vbios-update.one-pass")
        try:
            kit_folder = kit()
            result = suite().run(kit_folder, answers=["ok"], plan=FAST_QUERY)
            self.assert_kept_out(result, MACHINE_BUSY)
            (mutex,) = result.named("CreateMutexA")
            self.assertEqual(mutex.text(2), "Global\\vbios-update.one-pass")
        finally:
            end()
        assert_one_whole_pass(self, suite().run(kit_folder, answers=["no"], plan=FAST_QUERY))

    def test_the_folder_guard_is_the_one_byte_at_0x7f000000(self):
        # Another holder of that very byte keeps the pass out; the bytes on
        # either side of it are no one's guard.
        for offset, busy in (("7F000000", True), ("7EFFFFFF", False), ("7F000001", False)):
            with self.subTest(offset):
                kit_folder = kit()
                end = suite().hold("lock", windows_path(kit_folder) + "\\setup.ini", offset)
                try:
                    result = suite().run(kit_folder, answers=["ok" if busy else "no"], plan=FAST_QUERY)
                finally:
                    end()
                if busy:
                    self.assert_kept_out(result, FOLDER_BUSY)
                else:
                    assert_one_whole_pass(self, result)


class AWriteProtectedCatalogue(unittest.TestCase):

    def test_is_guarded_on_a_read_only_handle_and_the_whole_pass_flashes(self):
        # setup.ini read-only, and a file even root can't write, as on a
        # write-protected medium, in a kit folder that can be written: the
        # folder guard's handle can't be opened for writing, so the lock is
        # taken on one opened for reading.
        for build, make in (("unsealed", kit), ("sealed", sealed_kit)):
            with self.subTest(build):
                kit_folder = make()
                catalogue = os.path.join(kit_folder, "setup.ini")
                os.chmod(catalogue, 0o444)
                before = snapshot(kit_folder)
                subprocess.run(["chattr", "+i", catalogue], check=True)
                try:
                    result = suite().run(kit_folder, answers=["no"], plan=FAST_QUERY)
                finally:
                    subprocess.run(["chattr", "-i", catalogue], check=True)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.messages(), [(RESTART, "Warning", 4, 7)])
                self.assertEqual([r["kind"] for r in result.runs], ["query", "pre", "image", "post"])
                self.assertEqual(result.runs[2]["argv"][1], "CARD_A.rom")
                opened = [c for c in result.named("CreateFileA") if c.text(0).endswith("\\setup.ini")]
                # Shared with writers or not as each build holds its catalogue.
                self.assertEqual([(c.number(1), c.retval == 0xFFFFFFFF) for c in opened[:2]],
                                 [(0xC0000000, True), (0x80000000, False)])
                (lock,) = result.named("LockFileEx")
                self.assertEqual((lock.number(0), lock.retval), (opened[1].retval, 1))
                after = snapshot(kit_folder)
                self.assertEqual({n: after[n] for n in before}, before)
                self.assertEqual(set(after) - set(before), {"1.log"})


class TwoMachinesOnOneKitFolder(unittest.TestCase):
    """Two Wine prefixes, each with its own server, stand for two machines
    that share one kit folder: only the folder's lock is common to them."""

    def test_one_pass_flashes_the_other_keeps_out(self):
        other_machine = Suite()
        self.addCleanup(other_machine.close)
        kit_folder = kit()
        before = snapshot(kit_folder)
        results = {}

        def run(key, machine, plan, answers):
            results[key] = machine.run(kit_folder, answers=answers, plan=plan)

        first = threading.Thread(target=run, args=("first", suite(), SLOW_QUERY, ["no"]))
        first.start()
        time.sleep(2)
        # The other machine's card carries another BIOS: had it read the
        # kit's report or run beside the first pass, it would flash for it.
        other_report = {"query": {"report": sign_on_report("SAMPLE-099 VWXYZ")}}
        run("second", other_machine, other_report, ["ok"])
        first.join()
        self.assertEqual(results["second"].exit_code, 4)
        self.assertEqual(results["second"].runs, [])
        self.assertEqual(results["second"].messages(), [(FOLDER_BUSY, "Warning", 0, 1)])
        assert_one_whole_pass(self, results["first"])
        self.assertEqual(results["first"].runs[2]["argv"][1], "CARD_A.rom")
        after = snapshot(kit_folder)
        self.assertEqual({n: after[n] for n in before}, before)


if __name__ == "__main__":
    unittest.main()
