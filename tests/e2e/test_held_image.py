"""What was checked is what the flasher writes: the image is held, shared
with readers only, from its check until the pass ends, so nobody can copy
over, replace or delete it while -r and the image command run."""

import unittest

from harness import RESTART, closes_after_last_start, fnv1a, rom_image, sign_on_report, snapshot, suite, windows_path

TAIL = "SAMPLE-012 ABCDE"
CATALOG = "[CARD_A]\r\n%s\r\n" % TAIL
GENERIC_READ = 0x80000000
FILE_SHARE_READ = 1
ACCESS_DENIED = 5
SHARING_VIOLATION = 32


class HeldImage(unittest.TestCase):

    def test_the_image_cannot_change_between_its_check_and_the_image_command(self):
        sound = rom_image(units=8)
        changed = bytearray(sound)
        changed[100] ^= 0x40
        others = [
            ("a cut copy", sound[:3000]),
            ("one byte changed", bytes(changed)),
            ("another maker's image", rom_image(units=8, vendor=0x1234)),
        ]
        for name, other in others:
            with self.subTest(name):
                kit = suite().kit({"setup.ini": CATALOG, "CARD_A.rom": sound})
                before = snapshot(kit)
                # While -r runs, the other file is copied over the image,
                # renamed over it, and the image deleted: each fails.
                plan = {"query": {"report": sign_on_report(TAIL)},
                        "pre": {"tamper": other, "target": "CARD_A.rom"}}
                result = suite().run(kit, answers=["no"], plan=plan)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual([r["kind"] for r in result.runs], ["query", "pre", "image", "post"])
                self.assertEqual(result.messages(), [(RESTART, "Warning", 4, 7)])
                # Refused as the sharing says: a sharing violation, or
                # access denied for the rename.
                tamper = result.runs[1]["tamper"]
                for attempt in ("copy", "replace", "delete"):
                    self.assertIn(tamper[attempt], (SHARING_VIOLATION, ACCESS_DENIED), attempt)
                # Opened once, for reading, shared with readers only, and
                # closed only after the last flasher command.
                (opened,) = [c for c in result.named("CreateFileA") if c.text(0).endswith("\\CARD_A.rom")]
                self.assertEqual((opened.number(1), opened.number(2)), (GENERIC_READ, FILE_SHARE_READ))
                self.assertTrue(closes_after_last_start(result, opened))
                # The flasher read the bytes that were judged.
                self.assertEqual(result.runs[2]["image_read"], {"size": len(sound), "fnv1a": fnv1a(sound)})
                after = snapshot(kit)
                self.assertEqual({n: after[n] for n in before}, before)
                self.assertEqual(set(after) - set(before), {"1.log"})

    def test_an_image_another_program_has_open_for_writing_is_not_flashed(self):
        # It can't be held shared with readers only: a problem of the image.
        kit = suite().kit({"setup.ini": CATALOG, "CARD_A.rom": rom_image()})
        before = snapshot(kit)
        end = suite().hold("write", windows_path(kit) + "\\CARD_A.rom")
        try:
            result = suite().run(kit, answers=["ok"], plan={"query": {"report": sign_on_report(TAIL)}})
        finally:
            end()
        self.assertEqual(result.exit_code, 3)
        self.assertEqual([r["kind"] for r in result.runs], ["query"])
        self.assertEqual([m[0] for m in result.messages()], [
            "The VBIOS image CARD_A.rom is missing or damaged. Nothing was written to your graphic card. "
            "Please copy the update kit again and check it."])
        after = snapshot(kit)
        self.assertEqual({n: after[n] for n in before}, before)


if __name__ == "__main__":
    unittest.main()
