"""The Windows kit: no DLL planted in the kit folder is loaded, the updater
still runs with its manifest, and the kit checker reports a kit's mistakes
as the updater would meet them."""

import hashlib
import os
import shutil
import subprocess
import unittest

from harness import (FLASHER, PLANTED, check_kit, loaded_dlls, process_lines, rom_image, sign_on_report,
                     suite, windows_path)

TAIL = "SAMPLE-012 ABCDE"
OTHER = "SAMPLE-012 FGHIJ"
RESTART = "The BIOS will be available after reboot your computer, if you need to reboot?."
MISMATCH = "Your graphic card of current system don't mach this VBIOS."
USAGE_END = "Exit code: 0 no problem found, 1 problems found, 2 nothing could be checked."
UTF8 = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}


def ini(*sections):
    """A catalogue of (name, lines) sections with CR LF line ends."""
    return "".join("[%s]\r\n%s" % (name, "".join(line + "\r\n" for line in lines))
                   for name, lines in sections)


def snapshot(folder):
    """Every file of `folder` with its size, time and contents' digest."""
    state = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        with open(path, "rb") as data:
            state[name] = (os.stat(path).st_mtime_ns, hashlib.sha256(data.read()).hexdigest())
    return state


def problems(output):
    return [line[len("Problem: "):] for line in output.splitlines() if line.startswith("Problem: ")]


class Manifest(unittest.TestCase):

    def test_wine_reads_the_manifest_and_the_updater_still_runs(self):
        kit = suite().kit({"setup.ini": ini(("CARD_A", [TAIL])), "CARD_A.rom": rom_image()})
        result = suite().run(kit, answers=["no"], plan={"query": {"report": sign_on_report(TAIL)}},
                             extra_env={"WINEDEBUG": "+actctx,+loaddll,+pid"})
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(len(result.command_lines()), 4)
        self.assertEqual(len(result.boxes), 1)  # the restart question
        lines = process_lines(result.trace, "vbios-update.exe")
        for expected in ('Got description L"Video BIOS updater"', 'got L"dpiAware" L"true/pm"',
                         'got L"dpiAwareness" L"PerMonitorV2, PerMonitor"'):
            self.assertTrue(any(expected in line for line in lines), expected)
        self.assertFalse([line for line in lines if ":err:actctx:" in line])
        # The message box drew on the common controls of version 6.
        comctl = [path for path, _ in loaded_dlls(result.trace, "vbios-update.exe")
                  if path.lower().endswith("\\comctl32.dll")]
        self.assertEqual(len(comctl), 1)
        self.assertIn("\\winsxs\\amd64_microsoft.windows.common-controls_", comctl[0].lower())


class PlantedDll(unittest.TestCase):
    """The updater runs elevated from a folder others may write: a DLL there
    with a system DLL's name must never be loaded in its place."""

    def test_a_planted_setupapi_dll_is_not_loaded(self):
        kit = suite().kit({"setup.ini": ini(("CARD_A", [TAIL])), "CARD_A.rom": rom_image()})
        for name in ("setupapi.dll", "planted-probe.exe"):
            shutil.copy(os.path.join(PLANTED, name), kit)
        planted = (windows_path(kit) + "\\setupapi.dll").lower()
        record = os.path.join(suite().folder("planted"), "loaded.txt")
        # Wine would take its own setupapi.dll even where the search finds
        # another; "native first" makes it take the one found, as Windows does.
        env = {"WINEDLLOVERRIDES": suite().env["WINEDLLOVERRIDES"] + ";setupapi=n,b",
               "PLANTED_DLL_RECORD": windows_path(record)}

        # The control: a program that imports SetupAPI takes the planted DLL.
        control = suite().run(kit, program=os.path.join(kit, "planted-probe.exe"), display=False,
                              extra_env=env)
        self.assertEqual(control.exit_code, 1)
        with open(record) as data:
            self.assertEqual(data.read().lower().split(), [planted])
        self.assertIn((planted, "native"),
                      [(path.lower(), kind) for path, kind in loaded_dlls(control.trace, "planted-probe.exe")])
        os.remove(record)

        result = suite().run(kit, answers=["no"], plan={"query": {"report": sign_on_report(TAIL)}},
                             extra_env=env)
        self.assertFalse(os.path.exists(record))
        setupapi = [(path.lower(), kind) for path, kind in loaded_dlls(result.trace, "vbios-update.exe")
                    if path.lower().endswith("\\setupapi.dll")]
        self.assertEqual(setupapi, [("c:\\windows\\system32\\setupapi.dll", "builtin")])
        # The scan ran on the system's SetupAPI, and the whole pass after it,
        # manifest and all: the image was written and the restart offered.
        self.assertEqual(len(result.named("SetupDiGetClassDevsA")), 1)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.command_lines()[2], "nvflash.exe CARD_A.rom -4 -5 -6 -A")
        self.assertEqual(result.messages(), [(RESTART, "Warning", 4, 7)])


class KitChecker(unittest.TestCase):
    """vbios-kit-check.exe on real kit folders under Wine."""

    def test_a_clean_kit_and_its_report(self):
        kit = suite().kit({"setup.ini": ini(("CARD_A", [TAIL, OTHER])), "CARD_A.rom": rom_image(),
                           "1.log": sign_on_report(TAIL)})
        before = snapshot(kit)
        expected = [
            "Kit folder: " + windows_path(kit),
            "setup.ini: 1 section, 2 lines",
            "CARD_A.rom: 1 image, 2 KiB",
            "Seal: none (no kit.sha256)",
            'Sign-on tail the updater would read from the report: "%s"' % TAIL,
            'Image the updater would flash: "CARD_A.rom" (section "CARD_A")',
            "Result: no problems found",
        ]
        # Given the folder and the report in full, or run in the kit folder.
        for args, cwd in (([windows_path(kit), "--report", windows_path(kit) + "\\1.log"], None),
                          (["--report", "1.log"], kit)):
            with self.subTest(args=args):
                code, output = check_kit(args, cwd=cwd)
                self.assertEqual(code, 0, output)
                lines = output.splitlines()
                self.assertTrue(lines[0].startswith("vbios-kit-check "))
                self.assertEqual(lines[1:], expected)
        self.assertEqual(snapshot(kit), before)  # nothing written, nothing run

    def test_a_kit_with_its_mistakes(self):
        # The platform finds sections with letter case aside: for "card_a"
        # it hands out the lines of "CARD_A".
        catalogue = ini(("CARD_A", [TAIL, "SAMPLE-012 ABCD"]),
                        ("card_a", ["SAMPLE-099 XXXXX"]),
                        ("CARD_B", [TAIL]),
                        ("NUL", [OTHER]),
                        ("BIG", ["SAMPLE-012 T%04d" % i for i in range(16)]),
                        ("EMPTY", []))
        files = {"setup.ini": catalogue, "1.log": sign_on_report(TAIL)}
        files.update({name + ".rom": rom_image() for name in ("CARD_A", "BIG", "EMPTY")})
        kit = suite().kit(files, flasher=False)
        code, output = check_kit([windows_path(kit), "--report", windows_path(kit) + "\\1.log"])
        self.assertEqual(code, 1, output)
        self.assertEqual(problems(output), [
            "nvflash.exe is missing: the updater can neither read the card's BIOS nor write an image",
            'section "CARD_A": line "SAMPLE-012 ABCD" has 15 characters, not 16: it never equals a sign-on tail',
            'section "card_a" has the name of an earlier one, "CARD_A" (letter case aside): '
            "the updater reads only the earlier one's lines",
            'section "CARD_B": its image "CARD_B.rom" is missing',
            'section "NUL": no image file can be named after it: "NUL.rom" names a device on Windows, not a file',
            # 15 lines of 17 bytes fit; the 16th does not.
            'section "BIG": lines past the 260 bytes the updater reads: "SAMPLE-012 T0015"',
            'section "EMPTY" has no lines: its image is never chosen',
            'tail "%s" stands in sections "CARD_A", "card_a", "CARD_B": only the last, "CARD_B", is ever chosen for it'
            % TAIL,
        ])
        self.assertIn('Image the updater would flash: "CARD_B.rom" (section "CARD_B")', output.splitlines())
        self.assertEqual(output.splitlines()[-1], "Result: 8 problems found")

        # The updater, given the same kit and a query that writes the same
        # report, chooses that very image, finds it missing as the checker
        # did, and flashes nothing.
        shutil.copy(FLASHER, os.path.join(kit, "nvflash.exe"))
        result = suite().run(kit, answers=["ok"], plan={"query": {"report": sign_on_report(TAIL)}})
        self.assertEqual(result.exit_code, 3)
        self.assertEqual(result.command_lines(), ["nvflash.exe -L1.log -v"])
        self.assertEqual([m[0] for m in result.messages()], [
            "The VBIOS image CARD_B.rom is missing or damaged. Nothing was written to your graphic card. "
            "Please copy the update kit again and check it."])

    def test_names_the_flasher_would_read_elsewhere_or_as_an_option(self):
        sections = [("\\sub\\CARD_A", [TAIL]), ("/sub/CARD_B", [OTHER]), ("C:CARD_C", ["SAMPLE-012 KLMNO"]),
                    ("-L1", ["SAMPLE-012 PQRST"])]
        kit = suite().kit({"setup.ini": ini(*sections), "-L1.rom": rom_image()})
        os.mkdir(os.path.join(kit, "sub"))
        for name in ("CARD_A.rom", "CARD_B.rom"):
            with open(os.path.join(kit, "sub", name), "wb") as out:
                out.write(rom_image())
        code, output = check_kit([windows_path(kit)])
        self.assertEqual(code, 1, output)
        refused = 'no image file can be named after it: it holds the character "%s", which Windows does not allow ' \
                  "in file names"
        self.assertEqual(problems(output), [
            'section "\\\\sub\\\\CARD_A": ' + refused % "\\\\",
            'section "/sub/CARD_B": ' + refused % "/",
            'section "C:CARD_C": ' + refused % ":",
            'section "-L1": no image file can be named after it: it begins with "-": the flasher would read '
            '"-L1.rom" as an option, not as a file',
        ])

    def test_images_read_as_pci_expansion_roms(self):
        sound = rom_image()
        damaged = bytearray(sound)
        damaged[100] ^= 0x40
        sections = {
            # A PC-compatible image and an EFI one, 64 KiB in all.
            "CARD_A": rom_image(64, last=False) + rom_image(64, code_type=3),
            # A header of the file's own before the image, bytes after it.
            "CARD_B": b"HEADER" * 100 + bytes(424) + sound + b"trailing bytes",
            "CARD_C": bytes(damaged),
            "CARD_D": rom_image(last=False) + rom_image(8, code_type=3)[:1000],
            "CARD_E": rom_image(vendor=0xFFFF),
            "CARD_F": b"image",
            "CARD_G": b"",
        }
        tails = ["SAMPLE-012 R%04d" % i for i in range(len(sections))]
        files = {name + ".rom": data for name, data in sections.items()}
        files["setup.ini"] = ini(*[(name, [tail]) for name, tail in zip(sections, tails)])
        kit = suite().kit(files)
        before = snapshot(kit)
        code, output = check_kit([windows_path(kit)])
        self.assertEqual(code, 1, output)
        lines = output.splitlines()
        # Only the sound images are told as such.
        self.assertEqual([line for line in lines[2:] if not line.startswith(("Problem: ", "Result: "))],
                         ["setup.ini: 7 sections, 7 lines", "CARD_A.rom: 2 images, 64 KiB",
                          "CARD_B.rom: 1 image, 2 KiB, after a header of 1024 bytes", "Seal: none (no kit.sha256)"])
        self.assertEqual(problems(output), [
            'section "CARD_C": its image "CARD_C.rom" is damaged: the first 2048 bytes of image 1 (at offset 0x0), '
            "its initialization size, add up to 64 modulo 256, not 0",
            'section "CARD_D": its image "CARD_D.rom" is cut short: the file ends at offset 0xBE8, inside image 2 '
            "(at offset 0x800), which should end at offset 0x1800",
            'section "CARD_E": its image "CARD_E.rom" is not for this card family: its vendor ID is FFFF, not 10DE',
            'section "CARD_F": its image "CARD_F.rom" holds no ROM image: there is no 55 AA at its start, nor at '
            "a 512-byte boundary of its first 64 KiB with a valid PCI data structure after it",
            'section "CARD_G": its image "CARD_G.rom" holds no ROM image: the file is empty',
        ])
        self.assertEqual(lines[-1], "Result: 5 problems found")
        self.assertEqual(snapshot(kit), before)  # read only: nothing written

    def test_section_names_past_the_updaters_reach(self):
        # 16 names of 15 characters fill 256 of the 260 bytes; the 17th does not fit.
        names = ["Board-number-%02d" % i for i in range(16)] + ["SeventeenthName"]
        sections = [(name, ["SAMPLE-012 N%04d" % i]) for i, name in enumerate(names)]
        files = {name + ".rom": rom_image() for name in names}
        files["setup.ini"] = ini(*sections)
        files["1.log"] = sign_on_report("SAMPLE-012 N0016")
        kit = suite().kit(files)
        code, output = check_kit([windows_path(kit), "--report", windows_path(kit) + "\\1.log"])
        self.assertEqual(code, 1, output)
        self.assertEqual(problems(output), [
            'section names past the 260 bytes the updater reads: "SeventeenthName"',
            'no section of setup.ini lists the tail "SAMPLE-012 N0016": the updater would show the mismatch message',
        ])
        result = suite().run(kit, answers=["ok"])
        self.assertEqual(result.messages(), [(MISMATCH, "Warning", 0, 1)])

    def test_lists_that_fill_the_260_bytes_with_their_closing_nul(self):
        # 14 names of 16 characters and one of 20, and in that last section
        # 13 lines of 16, one of 20 and the tail: each list's strings and
        # NULs take 259 bytes, which the platform counts as 258, as it
        # counts a list it cut. Both are whole: nothing lies past them.
        last = "CARD_" + "L" * 15
        sections = [("Board-number-1%02d" % i, ["SAMPLE-012 N%04d" % i]) for i in range(14)]
        sections.append((last, ["SAMPLE-012 L%04d" % i for i in range(13)] + ["Q" * 20, TAIL]))
        files = {name + ".rom": rom_image() for name, _ in sections}
        files["setup.ini"] = ini(*sections)
        files["1.log"] = sign_on_report(TAIL)
        kit = suite().kit(files)
        code, output = check_kit([windows_path(kit), "--report", windows_path(kit) + "\\1.log"])
        self.assertEqual(code, 1, output)
        self.assertEqual(problems(output), [
            'section "%s": line "%s" has 20 characters, not 16: it never equals a sign-on tail' % (last, "Q" * 20),
        ])
        self.assertIn('Image the updater would flash: "%s.rom" (section "%s")' % (last, last), output.splitlines())

    def test_section_names_that_differ_in_the_case_of_a_latin_1_letter(self):
        # Code page 1252. Wine's profile calls find sections with only ASCII
        # letters' case aside: these are two sections, each with its own
        # tail. Their images are one file, as on Windows.
        kit = suite().kit({"setup.ini": ini(("CARTE_É", [TAIL]), ("CARTE_é", [OTHER])),
                           "CARTE_É.rom": rom_image()})
        code, output = check_kit([windows_path(kit)])
        self.assertEqual(code, 1, output)
        self.assertIn("setup.ini: 2 sections, 2 lines", output.splitlines())
        self.assertEqual(problems(output), [
            'section "CARTE_\\xE9": its image "CARTE_\\xE9.rom" is the same file as "CARTE_\\xC9.rom", the image of '
            'section "CARTE_\\xC9" (Windows sets letter case aside in file names): one of the two cards would get '
            "the other's image",
        ])

    def test_one_file_under_two_names(self):
        # Wine gives CARDLONGNAME.rom the short name CARD~OOF.ROM; CARD_B.rom
        # is a hard link to CARD_A.rom. Each pair is one image for two cards.
        tails = ["SAMPLE-012 S%04d" % i for i in range(4)]
        names = ["CARDLONGNAME", "CARD~OOF", "CARD_A", "CARD_B"]
        kit = suite().kit({"setup.ini": ini(*zip(names, [[tail] for tail in tails])),
                           "CARDLONGNAME.rom": rom_image(), "CARD_A.rom": rom_image(8)})
        os.link(os.path.join(kit, "CARD_A.rom"), os.path.join(kit, "CARD_B.rom"))
        code, output = check_kit([windows_path(kit)])
        self.assertEqual(code, 1, output)
        shared = ('section "%s": its image "%s.rom" is the same file as "%s.rom", the image of section "%s" (one '
                  "file under two names: a hard link, or a short name): one of the two cards would get the other's "
                  "image")
        self.assertEqual(problems(output), [shared % ("CARD~OOF", "CARD~OOF", "CARDLONGNAME", "CARDLONGNAME"),
                                            shared % ("CARD_B", "CARD_B", "CARD_A", "CARD_A")])
        # Each image alone is sound: the two names are the only fault.
        self.assertIn("CARD~OOF.rom: 1 image, 2 KiB", output.splitlines())

    def test_a_folder_or_report_the_ansi_calls_cant_spell_is_not_checked(self):
        # The ANSI calls read kitＡ (U+FF21) as kitA, a sound kit beside it.
        parent = suite().folder("look-alike")
        kit = suite().kit({"setup.ini": ini(("CARD_A", [TAIL])), "CARD_A.rom": rom_image(),
                           "1A.log": sign_on_report(TAIL)}, path=os.path.join(parent, "kitA"))
        fullwidth = suite().kit({"setup.ini": ini(("CARD_B", [OTHER]))}, path=os.path.join(parent, "kit\uff21"))
        folder = ("has a character in its path that the ANSI code page lacks: the updater and the flasher would "
                  "read another folder in its place, or none")
        shown = (windows_path(parent) + "\\kit?").replace("\\", "\\\\")
        cases = [
            ("the folder given", [windows_path(fullwidth)], None, 2,
             'Cannot check: the kit folder "%s" %s' % (shown, folder)),
            ("the working directory", [], fullwidth, 2, "Cannot check: the working directory " + folder),
            ("a report given", [windows_path(kit), "--report", "1\uff21.log"], kit, 2,
             'Cannot check: the report "1?.log" has a character in its path that the ANSI code page lacks: '
             "another file would be read in its place, or none"),
            ("the kit beside it", [windows_path(kit), "--report", "1A.log"], kit, 0, "Result: no problems found"),
        ]
        for name, args, cwd, expected_code, last_line in cases:
            with self.subTest(name):
                # Wine reads a non-ASCII argument and folder name in the Unix locale's charset.
                code, output = check_kit(args, cwd=cwd, extra_env=UTF8)
                self.assertEqual(code, expected_code, output)
                self.assertEqual(output.splitlines()[-1], last_line)

    def test_what_the_exit_codes_tell(self):
        kit = suite().kit({"setup.ini": ini(("CARD_A", [TAIL])), "CARD_A.rom": rom_image(),
                           "plain.log": b"Version : 01.23.45\r\n"})
        cases = [
            ("no such folder", [windows_path(kit) + "\\nothing"], 2,
             'Cannot check: there is no folder "%s"' % (windows_path(kit) + "\\nothing").replace("\\", "\\\\")),
            ("an unknown option", ["--frobnicate"], 2, USAGE_END),
            ("help, with --json", ["--json", "--help"], 0, USAGE_END),
            ("a report that is not there", [windows_path(kit), "--report", "missing.log"], 2,
             'Cannot check: the report "missing.log" can\'t be opened'),
            ("a report without a sign-on line", [windows_path(kit), "--report", windows_path(kit) + "\\plain.log"],
             1, "Result: 1 problem found"),
        ]
        for name, args, expected_code, last_line in cases:
            with self.subTest(name):
                code, output = check_kit(args)
                self.assertEqual(code, expected_code, output)
                self.assertEqual(output.splitlines()[-1], last_line)


class TheSealsListIsNeverWrittenOver(unittest.TestCase):
    """--seal writes kit.sha256 to a file of its own and moves it into
    place; the probe calls that very write alone, on a folder where the
    list may already stand, as one that appeared while --seal hashed."""

    PROBE = os.path.join(os.path.dirname(FLASHER), "kit-write-probe.exe")

    def test_a_list_already_there_is_kept_and_nothing_is_left_behind(self):
        cases = [
            # name, kit.sha256 before, exit code, kit.sha256 after
            ("none there", None, 0, b"new list"),
            ("one there", b"the list that appeared\n", 1, b"the list that appeared\n"),
        ]
        for name, existing, exit_code, after in cases:
            with self.subTest(name):
                folder = suite().folder("write")
                if existing is not None:
                    with open(os.path.join(folder, "kit.sha256"), "wb") as out:
                        out.write(existing)
                code = subprocess.run(["wine", self.PROBE, windows_path(folder), "kit.sha256", "new list"],
                                      env=suite().env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      timeout=120).returncode
                self.assertEqual(code, exit_code)
                self.assertEqual(os.listdir(folder), ["kit.sha256"])
                with open(os.path.join(folder, "kit.sha256"), "rb") as data:
                    self.assertEqual(data.read(), after)


if __name__ == "__main__":
    unittest.main()
