"""A kit with a list is staged: its listed files are copied into a fresh
folder that only the system and the administrators may write, and the
flasher runs there, so that no file the kit's maker did not list is ever
within its reach. The report goes back to the kit folder as 1.log."""

import glob
import os
import re
import shutil
import subprocess
import threading
import time
import unittest

from harness import (HOLDER, PLANTED, PROGRAM, RESTART, check_kit, fnv1a, rom_image, sign_on_report, snapshot, suite,
                     wait_for, windows_path)
from test_sealed_kit import CATALOG, SEALED, TAIL, manifest, sealed_kit, sign, write

# The planted stand-in DLL records each process that loads it; under the
# name of a flasher's helper it stands for code its maker never signed.
HELPER = "helper.dll"
# A listed file the flasher does not load: a data file of its own.
COMPANION = "companion.dat"
PROTECTED = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
FILE_SHARE_READ, FILE_SHARE_WRITE = 1, 2
KINDS = ("query", "pre", "image", "post")
LISTED = ["nvflash.exe", "setup.ini", "CARD_A.rom", "CARD_B.rom"]
# Milliseconds from a pass's start past its making of its staged folder's
# first name, the time a test takes to make a folder at each of those names
# before the pass runs included: about 1 s here, under 3 s with three busy
# loops for each processor; the thousands of folders slow no pass.
FIRST_NAME_SPAN = 30000


def program_data():
    return os.path.join(suite().prefix, "drive_c", "ProgramData")


def staged_folders():
    return sorted(glob.glob(os.path.join(program_data(), "vbios-update.*")))


def loading(library=HELPER, **query):
    """A plan whose every run loads `library` by its bare name."""
    plan = {kind: {"load": library} for kind in KINDS}
    plan["query"].update({"report": sign_on_report(TAIL)}, **query)
    return plan


def plant_helper(folder):
    shutil.copy(os.path.join(PLANTED, "setupapi.dll"), os.path.join(folder, HELPER))


def helper_env(record):
    return {"PLANTED_DLL_RECORD": windows_path(record)}


class AStagedPass(unittest.TestCase):

    def assert_staged(self, result, loaded=None):
        """Four runs in one staged folder, protected, gone afterwards."""
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.messages(), [(RESTART, "Warning", 4, 7)])
        self.assertEqual([r["kind"] for r in result.runs], list(KINDS))
        (folder,) = {r["cwd"] for r in result.runs}
        self.assertRegex(folder, r"^C:\\ProgramData\\vbios-update\.[0-9a-f]+\.[0-9a-f]+\.[0-9a-f]+$")
        for run in result.runs:
            self.assertEqual(run["self"], folder + "\\nvflash.exe")
            self.assertEqual(run["loaded"], loaded and folder + "\\" + loaded)
        # Made anew with the protected DACL. Wine neither enforces nor keeps
        # one: what was set is asserted (the Unix mode Wine maps it onto is
        # read while a query runs, in assert_held_while_the_query_runs).
        made, temp = result.named("CreateDirectoryW")
        self.assertEqual(made.text(0), folder)
        self.assertNotEqual(made.number(1), 0)
        # The flasher's TEMP in it inherits its DACL.
        self.assertEqual(temp.text(0), folder + "\\vbios-update.temp")
        self.assertEqual(temp.number(1), 0)
        for run in result.runs:
            self.assertEqual(run["env"], {"PATH": r"C:\windows\system32;C:\windows",
                                          "TEMP": temp.text(0), "TMP": temp.text(0)})
        # Held without delete sharing: never renamed away for another folder
        # to stand at its path. (Under Wine the running flasher, whose
        # working directory it is, keeps it from a rename too: another
        # program can't tell the hold, so its call is asserted.)
        opens = [(c, c.text(0) or "") for c in result.named("CreateFileW")]
        hold = next(c for c, path in opens if path == folder)
        self.assertEqual(hold.number(2), FILE_SHARE_READ | FILE_SHARE_WRITE)
        # The image's kit file is read shared with readers only, nobody
        # writes it while it is copied, and let go once it is: the staged
        # copy is what is held and written.
        (source,) = [c for c, path in opens if path.endswith("\\CARD_A.rom") and folder not in path]
        self.assertEqual(source.number(2), FILE_SHARE_READ)
        at = result.calls.index(source)
        image_run = [i for i, c in enumerate(result.calls) if c.function == "CreateProcessA"][2]
        closes = [i for i, c in enumerate(result.calls)
                  if i > at and c.function == "CloseHandle" and c.number(0) == source.retval]
        self.assertLess(closes[0] if closes else len(result.calls), image_run)
        (dacl,) = result.named("ConvertStringSecurityDescriptorToSecurityDescriptorW")
        self.assertEqual(dacl.text(0), PROTECTED)
        self.assertEqual(result.runs[2]["argv"][1], "CARD_A.rom")
        self.assertEqual(staged_folders(), [])
        return folder

    def test_an_unlisted_library_in_the_kit_folder_is_never_within_the_flashers_reach(self):
        # Beside the flasher, and in its working directory when the flasher
        # comes from the updater's own folder; the sealed build, and the
        # unsealed one on a kit with a list.
        def beside(program):
            folder = sealed_kit(program=program, signed=program == SEALED)
            plant_helper(folder)
            return folder, None

        def in_the_working_directory(program):
            folder, _ = beside(program)
            own = suite().folder("updater")
            shutil.move(os.path.join(folder, "vbios-update.exe"), own)
            shutil.move(os.path.join(folder, "nvflash.exe"), own)
            return folder, os.path.join(own, "vbios-update.exe")

        for program in (SEALED, PROGRAM):
            for layout in (beside, in_the_working_directory):
                with self.subTest(program=os.path.basename(os.path.dirname(program)), layout=layout.__name__):
                    folder, exe = layout(program)
                    record = os.path.join(suite().folder("helper"), "loaded.txt")
                    before = snapshot(folder)
                    result = suite().run(folder, answers=["no"], plan=loading(), program=exe,
                                         extra_env=helper_env(record))
                    self.assert_staged(result)
                    self.assertFalse(os.path.exists(record))
                    # The image written is the kit's, read from its copy.
                    with open(os.path.join(folder, "CARD_A.rom"), "rb") as image:
                        self.assertEqual(result.runs[2]["image_read"]["fnv1a"], fnv1a(image.read()))
                    # The kit as it was, and the query's report in it.
                    after = snapshot(folder)
                    self.assertEqual({n: after[n] for n in before if n != "1.log"},
                                     {n: before[n] for n in before if n != "1.log"})
                    with open(os.path.join(folder, "1.log"), "rb") as report:
                        self.assertEqual(report.read(), sign_on_report(TAIL))

    def test_a_library_put_into_the_kit_folder_during_the_query_is_not_loaded(self):
        folder = sealed_kit()
        source = os.path.join(suite().folder("planted"), HELPER)
        plant_helper(os.path.dirname(source))
        record = os.path.join(suite().folder("helper"), "loaded.txt")
        plan = loading(drop=windows_path(source), dropto=windows_path(folder) + "\\" + HELPER)
        result = suite().run(folder, answers=["no"], plan=plan, extra_env=helper_env(record))
        self.assert_staged(result)
        self.assertTrue(os.path.exists(os.path.join(folder, HELPER)))
        self.assertFalse(os.path.exists(record))

    def test_a_listed_companion_is_staged_and_loaded_from_the_staged_folder(self):
        folder = sealed_kit()
        plant_helper(folder)
        write(folder, "kit.sha256", manifest(folder, LISTED + [HELPER]))
        sign(folder)
        record = os.path.join(suite().folder("helper"), "loaded.txt")
        result = suite().run(folder, answers=["no"], plan=loading(), extra_env=helper_env(record))
        staged = self.assert_staged(result, loaded=HELPER)
        with open(record) as loads:
            self.assertEqual(loads.read().split(), [staged + "\\" + HELPER] * 4)

    def test_a_companion_the_checker_lists_is_staged_in_the_longest_kit_folder(self):
        # The kit maker's way: --seal lists every file of the kit folder, the
        # flasher's companions among them, however long their paths.
        companion = "companion-library-of-the-flasher-with-a-long-name.dll"
        base = suite().folder("long")
        path = os.path.join(base, "k" * (247 - len(windows_path(base)) - 1))
        folder = suite().kit({"setup.ini": CATALOG, "CARD_A.rom": rom_image(), "CARD_B.rom": rom_image(units=8)},
                             program=False, path=path)
        shutil.copy(SEALED, os.path.join(folder, "vbios-update.exe"))
        plant_helper(folder)
        shutil.copy(os.path.join(folder, HELPER), os.path.join(folder, companion))
        code, output = check_kit([windows_path(folder), "--seal"])
        self.assertEqual(code, 0, output)
        sign(folder)
        for library in (HELPER, companion):
            with self.subTest(library):
                record = os.path.join(suite().folder("helper"), "loaded.txt")
                result = suite().run(folder, answers=["no"], plan=loading(library), extra_env=helper_env(record))
                staged = self.assert_staged(result, loaded=library)
                with open(record) as loads:
                    self.assertEqual(loads.read().split(), [staged + "\\" + library] * 4)

    def test_a_folder_a_killed_pass_left_is_never_taken_for_a_new_one(self):
        # The first pass is seen from other programs while its query runs,
        # then ended there; the second stages anew beside what it left.
        folder = sealed_kit()
        write(folder, COMPANION, b"companion data")
        write(folder, "kit.sha256", manifest(folder, LISTED + [COMPANION]))
        sign(folder)
        marker = suite().folder("marker")
        started, go_on = os.path.join(marker, "query-started"), os.path.join(marker, "query-may-end")
        slow = {"query": {"report": sign_on_report(TAIL), "started": windows_path(started),
                          "await": windows_path(go_on)}}
        results = {}
        first = threading.Thread(target=lambda: results.update(first=suite().run(folder, plan=slow)))
        first.start()
        try:
            wait_for(started)
            (left,) = staged_folders()
            self.addCleanup(shutil.rmtree, left, ignore_errors=True)
            self.assert_held_while_the_query_runs(folder, left)
        finally:
            suite().end_program("vbios-update.exe")
            first.join()
            write(marker, "query-may-end", b"")
        # Its flasher ends in its own time; its staged folder stays.
        deadline = time.monotonic() + 60
        while not results["first"].runs_now() and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(sorted(os.listdir(left)),
                         ["1.log", COMPANION, "nvflash.exe", "setup.ini", "vbios-update.temp"])
        # Something put into the folder left behind reaches no later pass,
        # nor does a folder at the very name the pass makes first: one such
        # folder, with the helper in it, for each moment its making may come
        # at. The pass then stages, as a deployment tool starts it, in the
        # name of its next attempt.
        plant_helper(left)
        helper = os.path.join(left, HELPER)
        taken = []

        def take_its_first_names(pid, tick):
            for moment in range(tick, tick + FIRST_NAME_SPAN):
                taken.append(os.path.join(program_data(), "vbios-update.%x.%x.0" % (pid, moment)))
                os.mkdir(taken[-1])
                os.link(helper, os.path.join(taken[-1], HELPER))
        self.addCleanup(lambda: [shutil.rmtree(path, ignore_errors=True) for path in taken])
        record = os.path.join(suite().folder("helper"), "loaded.txt")
        result = suite().run(folder, plan=loading(), extra_env=helper_env(record), hidden=60,
                             before_start=take_its_first_names)
        self.assertEqual(result.exit_code, 3010)
        (staged,) = {r["cwd"] for r in result.runs}
        names = {os.path.basename(path) for path in taken}
        self.assertFalse(staged.rsplit("\\", 1)[-1] in names, "staged in a folder that was there: " + staged)
        # The name it tried first was one of them: not its own to take.
        tried = [(c.text(0), c.retval != 0) for c in result.named("CreateDirectoryW")]
        self.assertEqual(tried, [(tried[0][0], False), (staged, True), (staged + "\\vbios-update.temp", True)])
        self.assertTrue(tried[0][0].rsplit("\\", 1)[-1] in names, tried[0][0])
        self.assertRegex(staged, "^" + re.escape(tried[0][0].rsplit(".", 2)[0]) + r"\.[0-9a-f]+\.1$")
        self.assertFalse(os.path.exists(record))
        # Its own folder gone, the others as they were.
        self.assertEqual(set(staged_folders()) - set(taken), {left})
        self.assertEqual({tuple(os.listdir(path)) for path in taken}, {(HELPER,)})

    def assert_held_while_the_query_runs(self, kit, staged):
        """What other programs meet while the query of a pass that staged
        `kit` into `staged` runs."""
        # Wine keeps no DACL: it maps the protected one onto the Unix mode
        # (0755 without one).
        self.assertEqual(os.stat(staged).st_mode & 0o777, 0o750)
        # A staged copy is held shared with readers only; the kit's
        # companion, copied through a handle of the copy's own, is let go.
        probe = os.path.join(suite().folder("marker"), "opened")
        for path, writable in ((os.path.join(staged, COMPANION), False), (os.path.join(kit, COMPANION), True)):
            code = suite().wine([HOLDER, "write", windows_path(path), "0", windows_path(probe)])
            self.assertEqual(code, 0 if writable else 1, path)

    def test_the_report_is_back_and_the_folder_gone_before_a_restart(self):
        # A forced restart may end the updater at once: by the question, the
        # pass has done all it has to. What the kit and the program-data
        # folder hold is looked at while the question is shown.
        folder = sealed_kit()
        shown = []

        def look(box):
            report = os.path.join(folder, "1.log")
            with open(report if os.path.exists(report) else os.devnull, "rb") as data:
                shown.append((box, staged_folders(), data.read()))
        result = suite().run(folder, answers=["yes"], plan={"query": {"report": sign_on_report(TAIL)}}, on_box=look)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.messages(), [(RESTART, "Warning", 4, 6)])
        self.assertEqual(shown, [(0, [], sign_on_report(TAIL))])
        self.assertEqual(len(result.named("ExitWindowsEx")), 1)
        self.assertEqual(staged_folders(), [])

    def test_a_kit_folder_nobody_can_write_keeps_what_it_had(self):
        # The report can't go back: the pass flashes all the same.
        folder = sealed_kit()
        before = snapshot(folder)
        subprocess.run(["chattr", "+i", folder], check=True)
        try:
            result = suite().run(folder, answers=["no"], plan={"query": {"report": sign_on_report(TAIL)}})
        finally:
            subprocess.run(["chattr", "-i", folder], check=True)
        self.assert_staged(result)
        self.assertEqual(snapshot(folder), before)

    def test_a_sealed_kit_in_the_longest_kit_folders(self):
        # 247 is the longest kit folder: <folder>\nvflash.exe has 259
        # characters, <folder>\kit.sha256.sig more.
        for length in (245, 246, 247):
            with self.subTest(length=length):
                base = suite().folder("long")
                path = os.path.join(base, "k" * (length - len(windows_path(base)) - 1))
                self.assertEqual(len(windows_path(path)), length)
                os.makedirs(path)
                folder = sealed_kit(path=path)
                result = suite().run(folder, answers=["no"], plan={"query": {"report": sign_on_report(TAIL)}})
                self.assert_staged(result)
                with open(os.path.join(folder, "1.log"), "rb") as report:
                    self.assertEqual(report.read(), sign_on_report(TAIL))


if __name__ == "__main__":
    unittest.main()
