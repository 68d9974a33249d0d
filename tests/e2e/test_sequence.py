"""The whole update pass of the real program: order, messages, exit codes."""

import os
import unittest

from harness import map_drive, rom_image, sign_on_report, suite, unmap_drive, windows_path

MISMATCH = "Your graphic card of current system don't mach this VBIOS."
RESTART = "The BIOS will be available after reboot your computer, if you need to reboot?."
FAILED = "The VBIOS update failed. Please do not reboot your computer."


def damaged(image):
    return ("The VBIOS image %s is missing or damaged. Nothing was written to your graphic card. "
            "Please copy the update kit again and check it." % image)

TAIL = "SAMPLE-012 ABCDE"
CATALOG = "[CARD_A]\r\n%s\r\n" % TAIL
QUERY = "nvflash.exe -L1.log -v"
FLASH = ["nvflash.exe -r", "nvflash.exe CARD_A.rom -4 -5 -6 -A", "nvflash.exe -w"]


def matching_kit(path=None, **files):
    files = dict({"setup.ini": CATALOG, "CARD_A.rom": rom_image()}, **files)
    return suite().kit(files, path=path)


MATCH_PLAN = {"query": {"report": sign_on_report(TAIL)}}


class UpdatePass(unittest.TestCase):

    def assert_one_after_another(self, runs):
        for earlier, later in zip(runs, runs[1:]):
            self.assertIsNotNone(earlier["end"])
            self.assertLessEqual(earlier["end"], later["start"])

    def test_no_match_runs_the_query_then_shows_the_mismatch_message(self):
        kit = suite().kit({"setup.ini": "[CARD_A]\r\nANOTHER TAIL 123\r\n"})
        result = suite().run(kit, answers=["ok"], plan=MATCH_PLAN)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.command_lines(), [QUERY])
        self.assertEqual(result.messages(), [(MISMATCH, "Warning", 0, 1)])
        self.assertEqual(len(result.boxes), 1)
        # The flasher is started by its full path in the kit, with the exact line.
        (start,) = result.named("CreateProcessA")
        self.assertEqual(start.text(0), windows_path(kit) + "\\nvflash.exe")
        self.assertEqual(start.text(1), QUERY)
        self.assertEqual(result.runs[0]["cwd"], windows_path(kit))

    def test_a_match_runs_four_children_in_order_then_asks_about_the_restart(self):
        for answer, code in (("no", 7), ("yes", 6)):
            with self.subTest(answer=answer):
                kit = matching_kit()
                result = suite().run(kit, answers=[answer], plan=MATCH_PLAN)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.command_lines(), [QUERY] + FLASH)
                self.assertEqual([r["argv"][1] for r in result.runs[1:3]], ["-r", "CARD_A.rom"])
                self.assert_one_after_another(result.runs)
                self.assertEqual(result.messages(), [(RESTART, "Warning", 4, code)])

    def test_the_command_line_is_ignored(self):
        kit = matching_kit()
        plain = suite().run(kit, answers=["no"], plan=MATCH_PLAN)
        for args in (["-w", "other.rom"], ['"quoted arg"', "/?"]):
            with self.subTest(args=args):
                result = suite().run(kit, answers=["no"], plan=MATCH_PLAN, args=args)
                self.assertEqual(result.exit_code, plain.exit_code)
                self.assertEqual(result.command_lines(), plain.command_lines())
                self.assertEqual(result.messages(), plain.messages())

    @staticmethod
    def kit_of_length(length):
        """A matching kit, the program in it, whose Windows path has `length` characters."""
        base = suite().folder("long")
        # Z: plus the Unix path: pad the last folder to the length wanted.
        kit = os.path.join(base, "k" * (length - len(windows_path(base)) - 1))
        assert len(windows_path(kit)) == length
        return matching_kit(path=kit)

    def test_working_directories_of_127_200_and_247_characters(self):
        # 247 is the longest kit folder: its flasher's path then has 259 characters.
        for length in (127, 200, 247):
            with self.subTest(length=length):
                kit = self.kit_of_length(length)
                result = suite().run(kit, answers=["no"], plan=MATCH_PLAN)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.command_lines(), [QUERY] + FLASH)
                self.assertEqual({r["cwd"] for r in result.runs}, {windows_path(kit)})
                opened = [c.text(0) for c in result.named("CreateFileA")]
                self.assertIn(windows_path(kit) + "\\1.log", opened)
                names = result.named("GetPrivateProfileSectionNamesA")
                self.assertEqual([c.text(2) for c in names], [windows_path(kit) + "\\setup.ini"])

    def test_a_kit_folder_of_248_characters_finds_no_flasher(self):
        # The flasher's path would have 260 characters, past what the
        # platform's calls take: the technicians' guide names this limit.
        kit = self.kit_of_length(248)
        result = suite().run(kit, answers=["ok"], plan=MATCH_PLAN)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.runs, [])
        self.assertEqual(result.messages(), [(MISMATCH, "Warning", 0, 1)])


class FailedFlash(unittest.TestCase):
    """A failed image write is reported as such and never offers the restart."""

    def test_an_image_command_that_fails_is_reported(self):
        for action in ("exit=1", "crash"):
            with self.subTest(image=action):
                kit = matching_kit()
                plan = dict(MATCH_PLAN, image=action)
                result = suite().run(kit, answers=["ok"], plan=plan)
                self.assertEqual(result.exit_code, 2)
                # PostImage still runs: it puts the card's protection back.
                self.assertEqual(result.command_lines(), [QUERY] + FLASH)
                self.assertEqual(result.messages(), [(FAILED, "Warning", 0, 1)])

    def test_other_flash_commands_failing_go_unexamined(self):
        kit = matching_kit()
        plan = dict(MATCH_PLAN, pre="exit=3", post="crash")
        result = suite().run(kit, answers=["no"], plan=plan)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.messages(), [(RESTART, "Warning", 4, 7)])


class WhichFlasherRuns(unittest.TestCase):
    """The flasher is taken from the updater's folder, then the working directory, nowhere else."""

    def test_a_flasher_on_the_search_path_is_never_run(self):
        planted = suite().folder("planted")
        suite().kit(path=planted, program=False)
        windir = os.path.join(suite().prefix, "drive_c", "windows")
        planted_system = os.path.join(windir, "nvflash.exe")
        suite().kit(path=windir, program=False)
        try:
            kit = suite().kit({"setup.ini": CATALOG}, flasher=False)
            result = suite().run(kit, answers=["ok"], plan=MATCH_PLAN,
                                 extra_env={"WINEPATH": windows_path(planted)})
        finally:
            os.remove(planted_system)
        self.assertEqual(result.runs, [])
        self.assertEqual(result.named("CreateProcessA"), [])
        self.assertEqual(result.messages(), [(MISMATCH, "Warning", 0, 1)])

    def test_the_updaters_folder_comes_before_the_working_directory(self):
        # The program lies in a folder of its own, started in a kit that has
        # a flasher too. One the updater's folder holds runs; with none
        # there, the working directory's; one there that another program
        # has open for writing can't be held, and the working directory's
        # is not taken in its place: the platform's own search would start
        # the other. Nothing runs, and the pass ends as without a flasher.
        cases = [
            # name, the updater's folder's flasher, the flasher that runs (None: none runs)
            ("the updater's folder's", "there", "home"),
            ("none beside the updater", "missing", "work"),
            ("the updater's folder's held for writing", "held", None),
        ]
        for name, beside, runs in cases:
            with self.subTest(name):
                home = suite().kit()
                work = matching_kit()
                os.remove(os.path.join(work, "vbios-update.exe"))
                flasher = os.path.join(home, "nvflash.exe")
                if beside == "missing":
                    os.remove(flasher)
                end = suite().hold("write", windows_path(flasher)) if beside == "held" else (lambda: None)
                try:
                    result = suite().run(work, answers=["no" if runs else "ok"], plan=MATCH_PLAN,
                                         program=os.path.join(home, "vbios-update.exe"))
                finally:
                    end()
                self.assertEqual(result.exit_code, 0)
                if runs is None:
                    self.assertEqual(result.runs, [])
                    self.assertEqual(result.named("CreateProcessA"), [])
                    self.assertEqual(result.messages(), [(MISMATCH, "Warning", 0, 1)])
                    continue
                folder = {"home": home, "work": work}[runs]
                self.assertEqual({r["self"] for r in result.runs}, {windows_path(folder) + "\\nvflash.exe"})
                self.assertEqual(result.command_lines(), [QUERY] + FLASH)

    def test_the_flasher_found_cannot_go_away_mid_pass(self):
        # The kit's flasher tries to rename itself away at the end of -r, as
        # someone taking it away would: it is held, so that fails, and the
        # copy in the working directory never runs.
        home = suite().kit()
        work = matching_kit()
        os.remove(os.path.join(work, "vbios-update.exe"))
        plan = dict(MATCH_PLAN, pre="vanish")
        result = suite().run(work, answers=["no"], plan=plan,
                             program=os.path.join(home, "vbios-update.exe"))
        located = windows_path(home) + "\\nvflash.exe"
        self.assertIn(result.runs[1]["vanish"], (5, 32))
        self.assertEqual([c.text(0) for c in result.named("CreateProcessA")], [located] * 4)
        self.assertEqual([(r["kind"], r["self"]) for r in result.runs],
                         [(kind, located) for kind in ("query", "pre", "image", "post")])
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.messages(), [(RESTART, "Warning", 4, 7)])

    def test_a_program_at_a_drive_root_takes_the_flasher_beside_it(self):
        # Its folder is Q:\, an absolute path, though "Q:" alone would not be.
        root = suite().kit()
        work = matching_kit()
        os.remove(os.path.join(work, "vbios-update.exe"))
        map_drive("q", root)
        try:
            result = suite().run(work, answers=["no"], plan=MATCH_PLAN, program="Q:\\vbios-update.exe")
        finally:
            unmap_drive("q")
        self.assertEqual(result.command_lines(), [QUERY] + FLASH)
        self.assertEqual({r["self"] for r in result.runs}, {"Q:\\nvflash.exe"})

    def test_a_program_on_a_share_never_runs_a_third_folders_flasher(self):
        # Under Wine a program started from \\srv\share\kit reads its own path
        # as UNC\srv\share\kit\..., without the leading backslashes: taken as
        # a folder it lies under the working directory, where a third flasher
        # waits here. Windows gives \\srv\share\kit, and the kit's flasher runs.
        share = suite().folder("share")
        suite().kit(path=os.path.join(share, "kit"))
        work = matching_kit()
        os.remove(os.path.join(work, "vbios-update.exe"))
        third = suite().kit(path=os.path.join(work, "UNC", "srv", "share", "kit"), program=False)
        link = os.path.join(suite().prefix, "dosdevices", "unc", "srv", "share")
        os.makedirs(os.path.dirname(link), exist_ok=True)
        os.symlink(share, link)
        try:
            result = suite().run(work, answers=["no"], plan=MATCH_PLAN,
                                 program="\\\\srv\\share\\kit\\vbios-update.exe")
        finally:
            os.remove(link)
        self.assertEqual(result.command_lines(), [QUERY] + FLASH)
        flashers = {r["self"] for r in result.runs}
        self.assertNotIn(windows_path(third) + "\\nvflash.exe", flashers)
        # One flasher for the pass: the kit's on the share, or the working directory's.
        self.assertEqual(len(flashers), 1)
        self.assertIn(flashers.pop(), {"\\\\srv\\share\\kit\\nvflash.exe",
                                       "UNC\\srv\\share\\kit\\nvflash.exe",
                                       windows_path(work) + "\\nvflash.exe"})


class ImageName(unittest.TestCase):

    def test_image_names_reach_the_flasher_as_one_argument(self):
        section = "my card"
        kit = suite().kit({"setup.ini": "[%s]\r\n%s\r\n" % (section, TAIL), section + ".rom": rom_image()})
        result = suite().run(kit, answers=["no"], plan=MATCH_PLAN)
        self.assertEqual(result.command_lines()[2], 'nvflash.exe "my card.rom" -4 -5 -6 -A')
        self.assertEqual(result.runs[2]["argv"], ["nvflash.exe", "my card.rom", "-4", "-5", "-6", "-A"])

    def test_a_name_no_windows_file_can_have_is_never_handed_over(self):
        # A double quote is no character of a Windows file name, and a
        # backslash makes the rest a folder: the image is found missing.
        for section in ('say "hi"', 'back\\" slash'):
            with self.subTest(section):
                kit = suite().kit({"setup.ini": "[%s]\r\n%s\r\n" % (section, TAIL)})
                result = suite().run(kit, answers=["ok"], plan=MATCH_PLAN)
                self.assertEqual(result.exit_code, 3)
                self.assertEqual(result.command_lines(), [QUERY])
                self.assertEqual(result.messages(), [(damaged(section + ".rom"), "Warning", 0, 1)])


if __name__ == "__main__":
    unittest.main()
