"""What a pass finds at its start is what it uses to its last command: the
catalogue, the flasher file and the kit folder can't be swapped under it,
its machine guard fails closed, and no command runs beside a flasher that
was started meanwhile."""

import os
import shutil
import subprocess
import threading
import unittest

from harness import (FLASHER, FLASHER_BUSY, FOLDER_BUSY, HOLDER, MACHINE_BUSY, MISMATCH, RESTART, Suite,
                     closes_after_last_start, read_records, rom_image, sign_on_report, snapshot, suite, wait_for,
                     windows_path)

TAIL = "SAMPLE-012 ABCDE"
CATALOG = "[CARD_A]\r\n%s\r\n" % TAIL
FAST_QUERY = {"query": {"report": sign_on_report(TAIL)}}
GENERIC_READ = 0x80000000
FILE_SHARE_READ = 1
# How the platform refuses a file that is held without delete or write
# sharing: a sharing violation, or access denied for some renames.
REFUSED = (5, 32)


def kit(**files):
    return suite().kit(dict({"setup.ini": CATALOG, "CARD_A.rom": rom_image()}, **files))


def assert_unchanged_but_the_report(test, folder, before):
    after = snapshot(folder)
    test.assertEqual({n: after[n] for n in before}, before)
    test.assertEqual(set(after) - set(before), {"1.log"})


class TheFlasherFoundIsTheFlasherThatRuns(unittest.TestCase):

    def test_it_cannot_be_replaced_renamed_or_deleted_while_the_pass_runs(self):
        # During the query, another program is copied over the kit's
        # flasher, renamed over it, the flasher deleted and renamed away,
        # and saved over the way editors save: each attempt fails.
        with open(HOLDER, "rb") as other:
            another_program = other.read()
        kit_folder = kit()
        before = snapshot(kit_folder)
        plan = {"query": {"report": sign_on_report(TAIL), "tamper": another_program, "target": "nvflash.exe",
                          "save": "nvflash.exe"}}
        result = suite().run(kit_folder, answers=["no"], plan=plan)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.messages(), [(RESTART, "Warning", 4, 7)])
        tamper, save = result.runs[0]["tamper"], result.runs[0]["save"]
        for attempt in ("copy", "replace", "delete", "rename"):
            self.assertIn(tamper[attempt], REFUSED, attempt)
        self.assertIn(save["rename"], REFUSED)
        # All four runs started the file that was found, held for reading,
        # shared with readers only, from before the query to after -w.
        located = windows_path(kit_folder) + "\\nvflash.exe"
        self.assertEqual([(r["kind"], r["self"]) for r in result.runs],
                         [(kind, located) for kind in ("query", "pre", "image", "post")])
        self.assertEqual([c.text(0) for c in result.named("CreateProcessA")], [located] * 4)
        (opened,) = [c for c in result.named("CreateFileA") if c.text(0) == located]
        self.assertEqual((opened.number(1), opened.number(2)), (GENERIC_READ, FILE_SHARE_READ))
        self.assertLess(result.calls.index(opened), result.calls.index(result.named("CreateProcessA")[0]))
        self.assertTrue(closes_after_last_start(result, opened))
        assert_unchanged_but_the_report(self, kit_folder, before)


class TheKitFolderStaysPut(unittest.TestCase):

    def test_it_cannot_be_renamed_while_the_pass_runs(self):
        # The pass works in it by its path: renamed away, with another kit
        # put in its place, every later path would name the other kit.
        kit_folder = kit()
        before = snapshot(kit_folder)
        plan = {"query": {"report": sign_on_report(TAIL), "tamper": b"another kit",
                          "target": windows_path(kit_folder)}}
        result = suite().run(kit_folder, answers=["no"], plan=plan)
        self.assertIn(result.runs[0]["tamper"]["rename"], REFUSED)
        self.assertEqual(os.listdir(os.path.dirname(kit_folder)), [os.path.basename(kit_folder)])
        self.assertEqual(result.exit_code, 0)
        self.assertEqual([r["kind"] for r in result.runs], ["query", "pre", "image", "post"])
        assert_unchanged_but_the_report(self, kit_folder, before)


class TheCatalogueKeepsItsGuard(unittest.TestCase):
    """Two Wine prefixes, each with its own server, stand for two machines
    that share one kit folder."""

    def test_a_catalogue_saved_during_a_pass_stays_the_one_locked(self):
        other_machine = Suite()
        self.addCleanup(other_machine.close)
        kit_folder = kit()
        before = snapshot(kit_folder)
        results = {}
        # Machine A's query has written its report when setup.ini is saved
        # as editors save it: renamed to a backup, written anew.
        saving = os.path.join(suite().folder("marker"), "query")
        slow_save = {"query": {"report": sign_on_report(TAIL), "save": "setup.ini", "sleep": 6000,
                               "started": windows_path(saving)}}

        def first_pass():
            results["first"] = suite().run(kit_folder, answers=["no"], plan=slow_save)
        first = threading.Thread(target=first_pass)
        first.start()
        wait_for(saving)
        # Machine B's card carries another BIOS: had it locked a new
        # setup.ini, its query would rewrite the shared report.
        other_report = {"query": {"report": sign_on_report("SAMPLE-099 VWXYZ")}}
        second = other_machine.run(kit_folder, answers=["ok"], plan=other_report)
        first.join()
        self.assertIn(results["first"].runs[0]["save"]["rename"], REFUSED)
        self.assertEqual(second.exit_code, 4)
        self.assertEqual(second.runs, [])
        self.assertEqual(second.messages(), [(FOLDER_BUSY, "Warning", 0, 1)])
        self.assertEqual(results["first"].exit_code, 0)
        self.assertEqual([r["kind"] for r in results["first"].runs], ["query", "pre", "image", "post"])
        self.assertEqual(results["first"].runs[2]["argv"][1], "CARD_A.rom")
        # The guard's handle shares read and write, not delete.
        guard = [c for c in results["first"].named("CreateFileA") if c.text(0).endswith("\\setup.ini")][0]
        self.assertEqual((guard.number(1), guard.number(2)), (0xC0000000, 3))
        assert_unchanged_but_the_report(self, kit_folder, before)


class NoCommandBesideAnotherFlasher(unittest.TestCase):

    def start_another_flasher(self, marker):
        """Starts a flasher by hand from another folder, as a technician at a
        console would, running for 15 s; returns its process and record."""
        folder = suite().folder("console")
        flasher = os.path.join(folder, "nvflash.exe")
        shutil.copy(FLASHER, flasher)
        plan, record = os.path.join(folder, "plan.txt"), os.path.join(folder, "record.jsonl")
        with open(plan, "w") as out:
            out.write("image sleep=15000 started=%s\n" % windows_path(marker))
        env = dict(suite().env, FLASHER_PLAN=windows_path(plan), FLASHER_RECORD=windows_path(record))
        process = subprocess.Popen(["wine", flasher, "-v"], cwd=folder, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return process, record

    def test_a_flasher_started_during_a_command_keeps_the_next_ones_out(self):
        # Started during the query, it keeps out -r and all after it; during
        # -r, the image and -w. Nothing is written beside it, no restart.
        for kind, ran in (("query", ["query"]), ("pre", ["query", "pre"])):
            with self.subTest(kind):
                kit_folder = kit()
                before = snapshot(kit_folder)
                markers = suite().folder("marker")
                command_started = os.path.join(markers, "command")
                console_started = os.path.join(markers, "console")
                # The command ends only once the other flasher has started.
                plan = dict(FAST_QUERY)
                plan[kind] = dict(plan.get(kind, {}), started=windows_path(command_started),
                                  **{"await": windows_path(console_started)})
                results = {}

                def run():
                    results["pass"] = suite().run(kit_folder, answers=["ok"], plan=plan)
                updater = threading.Thread(target=run)
                updater.start()
                wait_for(command_started)
                console, record = self.start_another_flasher(console_started)
                try:
                    wait_for(console_started)
                    updater.join()
                finally:
                    suite().end_program("nvflash.exe")
                    console.wait(timeout=60)
                result = results["pass"]
                self.assertEqual(result.exit_code, 4)
                self.assertEqual([r["kind"] for r in result.runs], ran)
                self.assertEqual(result.messages(), [(FLASHER_BUSY, "Warning", 0, 1)])
                self.assertEqual(len(result.named("CreateProcessA")), len(ran))
                # The other flasher was running before the command it came
                # during had ended, and ran on past the pass's end.
                ended = (result.runs[-1]["end"] - 116444736000000000) / 10**7
                self.assertLess(os.path.getmtime(console_started), ended)
                self.assertEqual(read_records(record), [])  # ended by hand, it recorded nothing
                assert_unchanged_but_the_report(self, kit_folder, before)


class AKitFolderTheAnsiCallsCantSpell(unittest.TestCase):

    def test_no_flasher_runs_and_the_look_alike_folder_is_never_entered(self):
        # "kitＡ" (U+FF21) is "kitA" to the ANSI calls of code page 1252,
        # and kitA holds another kit. kitＡ's own image is made for another
        # card family. Started from kitＡ, or with its program in kitＡ and a
        # sound kit as the working directory, nothing may run.
        parent = suite().folder("lookalike")
        look_alike = kit()
        shutil.move(look_alike, os.path.join(parent, "kit\uff21"))
        look_alike = os.path.join(parent, "kit\uff21")
        with open(os.path.join(look_alike, "CARD_A.rom"), "wb") as out:
            out.write(rom_image(vendor=0x1234))
        sibling = suite().kit({"setup.ini": CATALOG, "CARD_A.rom": rom_image()}, path=os.path.join(parent, "kitA"))
        elsewhere = kit()
        folders = (look_alike, sibling, elsewhere)
        before = [snapshot(folder) for folder in folders]
        program = os.path.join(look_alike, "vbios-update.exe")
        for name, work in (("started in it", look_alike), ("its program in it", elsewhere)):
            with self.subTest(name):
                result = suite().run(work, answers=["ok"], plan=FAST_QUERY, program=program)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.runs, [])
                self.assertEqual(result.named("CreateProcessA"), [])
                self.assertEqual(result.messages(), [(MISMATCH, "Warning", 0, 1)])
                # Never made the working directory by its look-alike.
                self.assertNotIn(windows_path(sibling),
                                 [c.text(0) for c in result.named("SetCurrentDirectoryA")])
                for folder, earlier in zip(folders, before):
                    self.assertEqual(snapshot(folder), earlier)


class TheMachineGuardFailsClosed(unittest.TestCase):

    def test_a_symbolic_link_under_its_name_keeps_the_pass_out(self):
        # The link leads nowhere: making the mutex fails, and whoever made
        # the link can't be told from a pass.
        end = suite().hold("symlink", "\\BaseNamedObjects\\vbios-update.one-pass")
        try:
            kit_folder = kit()
            result = suite().run(kit_folder, answers=["ok"], plan=FAST_QUERY)
        finally:
            end()
        self.assertEqual(result.exit_code, 4)
        self.assertEqual(result.runs, [])
        self.assertEqual(result.messages(), [(MACHINE_BUSY, "Warning", 0, 1)])
        (mutex,) = result.named("CreateMutexA")
        self.assertEqual((mutex.text(2), mutex.retval), ("Global\\vbios-update.one-pass", 0))
        # Once the link is gone, a pass runs whole.
        again = suite().run(kit_folder, answers=["no"], plan=FAST_QUERY)
        self.assertEqual(again.exit_code, 0)
        self.assertEqual([r["kind"] for r in again.runs], ["query", "pre", "image", "post"])


if __name__ == "__main__":
    unittest.main()
