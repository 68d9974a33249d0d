"""What a staged pass takes from outside its kit, and what it gives back:
its flasher gets a PATH of the system's folders and a TEMP in the staged
folder, never the user's; the staged folder lies in the system's own
program-data folder, whatever the variables say; the report and whatever
else the flasher saved go back into the kit folder the pass started in,
by its handle, whole, over planted names, a read-only 1.log and a link
at 1.log, or not at all, nothing left beside it."""

import os
import shutil
import subprocess
import threading
import unittest

from harness import PLANTED, PROGRAM, RESTART, sign_on_report, snapshot, suite, wait_for, windows_path
from test_sealed_kit import SEALED, TAIL, manifest, sealed_kit, sign, write
from test_staged_kit import KINDS, program_data, staged_folders

QUERY = {"query": {"report": sign_on_report(TAIL)}}
SYSTEM_PATH = r"C:\windows\system32;C:\windows"
NOT_STAGED = ("The update kit could not be copied to a folder that only administrators can change: %s. Nothing "
              "was written to your graphic card. Please start the update as an administrator, with free space on "
              "the system drive.")
BUILDS = ((SEALED, "sealed"), (PROGRAM, "unsealed"))


def plant(folder, name):
    """The planted stand-in DLL, which records each process that loads it."""
    shutil.copy(os.path.join(PLANTED, "setupapi.dll"), os.path.join(folder, name))


def report_of(folder):
    with open(os.path.join(folder, "1.log"), "rb") as report:
        return report.read()


def relink(link, target):
    """Points the link `link` at `target`, as a user re-points a junction."""
    spare = link + ".new"
    os.symlink(target, spare)
    os.replace(spare, link)


def relink_during(kind, link, target):
    """A plan step that holds the flasher's `kind` run until `link` points
    at `target`, and the thread that re-points it; join it after the run."""
    started = os.path.join(suite().folder("marker"), kind + "-started")
    gate = started + ".go"

    def swap():
        wait_for(started)
        relink(link, target)
        open(gate, "w").close()

    swapper = threading.Thread(target=swap)
    swapper.start()
    return {"started": windows_path(started), "await": windows_path(gate)}, swapper


class AStagedPassesReach(unittest.TestCase):

    def assert_flashed_in_stage(self, result):
        """Four runs in a staged folder of the system's program-data folder,
        each with the confined environment; the folder gone afterwards."""
        self.assertEqual(result.exit_code, 0, result.messages())
        self.assertEqual(result.messages(), [(RESTART, "Warning", 4, 7)])
        self.assertEqual([r["kind"] for r in result.runs], list(KINDS))
        (folder,) = {r["cwd"] for r in result.runs}
        self.assertRegex(folder, r"^C:\\ProgramData\\vbios-update\.[0-9a-f]+\.[0-9a-f]+\.[0-9a-f]+$")
        for run in result.runs:
            self.assertEqual(run["env"], {"PATH": SYSTEM_PATH, "TEMP": folder + "\\vbios-update.temp",
                                          "TMP": folder + "\\vbios-update.temp"})
        self.assertEqual(staged_folders(), [])
        return folder

    def test_a_library_in_the_users_path_or_temp_never_loads(self):
        # The user's PATH (HKCU\Environment, or WINEPATH, which Wine adds)
        # and the user's TEMP: on Windows an elevated program has both.
        user = suite().folder("user")
        plant(user, "helper2.dll")
        plant(user, "helper3.dll")
        by_name = {kind: {"load": "helper2.dll"} for kind in KINDS}
        from_temp = {kind: {"loadtemp": "helper3.dll"} for kind in KINDS}
        ways = {
            "HKCU PATH": dict(plan=by_name, registry=True),
            "WINEPATH": dict(plan=by_name, extra_env={"WINEPATH": windows_path(user)}),
            "TEMP": dict(plan=from_temp, through_cmd=["set TEMP=%s" % windows_path(user),
                                                      "set TMP=%s" % windows_path(user)]),
        }
        for program, build in BUILDS:
            for way, how in ways.items():
                with self.subTest(build=build, way=way):
                    folder = sealed_kit(program=program, signed=program == SEALED)
                    record = os.path.join(suite().folder("helper"), "loaded.txt")
                    plan = {kind: dict(action) for kind, action in how["plan"].items()}
                    plan["query"].update(QUERY["query"])
                    env = dict(how.get("extra_env", {}), PLANTED_DLL_RECORD=windows_path(record))
                    if how.get("registry"):
                        self.assertEqual(suite().wine(["reg", "add", r"HKCU\Environment", "/v", "PATH", "/t",
                                                       "REG_EXPAND_SZ", "/d", windows_path(user), "/f"]), 0)
                    try:
                        result = suite().run(folder, answers=["no"], plan=plan, extra_env=env,
                                             through_cmd=how.get("through_cmd", ()))
                    finally:
                        if how.get("registry"):
                            suite().wine(["reg", "delete", r"HKCU\Environment", "/v", "PATH", "/f"])
                    self.assert_flashed_in_stage(result)
                    self.assertEqual({(r["loaded"], r["loaded_temp"]) for r in result.runs}, {(None, None)})
                    self.assertFalse(os.path.exists(record))

        # A kit without a list runs its flasher in the kit folder with the
        # updater's environment: the user's PATH reaches it, as it reaches
        # everything in a folder that anybody may write.
        folder = suite().kit({"setup.ini": "[CARD_A]\r\n%s\r\n" % TAIL})
        result = suite().run(folder, plan={"query": dict(QUERY["query"], load="helper2.dll")},
                             extra_env={"WINEPATH": windows_path(user)})
        self.assertEqual(result.runs[0]["loaded"], windows_path(user) + "\\helper2.dll")

    def test_the_stage_lies_in_the_systems_program_data_folder_whatever_the_variables_say(self):
        # ProgramData and ALLUSERSPROFILE set by the updater's parent name a
        # link of the user's, re-pointed during the query.
        for program, build in BUILDS:
            with self.subTest(build=build):
                folder = sealed_kit(program=program, signed=program == SEALED)
                own = suite().folder("own")
                first, second = os.path.join(own, "first"), os.path.join(own, "second")
                os.makedirs(first)
                os.makedirs(second)
                write(second, "keep.txt", b"the user's")
                link = os.path.join(own, "ProgramData")
                os.symlink(first, link)
                held, swapper = relink_during("query", link, second)
                plan = {"query": dict(QUERY["query"], **held)}
                result = suite().run(folder, answers=["no"], plan=plan, through_cmd=[
                    "set ProgramData=%s" % windows_path(link), "set ALLUSERSPROFILE=%s" % windows_path(link)])
                swapper.join()
                self.assert_flashed_in_stage(result)
                self.assertEqual(os.listdir(first), [])
                self.assertEqual(os.listdir(second), ["keep.txt"])

    def test_a_kit_reached_through_a_link_repointed_during_the_image_write_gets_its_report(self):
        for program, build in BUILDS:
            with self.subTest(build=build):
                real = sealed_kit(program=program, signed=program == SEALED)
                other = suite().folder("other")
                link = os.path.join(suite().folder("profile"), "kit")
                os.symlink(real, link)
                held, swapper = relink_during("image", link, other)
                plan = dict(QUERY, image=dict(held, leave="saved.txt"))
                result = suite().run(real, answers=["no"], plan=plan, through_cmd=["cd /d " + windows_path(link)],
                                     program=windows_path(link) + "\\vbios-update.exe")
                swapper.join()
                self.assert_flashed_in_stage(result)
                self.assertEqual(os.listdir(other), [])
                self.assertEqual(report_of(real), sign_on_report(TAIL))
                with open(os.path.join(real, "saved.txt"), "rb") as saved:
                    self.assertEqual(saved.read(), b"saved.txt")

    def test_the_report_comes_back_over_planted_names_an_old_report_and_a_link_or_leaves_the_kit_as_it_was(self):
        # Anyone who can write the kit folder can plant the names the report
        # comes back by, or a link at 1.log to a file of theirs elsewhere; a
        # kit copied from a disc has a read-only 1.log. Another program may
        # hold 1.log open, without delete sharing: then the report can't
        # replace it, and the kit keeps what it had, nothing left beside.
        outside = os.path.join(suite().folder("outside"), "notes.txt")
        write(os.path.dirname(outside), "notes.txt", b"the user's notes\r\n")

        def read_only(folder):
            write(folder, "1.log", b"another machine's report\r\n")
            os.chmod(os.path.join(folder, "1.log"), 0o444)

        def link(folder):
            os.symlink(outside, os.path.join(folder, "1.log"))

        def held(folder):
            write(folder, "1.log", b"another machine's report\r\n")
            return suite().hold("write", windows_path(folder) + "\\1.log")

        for program, build, old, back in ((SEALED, "sealed", read_only, True), (PROGRAM, "unsealed", link, True),
                                          (SEALED, "sealed", held, False)):
            with self.subTest(build=build, old=old.__name__):
                folder = sealed_kit(program=program, signed=program == SEALED)
                end = old(folder)
                before = snapshot(folder)
                plan = {"query": dict(QUERY["query"], plantbeside=windows_path(folder))}
                try:
                    result = suite().run(folder, answers=["no"], plan=plan)
                finally:
                    if end:
                        end()
                staged = self.assert_flashed_in_stage(result)
                planted = sorted(n for n in os.listdir(folder) if n.endswith(".new"))
                leaf = staged.rsplit("\\", 1)[1]
                self.assertEqual(planted, ["1.log.%s.%d.new" % (leaf, n) for n in range(3)])
                for name in planted:
                    with open(os.path.join(folder, name), "rb") as data:
                        self.assertEqual(data.read(), b"planted")
                after = snapshot(folder)
                self.assertEqual(set(after) - set(planted), set(before))
                kept = [n for n in before if n != "1.log" or not back]
                self.assertEqual({n: after[n] for n in kept}, {n: before[n] for n in kept})
                with open(outside, "rb") as notes:
                    self.assertEqual(notes.read(), b"the user's notes\r\n")
                if back:
                    self.assertFalse(os.path.islink(os.path.join(folder, "1.log")))
                    self.assertEqual(report_of(folder), sign_on_report(TAIL))

    def test_what_the_flasher_saves_comes_back_as_it_would_have_stood_in_the_kit_folder(self):
        # Files and folders, never over a file of the kit; a read-only one
        # too, which the staged folder's removal makes writable to delete.
        folder = sealed_kit()
        write(folder, "notes.txt", b"the technician's")
        plan = {"query": dict(QUERY["query"], leave=r"saved.txt,notes.txt,logs\run.txt,logs\deep\card.txt",
                              readonly=r"logs\deep\er\fixed.txt"),
                "post": {"leave": "after.txt"}}
        before = snapshot(folder)
        result = suite().run(folder, answers=["no"], plan=plan)
        self.assert_flashed_in_stage(result)
        after = snapshot(folder)
        self.assertEqual({n: after[n] for n in before if n != "1.log"}, {n: before[n] for n in before if n != "1.log"})
        for name, data in (("saved.txt", b"saved.txt"), ("after.txt", b"after.txt"),
                           (os.path.join("logs", "run.txt"), b"logs\\run.txt"),
                           (os.path.join("logs", "deep", "card.txt"), b"logs\\deep\\card.txt"),
                           (os.path.join("logs", "deep", "er", "fixed.txt"), b"logs\\deep\\er\\fixed.txt")):
            with open(os.path.join(folder, name), "rb") as saved:
                self.assertEqual(saved.read(), data)
        self.assertFalse(os.path.exists(os.path.join(folder, "vbios-update.temp")))

    def test_a_link_the_flasher_leaves_is_never_followed_and_never_comes_back(self):
        # Links made in the staged folder while the query runs, beside
        # files, a read-only file and folders three deep: a link to a
        # folder that holds a file, and a link to a file, both outside.
        folder = sealed_kit()
        outside = suite().folder("outside")
        os.makedirs(os.path.join(outside, "folder"))
        write(os.path.join(outside, "folder"), "kept.txt", b"the user's own")
        write(outside, "file.txt", b"the user's file")
        before = snapshot(outside)
        modes = {name: os.stat(os.path.join(outside, name)).st_mode for name in ("folder", "file.txt")}
        started = os.path.join(suite().folder("marker"), "query-started")
        gate = started + ".go"
        earlier = staged_folders()
        stages = []

        def link_in_stage():
            wait_for(started)
            try:
                stages.extend(sorted(set(staged_folders()) - set(earlier)))
                for stage in stages:
                    os.symlink(os.path.join(outside, "folder"), os.path.join(stage, "to-folder"))
                    os.symlink(os.path.join(outside, "file.txt"), os.path.join(stage, "to-file.txt"))
            finally:
                open(gate, "w").close()

        linker = threading.Thread(target=link_in_stage)
        linker.start()
        plan = {"query": dict(QUERY["query"], started=windows_path(started), leave=r"saved.txt,a\b\c\x.bin",
                              readonly="read-only.bin", **{"await": windows_path(gate)})}
        try:
            result = suite().run(folder, answers=["no"], plan=plan)
        finally:
            linker.join()
        self.assertEqual(result.exit_code, 0, result.messages())
        self.assertEqual(result.messages(), [(RESTART, "Warning", 4, 7)])
        self.assertEqual([r["kind"] for r in result.runs], list(KINDS))
        (stage,) = stages
        self.assertEqual({r["cwd"] for r in result.runs}, {"C:\\ProgramData\\" + os.path.basename(stage)})
        # What the links lead to is as it was: nothing deleted, moved or
        # made writable there.
        self.assertEqual(snapshot(outside), before)
        self.assertEqual({name: os.stat(os.path.join(outside, name)).st_mode for name in modes}, modes)
        # What the flasher saved came back; neither link did, nor what the
        # link to a file leads to (Wine lists that link as the file).
        for name, data in (("saved.txt", b"saved.txt"), ("read-only.bin", b"read-only.bin"),
                           (os.path.join("a", "b", "c", "x.bin"), b"a\\b\\c\\x.bin")):
            with open(os.path.join(folder, name), "rb") as saved:
                self.assertEqual(saved.read(), data)
        self.assertFalse(os.path.lexists(os.path.join(folder, "to-folder")))
        self.assertFalse(os.path.lexists(os.path.join(folder, "to-file.txt")))
        # Everything else in the staged folder is gone. On Windows each link
        # goes too, as itself, and the staged folder with them. Wine can't
        # show that: it opens what a link leads to whatever the flags say
        # (measured: RemoveDirectoryW on a link to an empty folder removes
        # that folder, DeleteFileW on a link to a file deletes that file),
        # so the links are left, and the folder that holds them.
        try:
            self.assertEqual(sorted(os.listdir(stage)), ["to-file.txt", "to-folder"])
            self.assertTrue(all(os.path.islink(os.path.join(stage, n)) for n in os.listdir(stage)))
        finally:
            shutil.rmtree(stage)

    def test_a_stage_without_room_for_a_whole_report_is_a_kit_that_could_not_be_staged(self):
        # The system's program-data folder on a small drive: room for the
        # flasher and the catalogue, not for a report; then room for one,
        # until the flasher fills the drive during the query.
        if os.geteuid() != 0:
            self.skipTest("mounting a small drive needs root")
        no_room = NOT_STAGED % "there is no room there for the flasher's report"
        cases = [
            ("no room before the query", "1m", QUERY, 0),
            ("a drive filled during the query", "4m", {"query": dict(QUERY["query"], fill="fill.bin")}, 1),
        ]
        for what, size, plan, runs in cases:
            with self.subTest(what):
                folder = sealed_kit()
                write(folder, "1.log", b"the kit's own report\r\n")
                subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", program_data()], check=True)
                try:
                    result = suite().run(folder, answers=["ok"], plan=plan)
                    left = os.listdir(program_data())
                finally:
                    if subprocess.run(["umount", program_data()]).returncode != 0:
                        subprocess.run(["umount", "-l", program_data()], check=True)
                self.assertEqual(result.exit_code, 6)
                self.assertEqual([m[0] for m in result.messages()], [no_room])
                self.assertEqual(len(result.runs), runs)
                self.assertEqual(report_of(folder), b"the kit's own report\r\n")
                self.assertEqual(left, [])

    def test_a_list_that_names_one_file_by_its_long_and_its_short_name_is_a_fault_of_the_list(self):
        folder = sealed_kit()
        plant(folder, "companion-library.dll")
        lines = manifest(folder, ["nvflash.exe", "setup.ini", "CARD_A.rom", "companion-library.dll"])
        # COMP~YS2.DLL is Wine's short name of companion-library.dll.
        short = manifest(folder, ["companion-library.dll"]).replace(b"companion-library.dll", b"COMP~YS2.DLL")
        write(folder, "kit.sha256", lines + short)
        sign(folder)
        result = suite().run(folder, answers=["ok"], plan=QUERY)
        self.assertEqual(result.exit_code, 5)
        self.assertEqual([m[0] for m in result.messages()], [
            "The update kit is not the one its maker sealed: COMP~YS2.DLL is a file its seal lists under another "
            "name as well. Nothing was written to your graphic card. Please copy the update kit again from its "
            "source."])
        self.assertEqual(result.runs, [])
        self.assertEqual(staged_folders(), [])


if __name__ == "__main__":
    unittest.main()
