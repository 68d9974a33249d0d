"""The x86 programs end to end, under 32-bit Wine inside the i386 machine
(vm.sh), through the same harness as the x64 suite: a whole pass and each
of its other endings, the bridge, a kit folder in code page 932, and the
kit checker. run-e2e.sh lays this module and the harness into the machine."""

import os
import shutil
import unittest

from harness import (ansi, bridge_device, check_kit, japanese_env, rom_image, sign_on_report, snapshot, suite,
                     windows_path)

TAIL = "SAMPLE-012 ABCDE"
CATALOG = "[CARD_A]\r\n%s\r\n" % TAIL
QUERY_REPORT = {"query": {"report": sign_on_report(TAIL)}}
QUERY = "nvflash.exe -L1.log -v"
FLASH = ["nvflash.exe -r", "nvflash.exe CARD_A.rom -4 -5 -6 -A", "nvflash.exe -w"]
BRIDGE = ["nvflash.exe -L1.log -v -i 1", "nvflash.exe -r", "nvflash.exe CARD_A.rom -4 -5 -6 -A -i 1",
          "nvflash.exe -w"]

MISMATCH = "Your graphic card of current system don't mach this VBIOS."
RESTART = "The BIOS will be available after reboot your computer, if you need to reboot?."
FAILED = "The VBIOS update failed. Please do not reboot your computer."
DAMAGED = ("The VBIOS image CARD_A.rom is missing or damaged. Nothing was written to your graphic card. "
           "Please copy the update kit again and check it.")
SEAL_BROKEN = ("The update kit is not the one its maker sealed: nvflash.exe has been changed. Nothing was "
               "written to your graphic card. Please copy the update kit again from its source.")
IDOK, IDNO = 1, 7
MB_OK, MB_YESNO = 0, 4


def loading():
    """A plan whose every run loads helper2.dll by its bare name."""
    plan = {kind: {"load": "helper2.dll"} for kind in ("query", "pre", "image", "post")}
    plan["query"]["report"] = sign_on_report(TAIL)
    return plan


def user_path():
    """A folder of the user's with helper2.dll in it (run-e2e.sh brings the
    x86 build's planted DLL under that name)."""
    folder = suite().folder("user-path")
    shutil.copy(os.path.join(os.path.dirname(os.environ["VBIOS_FLASHER"]), "helper2.dll"), folder)
    return folder


def damaged_image():
    """A sound image with one byte changed: its checksum no longer adds up to 0."""
    image = bytearray(rom_image())
    image[100] ^= 0x40
    return bytes(image)


class UpdatePass(unittest.TestCase):

    def run_pass(self, kit, answer, plan=None, added=("1.log",), **kwargs):
        """One pass in `kit`; afterwards every file of the kit is as it was,
        and the only file added is the query's report (`added`)."""
        before = snapshot(kit)
        result = suite().run(kit, answers=[answer], plan=plan or QUERY_REPORT, **kwargs)
        after = snapshot(kit)
        outcome = "exit code %d, flasher runs %r, boxes %r" % (result.exit_code, result.command_lines(),
                                                               result.messages())
        self.assertEqual({name: after[name] for name in before}, before, "a file of the kit changed; " + outcome)
        self.assertEqual(set(after) - set(before), set(added), outcome)
        for earlier, later in zip(result.runs, result.runs[1:]):
            self.assertLessEqual(earlier["end"], later["start"], "two flasher runs overlapped")
        return result

    def test_how_a_pass_ends(self):
        cases = [
            # name, kit files, the image command's plan, answer, exit code, flasher runs, the one box
            ("a matching pass, the restart answered No", {"CARD_A.rom": rom_image()}, None, "no", 0,
             [QUERY] + FLASH, (RESTART, MB_YESNO, IDNO)),
            ("no image for this BIOS", {"setup.ini": "[CARD_A]\r\nANOTHER TAIL 123\r\n", "CARD_A.rom": rom_image()},
             None, "ok", 0, [QUERY], (MISMATCH, MB_OK, IDOK)),
            ("the image write fails", {"CARD_A.rom": rom_image()}, "exit=1", "ok", 2,
             [QUERY] + FLASH, (FAILED, MB_OK, IDOK)),
            ("a damaged image", {"CARD_A.rom": damaged_image()}, None, "ok", 3, [QUERY], (DAMAGED, MB_OK, IDOK)),
        ]
        for name, files, image_plan, answer, code, lines, (text, style, answered) in cases:
            with self.subTest(name):
                kit = suite().kit(dict({"setup.ini": CATALOG}, **files))
                plan = dict(QUERY_REPORT, **({"image": image_plan} if image_plan else {}))
                result = self.run_pass(kit, answer, plan)
                self.assertEqual(result.exit_code, code)
                self.assertEqual(result.command_lines(), lines)
                self.assertEqual(result.messages(), [(text, "Warning", style, answered)])
                self.assertEqual(len(result.boxes), 1)

    def test_the_held_flasher_still_starts(self):
        # Held for reading, shared with readers only, from before the query
        # to the end of the pass: it can't rename itself away during -r,
        # and all four runs start that very file.
        kit = suite().kit({"setup.ini": CATALOG, "CARD_A.rom": rom_image()})
        result = self.run_pass(kit, "no", dict(QUERY_REPORT, pre="vanish"))
        self.assertEqual(result.exit_code, 0)
        self.assertIn(result.runs[1]["vanish"], (5, 32))
        located = windows_path(kit) + "\\nvflash.exe"
        self.assertEqual([(r["kind"], r["self"]) for r in result.runs],
                         [(kind, located) for kind in ("query", "pre", "image", "post")])

    def test_a_bridge_among_the_registry_devices_selects_the_bridge_lines(self):
        # Another bridge of the vendor first: the scan goes on to the next device.
        devices = [bridge_device(device="7B7B"), bridge_device()]
        keys = [suite().add_pci_device(key, "3&11583659&0&%02X" % index, compatible, hardware)
                for index, (key, compatible, hardware) in enumerate(devices)]
        try:
            result = self.run_pass(suite().kit({"setup.ini": CATALOG, "CARD_A.rom": rom_image()}), "no")
        finally:
            for key in keys:
                suite().remove_key(key)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.command_lines(), BRIDGE)

    def test_a_kit_folder_ending_in_a_double_byte_character(self):
        # 表 is 0x95 0x5C in code page 932: its second byte is a backslash.
        kit = suite().kit({"setup.ini": CATALOG.encode("cp932"), "CARD_A.rom": rom_image()},
                          path=os.path.join(suite().folder("cp932"), "キット表"))
        result = self.run_pass(kit, "no", extra_env=japanese_env())
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.command_lines(), [QUERY] + FLASH)
        self.assertEqual({r["cwd"] for r in result.runs}, {ansi(windows_path(kit))})
        self.assertEqual({r["self"] for r in result.runs}, {ansi(windows_path(kit) + "\\nvflash.exe")})
        self.assertEqual([m[0] for m in result.messages()], [RESTART])


    def test_a_sealed_kit_flashes_and_a_changed_flasher_runs_nothing(self):
        # The sealed build hashes through CNG, loaded from the system
        # folder; the kit was signed outside the machine (seal_kit.py).
        sealed = os.environ["VBIOS_SEALED_KIT"]
        for changed, code, lines in ((False, 0, [QUERY] + FLASH), (True, 5, [])):
            with self.subTest("a changed flasher" if changed else "as sealed"):
                kit = suite().kit(program=False, flasher=False)
                for name in os.listdir(sealed):
                    shutil.copy(os.path.join(sealed, name), os.path.join(kit, name))
                shutil.copy(os.environ["VBIOS_SEALED_EXE"], os.path.join(kit, "vbios-update.exe"))
                if changed:
                    with open(os.path.join(kit, "nvflash.exe"), "r+b") as flasher:
                        flasher.seek(-1, os.SEEK_END)
                        last = flasher.read(1)[0]
                        flasher.seek(-1, os.SEEK_END)
                        flasher.write(bytes([last ^ 1]))
                # A library on the user's PATH (WINEPATH adds to it) that
                # every flasher run asks for by its bare name.
                result = self.run_pass(kit, "ok" if changed else "no", added=() if changed else ("1.log",),
                                       plan=loading(), extra_env={"WINEPATH": windows_path(user_path())})
                self.assertEqual(result.exit_code, code)
                self.assertEqual(result.command_lines(), lines)
                self.assertEqual([m[0] for m in result.messages()],
                                 [SEAL_BROKEN if changed else RESTART])
                if not changed:
                    # Run from its staged copy, in a folder gone afterwards.
                    (staged,) = {r["cwd"] for r in result.runs}
                    self.assertRegex(staged, r"^C:\\ProgramData\\vbios-update\.[0-9a-f.]+$")
                    self.assertEqual({r["self"] for r in result.runs}, {staged + "\\nvflash.exe"})
                    self.assertEqual({r["loaded"] for r in result.runs}, {None})
                    self.assertEqual({r["env"]["PATH"] for r in result.runs}, {r"C:\windows\system32;C:\windows"})
                    program_data = os.path.join(suite().prefix, "drive_c", "ProgramData")
                    self.assertEqual([n for n in os.listdir(program_data) if n.startswith("vbios-update.")], [])


    def test_a_deployment_tools_pass_shows_nothing_and_gives_3010(self):
        # On a window station nobody can see: no box, no restart, and the
        # pass ends by itself (the launcher would end it at its limit).
        kit = suite().kit({"setup.ini": CATALOG, "CARD_A.rom": rom_image()})
        result = self.run_pass(kit, None, hidden=240, timeout=300)
        self.assertEqual(result.exit_code, 3010)
        self.assertEqual(result.command_lines(), [QUERY] + FLASH)
        self.assertEqual(result.named("MessageBoxA"), [])
        self.assertEqual(result.named("ExitWindowsEx"), [])

    def test_a_kit_without_a_list_leaves_its_flashers_environment_as_it_is(self):
        # What the staged pass above is kept from: the same library, found.
        kit = suite().kit({"setup.ini": CATALOG, "CARD_A.rom": rom_image()})
        user = user_path()
        result = self.run_pass(kit, "no", plan=loading(), extra_env={"WINEPATH": windows_path(user)})
        self.assertEqual(result.exit_code, 0)
        self.assertEqual({r["loaded"] for r in result.runs}, {windows_path(user) + "\\helper2.dll"})


class KitChecker(unittest.TestCase):

    def test_a_sound_and_a_broken_kit(self):
        cases = [
            ("sound", {"setup.ini": CATALOG, "CARD_A.rom": rom_image()}, 0,
             ["setup.ini: 1 section, 1 line", "CARD_A.rom: 1 image, 2 KiB"], [], "Result: no problems found"),
            ("broken", {"setup.ini": CATALOG + "[CARD_B]\r\nSAMPLE-012 FGHIJ\r\n", "CARD_A.rom": damaged_image()},
             1, ["setup.ini: 2 sections, 2 lines"], [
                 'section "CARD_A": its image "CARD_A.rom" is damaged: the first 2048 bytes of image 1 '
                 "(at offset 0x0), its initialization size, add up to 64 modulo 256, not 0",
                 'section "CARD_B": its image "CARD_B.rom" is missing',
             ], "Result: 2 problems found"),
        ]
        for name, files, code, told, problems, last in cases:
            with self.subTest(name):
                kit = suite().kit(files)
                before = snapshot(kit)
                exit_code, output = check_kit([windows_path(kit)])
                self.assertEqual(exit_code, code, output)
                lines = output.splitlines()
                self.assertTrue(output.startswith("vbios-kit-check "), output)
                self.assertEqual(lines[1], "Kit folder: " + windows_path(kit))
                for line in told:
                    self.assertIn(line, lines)
                self.assertEqual([line[len("Problem: "):] for line in lines if line.startswith("Problem: ")],
                                 problems)
                self.assertEqual(lines[-1], last)
                self.assertEqual(snapshot(kit), before)


if __name__ == "__main__":
    unittest.main()
