"""Kit folders and image names in a double-byte code page (932, as on a
Japanese machine), whose second bytes may be 0x5C, the backslash: the
folder and names must be walked by characters, never bytes. And in the
ANSI code page 65001 (UTF-8), where Windows refuses most conversion flags."""

import os
import unittest

from harness import (KIT_CHECK, ansi, check_kit, japanese_env, own_calls, rom_image, sign_on_report, snapshot, suite,
                     utf8_env, windows_path)

TAIL = "SAMPLE-012 ABCDE"
OTHER = "SAMPLE-012 FGHIJ"
QUERY_REPORT = {"query": {"report": sign_on_report(TAIL)}}
RESTART = "The BIOS will be available after reboot your computer, if you need to reboot?."
FLASH_OPTIONS = ["-4", "-5", "-6", "-A"]


def catalogue(section, *more):
    """A setup.ini in code page 932 that lists TAIL under `section`, then
    each (section, tail) of `more`."""
    return "".join("[%s]\r\n%s\r\n" % pair for pair in ((section, TAIL),) + more).encode("cp932")


class DoubleByteFolders(unittest.TestCase):

    def run_pass(self, kit, **kwargs):
        before = snapshot(kit)
        result = suite().run(kit, answers=["no"], plan=QUERY_REPORT, extra_env=japanese_env(), **kwargs)
        after = snapshot(kit)
        self.assertEqual({name: after[name] for name in before}, before, "a file of the kit changed")
        self.assertEqual(set(after) - set(before), {"1.log"})
        return result

    def test_a_kit_folder_ending_in_a_trail_byte_does_the_whole_pass(self):
        # 表 is 0x95 0x5C in code page 932.
        kit = suite().kit({"setup.ini": catalogue("CARD_A"), "CARD_A.rom": rom_image()},
                          path=os.path.join(suite().folder("cp932"), "キット表"))
        result = self.run_pass(kit)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual([r["kind"] for r in result.runs], ["query", "pre", "image", "post"])
        self.assertEqual({r["cwd"] for r in result.runs}, {ansi(windows_path(kit))})
        self.assertEqual({r["self"] for r in result.runs}, {ansi(windows_path(kit) + "\\nvflash.exe")})
        self.assertEqual([m[0] for m in result.messages()], [RESTART])

    def test_the_program_finds_the_flasher_in_its_own_folder_named_with_a_trail_byte(self):
        # ソ and 表 both end in 0x5C; the working directory holds no flasher.
        home = suite().kit(path=os.path.join(suite().folder("cp932"), "ソフト表"))
        work = suite().kit({"setup.ini": catalogue("CARD_A"), "CARD_A.rom": rom_image()}, program=False, flasher=False)
        result = self.run_pass(work, program=os.path.join(home, "vbios-update.exe"))
        self.assertEqual(result.exit_code, 0)
        self.assertEqual({r["self"] for r in result.runs}, {ansi(windows_path(home) + "\\nvflash.exe")})
        self.assertEqual(len(result.runs), 4)

    def test_a_double_byte_image_name_reaches_the_flasher_as_one_argument(self):
        for section in ("カード表", "カード 表"):
            with self.subTest(section):
                kit = suite().kit({"setup.ini": catalogue(section), section + ".rom": rom_image()})
                result = self.run_pass(kit)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.runs[2]["argv"], ["nvflash.exe", ansi(section + ".rom")] + FLASH_OPTIONS)

    def test_a_damaged_double_byte_image_is_named_and_not_flashed(self):
        section = "カード表"
        image = bytearray(rom_image())
        image[100] ^= 0x40
        kit = suite().kit({"setup.ini": catalogue(section), section + ".rom": bytes(image)})
        before = snapshot(kit)
        result = suite().run(kit, answers=["ok"], plan=QUERY_REPORT, extra_env=japanese_env())
        self.assertEqual(result.exit_code, 3)
        self.assertEqual([r["kind"] for r in result.runs], ["query"])
        self.assertEqual([m[0] for m in result.messages()], [
            "The VBIOS image %s is missing or damaged. Nothing was written to your graphic card. "
            "Please copy the update kit again and check it." % ansi(section + ".rom")])
        after = snapshot(kit)
        self.assertEqual({name: after[name] for name in before}, before)


class DoubleByteKitCheck(unittest.TestCase):
    """The kit checker on the same kits: clean, and the kit left as it was."""

    def test_sound_double_byte_kits_are_clean(self):
        cases = [
            ("a kit folder ending in 表", "キット表", "CARD_A"),
            ("a section and image named カード表", "kit", "カード表"),
            ("a section and image named カード 表", "kit", "カード 表"),
        ]
        for name, folder, section in cases:
            with self.subTest(name):
                kit = suite().kit({"setup.ini": catalogue(section), section + ".rom": rom_image()},
                                  path=os.path.join(suite().folder("cp932"), folder))
                before = snapshot(kit)
                code, output = check_kit(cwd=kit, extra_env=japanese_env())
                self.assertEqual(code, 0, output)
                self.assertNotIn("Problem:", output)
                self.assertEqual(snapshot(kit), before)

    def test_names_that_differ_in_a_double_byte_character(self):
        # ア is 0x83 0x41 and ヂ 0x83 0x61: second bytes that look like A and
        # a, in characters of no letter case. Full-width Ａ (0x82 0x60) and
        # ａ (0x82 0x81) do have one: the profile calls keep those two
        # sections apart, but Windows takes their images for one file.
        cases = [
            ("ア and ヂ: two sections", "アCARD", "ヂCARD", {"アCARD.rom", "ヂCARD.rom"}, 0, []),
            ("Ａ and ａ: one image file", "ＡCARD", "ａCARD", {"ＡCARD.rom"}, 1, [
                'section "\\x82\\x81CARD": its image "\\x82\\x81CARD.rom" is the same file as "\\x82`CARD.rom", the image '
                'of section "\\x82`CARD" (Windows sets letter case aside in file names): one of the two cards would '
                "get the other's image"]),
        ]
        for name, first, second, images, expected_code, expected_problems in cases:
            with self.subTest(name):
                files = {image: rom_image() for image in images}
                files["setup.ini"] = catalogue(first, (second, OTHER))
                files["1.log"] = sign_on_report(OTHER)
                kit = suite().kit(files)
                code, output = check_kit(["--report", "1.log"], cwd=kit, extra_env=japanese_env())
                self.assertEqual(code, expected_code, output)
                lines = output.splitlines()
                self.assertIn("setup.ini: 2 sections, 2 lines", lines)
                self.assertEqual([line[len("Problem: "):] for line in lines if line.startswith("Problem: ")],
                                 expected_problems)
                # The checker's quotes show each byte past ASCII as \xNN.
                quoted = "".join(c if " " <= c < "\x7f" else "\\x%02X" % ord(c) for c in ansi(second))
                self.assertIn('Image the updater would flash: "%s.rom" (section "%s")' % (quoted, quoted), lines)


class Utf8CodePage(unittest.TestCase):
    """With the ANSI code page 65001 Windows takes only the flags 0 or
    WC_ERR_INVALID_CHARS and no default-character arguments in
    WideCharToMultiByte, and no MB_PRECOMPOSED (only 0 or
    MB_ERR_INVALID_CHARS) in MultiByteToWideChar; any other call fails, and
    every name would read as one the ANSI calls can't spell. Wine takes them
    all, so the relay trace shows what each call was given."""

    FOLDER = "किट-é"
    SECTION = "कार्ड"

    def assert_conversions_allowed(self, trace, program):
        calls = own_calls(trace, program)
        self.assertTrue(calls, "no calls traced from " + program)
        code_pages = [c.retval for c in calls if c.function == "GetACP"]
        self.assertTrue(code_pages)
        self.assertEqual(set(code_pages), {65001})
        to_ansi = [c for c in calls if c.function == "WideCharToMultiByte" and c.number(0) in (0, 65001)]
        from_ansi = [c for c in calls if c.function == "MultiByteToWideChar" and c.number(0) in (0, 65001)]
        self.assertTrue(to_ansi and from_ansi)
        for call in to_ansi:
            self.assertIn(call.number(1), (0, 0x80), call.args)   # WC_ERR_INVALID_CHARS at most
            self.assertEqual(int(call.arg(6).split(" ")[0], 16), 0, call.args)  # lpDefaultChar
            self.assertEqual(int(call.arg(7).split(" ")[0], 16), 0, call.args)  # lpUsedDefaultChar
        for call in from_ansi:
            self.assertIn(call.number(1), (0, 0x8), call.args)    # MB_ERR_INVALID_CHARS at most

    def test_a_pass_and_a_check_in_a_folder_named_in_devanagari(self):
        catalogue = ("[%s]\r\n%s\r\n" % (self.SECTION, TAIL)).encode("utf-8")
        kit = suite().kit({"setup.ini": catalogue, self.SECTION + ".rom": rom_image()},
                          path=os.path.join(suite().folder("cp65001"), self.FOLDER))
        result = suite().run(kit, answers=["no"], plan=QUERY_REPORT, extra_env=utf8_env())
        self.assertEqual(result.exit_code, 0)
        self.assertEqual([r["kind"] for r in result.runs], ["query", "pre", "image", "post"])
        self.assertEqual({r["cwd"] for r in result.runs}, {ansi(windows_path(kit), "utf-8")})
        self.assertEqual(result.runs[2]["argv"],
                         ["nvflash.exe", ansi(self.SECTION + ".rom", "utf-8")] + FLASH_OPTIONS)
        self.assertEqual([m[0] for m in result.messages()], [RESTART])
        self.assert_conversions_allowed(result.trace, os.path.join(kit, "vbios-update.exe"))

        os.remove(os.path.join(kit, "1.log"))
        trace = os.path.join(suite().folder("cp65001-trace"), "trace.txt")
        code, output = check_kit(cwd=kit, extra_env=utf8_env(), trace_to=trace)
        self.assertEqual(code, 0, output)
        self.assertNotIn("Cannot check", output)
        self.assertNotIn("Problem:", output)
        with open(trace, "rb") as data:
            self.assert_conversions_allowed(data.read().decode("latin-1"), KIT_CHECK)


if __name__ == "__main__":
    unittest.main()
