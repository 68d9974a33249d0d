"""vbios-kit-check --json under Wine, the real x64 checker: each document
parsed by a JSON parser and validated against docs/kit-check.schema.json,
the exit codes as documented."""

import json
import os
import unittest

import jsonschema

from harness import check_kit, japanese_env, rom_image, sign_on_report, suite, windows_path

SCHEMA_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                           "kit-check.schema.json")
with open(SCHEMA_PATH) as schema_file:
    SCHEMA = json.load(schema_file)

TAIL = "SAMPLE-012 ABCDE"
OTHER = "SAMPLE-012 FGHIJ"


def ini(*sections):
    return "".join("[%s]\r\n%s" % (name, "".join(line + "\r\n" for line in lines)) for name, lines in sections)


def text(value):
    return value["text"] if value is not None else None


class KitCheckJson(unittest.TestCase):

    def check(self, args, cwd=None, extra_env=None):
        """Runs the checker with --json; returns its exit code and its
        document, after validating the document against the schema."""
        code, output = check_kit(list(args) + ["--json"], cwd=cwd, extra_env=extra_env)
        document = json.loads(output.encode("latin-1").decode("utf-8"))
        jsonschema.validate(document, SCHEMA, cls=jsonschema.Draft202012Validator)
        self.assertEqual(document["exit_code"], code)
        return code, document

    def test_a_clean_kit_and_its_report(self):
        header = bytes(1024)
        kit = suite().kit({"setup.ini": ini(("CARD_A", [TAIL, OTHER])),
                           "CARD_A.rom": header + rom_image(last=False) + rom_image(units=8, code_type=3),
                           "1.log": sign_on_report(TAIL)})
        code, document = self.check([windows_path(kit), "--report", windows_path(kit) + "\\1.log"])
        self.assertEqual((code, document["result"]), (0, "clean"))
        self.assertEqual(text(document["kit_folder"]), windows_path(kit))
        self.assertEqual(document["problems"], [])
        (section,) = document["sections"]
        self.assertEqual([text(line) for line in section["lines"]], [TAIL, OTHER])
        self.assertEqual(section["image"], {"file": {"text": "CARD_A.rom"}, "state": "sound", "images": 2,
                                            "bytes": 6144, "header_bytes": 1024})
        self.assertEqual(text(document["report"]["tail"]), TAIL)
        self.assertEqual(document["report"]["image"], {"section": {"text": "CARD_A"}, "file": {"text": "CARD_A.rom"}})
        # The lines for a person stay as they were.
        code, output = check_kit([windows_path(kit)])
        self.assertEqual(code, 0)
        self.assertEqual(output.splitlines()[-1], "Result: no problems found")

    def test_a_kit_with_every_kind_of_problem_it_can_hold(self):
        sound = rom_image()
        damaged = bytearray(sound)
        damaged[100] ^= 0x40
        no_pcir = bytearray(sound)
        no_pcir[0x1C:0x20] = b"XXXX"
        sections = [("CARD_A", [TAIL, "SAMPLE-012"]), ("card_a", [OTHER]), ("a?b", ["SAMPLE-012 T0001"]),
                    ("-L1", ["SAMPLE-012 T0002"]), ("NUL", ["SAMPLE-012 T0003"]), ("MISSING", [TAIL]),
                    ("NOROM", ["SAMPLE-012 T0004"]), ("NOPCIR", ["SAMPLE-012 T0005"]), ("CUT", ["SAMPLE-012 T0006"]),
                    ("DAMAGED", ["SAMPLE-012 T0007"]), ("OTHER", ["SAMPLE-012 T0008"]), ("EMPTY", []),
                    ("BIG", ["SAMPLE-012 B%04d" % i for i in range(16)])]
        files = {"setup.ini": ini(*sections), "CARD_A.rom": sound, "NOROM.rom": b"not a ROM image",
                 "NOPCIR.rom": bytes(no_pcir), "CUT.rom": rom_image(last=False), "DAMAGED.rom": bytes(damaged),
                 "OTHER.rom": rom_image(vendor=0x1234), "EMPTY.rom": sound, "BIG.rom": sound,
                 "1.log": sign_on_report("SAMPLE-099 VWXYZ")}
        kit = suite().kit(files, flasher=False)
        code, document = self.check([windows_path(kit), "--report", windows_path(kit) + "\\1.log"])
        self.assertEqual((code, document["result"]), (1, "problems"))
        found = [(p["code"], text(p["section"]), text(p["file"])) for p in document["problems"]]
        self.assertEqual(found, [
            ("flasher-missing", None, "nvflash.exe"),
            ("line-not-16", "CARD_A", None),
            ("name-duplicate", "card_a", None),
            ("name-refused-character", "a?b", None),
            ("name-leading-dash", "-L1", None),
            ("name-device", "NUL", None),
            ("image-missing", "MISSING", "MISSING.rom"),
            ("image-no-rom", "NOROM", "NOROM.rom"),
            ("image-no-pcir", "NOPCIR", "NOPCIR.rom"),
            ("image-cut-short", "CUT", "CUT.rom"),
            ("image-damaged", "DAMAGED", "DAMAGED.rom"),
            ("image-other-family", "OTHER", "OTHER.rom"),
            ("section-no-lines", "EMPTY", None),
            ("lines-past-reach", "BIG", None),
            ("tail-in-several-sections", None, None),
            ("report-tail-unlisted", None, None),
        ])
        # Each problem's sentence is the line the checker prints for a person.
        code, output = check_kit([windows_path(kit), "--report", windows_path(kit) + "\\1.log"])
        self.assertEqual(code, 1)
        self.assertEqual([p["message"] for p in document["problems"]],
                         [line[len("Problem: "):] for line in output.splitlines() if line.startswith("Problem: ")])
        states = {text(s["name"]): s["image"]["state"] for s in document["sections"]}
        self.assertEqual(states["CARD_A"], "sound")
        self.assertEqual(states["MISSING"], "missing")
        self.assertEqual(states["a?b"], "not-named")
        self.assertEqual(states["DAMAGED"], "broken")
        self.assertNotIn("card_a", states)  # never read by the updater: told by its problem only

    def test_a_kit_in_code_page_932(self):
        # カード表: 表 is 0x95 0x5C. The names show as their characters.
        section = "カード表"
        kit = suite().kit({"setup.ini": ini((section, [TAIL])).encode("cp932"), section + ".rom": rom_image(),
                           "1.log": sign_on_report(TAIL)}, path=os.path.join(suite().folder("cp932"), "キット"))
        code, document = self.check(["--report", "1.log"], cwd=kit, extra_env=japanese_env())
        self.assertEqual(code, 0)
        self.assertTrue(text(document["kit_folder"]).endswith("\\キット"))
        (checked,) = document["sections"]
        self.assertEqual(checked["name"], {"text": section})
        self.assertEqual(checked["image"]["file"], {"text": section + ".rom"})
        self.assertEqual(document["report"]["image"]["section"], {"text": section})

        # A byte that code page 932 has no character for: U+FFFD, and the
        # name's bytes in hex.
        with open(os.path.join(kit, "setup.ini"), "ab") as catalogue:
            catalogue.write(b"[CARD_\xFD]\r\n" + OTHER.encode() + b"\r\n")
        code, document = self.check([], cwd=kit, extra_env=japanese_env())
        self.assertEqual(code, 1)
        self.assertEqual(document["sections"][1]["name"], {"text": "CARD_\ufffd", "hex": "434152445FFD"})
        (missing,) = document["problems"]
        self.assertEqual((missing["code"], missing["section"]["hex"]), ("image-missing", "434152445FFD"))

    def test_one_file_under_two_names(self):
        # CARD~OOF.ROM is Wine's short name of CARDLONGNAME.rom.
        kit = suite().kit({"setup.ini": ini(("CARDLONGNAME", [TAIL]), ("CARD~OOF", [OTHER])),
                           "CARDLONGNAME.rom": rom_image()})
        code, document = self.check([windows_path(kit)])
        self.assertEqual(code, 1)
        self.assertEqual([(p["code"], text(p["section"]), text(p["file"])) for p in document["problems"]],
                         [("image-shared", "CARD~OOF", "CARD~OOF.rom")])

    def test_nothing_could_be_checked(self):
        parent = suite().folder("look-alike")
        kit = suite().kit({"setup.ini": ini(("CARD_A", [TAIL])), "CARD_A.rom": rom_image(),
                           "1A.log": sign_on_report(TAIL)}, path=os.path.join(parent, "kitA"))
        fullwidth = suite().kit({}, path=os.path.join(parent, "kit\uff21"))
        cases = [
            ("a folder that does not exist", ["Z:\\no\\such\\kit"], None, "no-folder"),
            ("a report that can't be opened", [windows_path(kit), "--report", windows_path(kit) + "\\none.log"], None,
             "report-unopenable"),
            ("a misused command line", ["--bogus"], None, "usage"),
            # --json is appended: it is no report file.
            ("--report with no file before --json", [windows_path(kit), "--report"], None, "usage"),
            # kitＡ and 1Ａ.log, U+FF21, which the ANSI calls read as kitA and 1A.log.
            ("a folder given that the ANSI calls can't spell", [windows_path(fullwidth)], None, "folder-not-ansi"),
            ("such a working directory", [], fullwidth, "folder-not-ansi"),
            ("a report given that the ANSI calls can't spell", ["--report", "1\uff21.log"], kit, "report-not-ansi"),
        ]
        for name, args, cwd, reason_code in cases:
            with self.subTest(name):
                code, document = self.check(args, cwd=cwd, extra_env={"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
                self.assertEqual((code, document["result"]), (2, "not-checked"))
                self.assertEqual(document["not_checked"]["code"], reason_code)
                # A folder that can't be named is not checked at all.
                self.assertEqual(document["kit_folder"] is None, reason_code in ("no-folder", "usage",
                                                                                 "folder-not-ansi"))


if __name__ == "__main__":
    unittest.main()
