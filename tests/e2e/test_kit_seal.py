"""The kit checker's seal under Wine, the real x64 checker: --seal writes a
list that sha256sum accepts, a key and signatures made here with openssl
(never kept) are checked through the platform's own verification, and each
way a seal fails is named. Every JSON document is validated against
docs/kit-check.schema.json."""

import hashlib
import json
import os
import subprocess
import unittest

import jsonschema

from harness import check_kit, rom_image, snapshot, suite, wide_opens, windows_path
from test_kit_json import OTHER, SCHEMA, TAIL, ini


def openssl(*args):
    subprocess.run(["openssl"] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_key(folder, name):
    """A P-256 key pair made on the spot: returns the paths of the private
    key and of its public key in PEM."""
    private, public = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".pub.pem")
    openssl("ecparam", "-genkey", "-name", "prime256v1", "-noout", "-out", private)
    openssl("ec", "-in", private, "-pubout", "-out", public)
    return private, public


def sign(kit, private):
    """Signs the kit's list as a kit maker does."""
    openssl("dgst", "-sha256", "-sign", private, "-out", os.path.join(kit, "kit.sha256.sig"),
            os.path.join(kit, "kit.sha256"))


def read(path):
    with open(path, "rb") as data:
        return data.read()


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def sha256sum_list(kit, names):
    """The lines sha256sum writes in binary mode for `names` in `kit`."""
    return b"".join(b"%s *%s\n" % (hashlib.sha256(read(os.path.join(kit, name))).hexdigest().encode(), name.encode())
                    for name in names)


# A companion of the flasher with a long name: in a kit folder of 247
# characters its path has 291, past what the ANSI calls reach.
LONG_COMPANION = "companion-data-of-the-flasher-with-a-long-name.bin"


class KitSeal(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.keys = suite().folder("keys")
        cls.private, cls.public = make_key(cls.keys, "maker")
        cls.other_private, _ = make_key(cls.keys, "other")
        openssl("ecparam", "-genkey", "-name", "secp384r1", "-noout", "-out", os.path.join(cls.keys, "p384.pem"))
        openssl("ec", "-in", os.path.join(cls.keys, "p384.pem"), "-pubout", "-out",
                os.path.join(cls.keys, "p384.pub.pem"))

    def check(self, args, calls=None):
        """Runs the checker with --json; returns its exit code and its
        document, after validating the document against the schema. With
        a list as `calls`, adds the checker's traced calls to it."""
        code, output = check_kit(list(args) + ["--json"], calls=calls)
        document = json.loads(output.encode("latin-1").decode("utf-8"))
        jsonschema.validate(document, SCHEMA, cls=jsonschema.Draft202012Validator)
        self.assertEqual(document["exit_code"], code)
        return code, document

    def found(self, document):
        return [(p["code"], p["file"]["text"] if p["file"] else None) for p in document["problems"]]

    def sealed_kit(self):
        """A sound kit of two images, sealed by the checker and signed."""
        kit = suite().kit({"setup.ini": ini(("CARD_A", [TAIL]), ("CARD_B", [OTHER])),
                           "CARD_A.rom": rom_image(), "CARD_B.rom": rom_image(units=8)})
        code, output = check_kit([windows_path(kit), "--seal"])
        self.assertEqual(code, 0, output)
        sign(kit, self.private)
        return kit

    def test_seal_sign_and_check_as_a_kit_maker_does(self):
        kit = suite().kit({"setup.ini": ini(("CARD_B", [OTHER]), ("CARD_A", [TAIL])),
                           "CARD_A.rom": rom_image(), "CARD_B.rom": rom_image(units=8)})
        before = snapshot(kit)
        code, output = check_kit([windows_path(kit), "--seal"])
        self.assertEqual(code, 0, output)
        self.assertIn("Seal: kit.sha256 written, listing 4 files: sign it to make kit.sha256.sig",
                      output.splitlines())
        # The list, and nothing else: no file of its own left behind.
        after = snapshot(kit)
        self.assertEqual(set(after) - set(before), {"kit.sha256"})
        self.assertEqual({name: after[name] for name in before}, before)
        expected = b"".join(b"%s *%s\n" % (hashlib.sha256(read(os.path.join(kit, name))).hexdigest().encode(),
                                           name.encode())
                            for name in ("nvflash.exe", "setup.ini", "CARD_B.rom", "CARD_A.rom"))
        self.assertEqual(read(os.path.join(kit, "kit.sha256")), expected)
        checked = subprocess.run(["sha256sum", "-c", "--strict", "kit.sha256"], cwd=kit, capture_output=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

        # Signed with openssl, checked through the platform's verification.
        sign(kit, self.private)
        code, output = check_kit([windows_path(kit), "--key", self.public_path()])
        self.assertEqual(code, 0, output)
        self.assertIn("Seal: kit.sha256 lists 4 files, signed with the key", output.splitlines())
        code, document = self.check([windows_path(kit), "--key", self.public_path()])
        self.assertEqual(document["seal"], {"file": {"text": "kit.sha256"}, "found": True, "read": True, "files": 4,
                                            "signature": "good", "sealing": "not-asked"})

        # Sealed again: the list that holds is left as it is, and stays signed.
        signed = snapshot(kit)
        code, document = self.check([windows_path(kit), "--seal"])
        self.assertEqual((code, document["seal"]["sealing"]), (0, "kept"))
        self.assertEqual(snapshot(kit), signed)

    def test_seal_lists_every_file_of_the_kit_folder(self):
        kit = suite().kit({"setup.ini": ini(("CARD_A", [TAIL])), "CARD_A.rom": rom_image(),
                           "helper.dll": b"MZ a companion", "README.txt": "notes", "1.log": "an earlier report"})
        code, output = check_kit([windows_path(kit), "--seal"])
        self.assertEqual(code, 0, output)
        self.assertIn("Seal: kit.sha256 written, listing 5 files: sign it to make kit.sha256.sig", output.splitlines())
        # The updater's files first, then the others in byte order; never the
        # report nor the updater.
        self.assertEqual(read(os.path.join(kit, "kit.sha256")),
                         sha256sum_list(kit, ["nvflash.exe", "setup.ini", "CARD_A.rom", "README.txt", "helper.dll"]))
        sign(kit, self.private)
        code, document = self.check([windows_path(kit), "--key", self.public_path()])
        self.assertEqual((code, self.found(document), document["seal"]["files"]), (0, [], 5))

        # A folder no list can hold, a name with no exact ANSI spelling and
        # one the list's name rule refuses: refused, never left out in silence.
        os.remove(os.path.join(kit, "kit.sha256"))
        os.makedirs(os.path.join(kit, "data"))
        write(os.path.join(kit, "kit\uff21.dll"), b"MZ")
        write(os.path.join(kit, "-x.bin"), b"read by the flasher as an option")
        before = snapshot(kit)
        code, document = self.check([windows_path(kit), "--seal"])
        self.assertEqual((code, document["seal"]["sealing"]), (1, "refused"))
        self.assertEqual(self.found(document), [("seal-name-unlistable", "-x.bin"), ("seal-subfolder", "data"),
                                                ("seal-name-not-ansi", "kit?.dll")])
        self.assertEqual(snapshot(kit), before)

    def test_a_sealed_kit_in_kit_folders_of_245_246_and_247_characters(self):
        for length in (245, 246, 247):
            with self.subTest(length=length):
                base = suite().folder("long")
                kit = os.path.join(base, "k" * (length - len(windows_path(base)) - 1))
                self.assertEqual(len(windows_path(kit)), length)
                suite().kit({"setup.ini": ini(("CARD_A", [TAIL])), "CARD_A.rom": rom_image(),
                             LONG_COMPANION: b"companion data", "kit.sha256.sig": b"of an earlier list"}, path=kit)
                before = snapshot(kit)
                code, output = check_kit([windows_path(kit), "--seal"])
                self.assertEqual(code, 0, output)
                self.assertIn("Seal: kit.sha256 written, listing 4 files: sign it to make kit.sha256.sig anew (the one "
                              "there signs an earlier list)", output.splitlines())
                self.assertEqual(set(snapshot(kit)) - set(before), {"kit.sha256"})
                self.assertEqual(read(os.path.join(kit, "kit.sha256")),
                                 sha256sum_list(kit, ["nvflash.exe", "setup.ini", "CARD_A.rom", LONG_COMPANION]))
                sign(kit, self.private)
                calls = []
                code, document = self.check([windows_path(kit), "--key", self.public_path()], calls)
                self.assertEqual((code, self.found(document), document["seal"]["signature"]), (0, [], "good"))
                # The seal's files and the folder's listing through the long
                # path form alone: Wine applies no MAX_PATH to the wide calls.
                long_form = "\\\\?\\" + windows_path(kit) + "\\"
                self.assertEqual(set(wide_opens(calls, ["kit.sha256", "kit.sha256.sig", "*"])),
                                 {long_form + "kit.sha256", long_form + "kit.sha256.sig", long_form + "*"})
                # Each file the list holds is hashed there: a change is told.
                write(os.path.join(kit, LONG_COMPANION), b"changed")
                code, document = self.check([windows_path(kit), "--key", self.public_path()])
                self.assertEqual((code, self.found(document)), (1, [("seal-file-changed", LONG_COMPANION)]))

    def public_path(self, name="maker"):
        return windows_path(os.path.join(self.keys, name + ".pub.pem"))

    def test_each_way_a_seal_fails(self):
        def flip_bit(kit):
            # The last byte is s's lowest: the DER stays well formed.
            signature = bytearray(read(os.path.join(kit, "kit.sha256.sig")))
            signature[-1] ^= 0x01
            with open(os.path.join(kit, "kit.sha256.sig"), "wb") as out:
                out.write(signature)

        def change_image(kit):
            # Another sound image in its place: only the seal tells.
            with open(os.path.join(kit, "CARD_A.rom"), "wb") as out:
                out.write(rom_image(units=2))

        def add_section(kit):
            with open(os.path.join(kit, "setup.ini"), "ab") as out:
                out.write(ini(("CARD_C", ["SAMPLE-045 KLMNO"])).encode())
            with open(os.path.join(kit, "CARD_C.rom"), "wb") as out:
                out.write(rom_image(units=2))
            # The catalogue changed too, and the list is signed anew for it
            # alone: the new image is still left out.
            lines = read(os.path.join(kit, "kit.sha256")).split(b"\n")
            digest = hashlib.sha256(read(os.path.join(kit, "setup.ini"))).hexdigest().encode()
            lines[1] = digest + b" *setup.ini"
            with open(os.path.join(kit, "kit.sha256"), "wb") as out:
                out.write(b"\n".join(lines))
            sign(kit, self.private)

        cases = [
            ("a bit of the signature flipped", flip_bit, [("seal-signature-bad", "kit.sha256.sig")]),
            ("another key's signature", lambda kit: sign(kit, self.other_private),
             [("seal-signature-bad", "kit.sha256.sig")]),
            ("no signature", lambda kit: os.remove(os.path.join(kit, "kit.sha256.sig")),
             [("seal-signature-missing", "kit.sha256.sig")]),
            ("a listed image changed", change_image, [("seal-file-changed", "CARD_A.rom")]),
            ("an image left out", add_section, [("seal-file-unlisted", "CARD_C.rom")]),
            ("no seal", lambda kit: os.remove(os.path.join(kit, "kit.sha256")), [("seal-missing", "kit.sha256")]),
            # A DLL the flasher would load by its bare name: named, though
            # the updater, staging listed files alone, would never run it.
            ("a file planted", lambda kit: write(os.path.join(kit, "helper.dll"), b"MZ planted"),
             [("seal-file-unlisted", "helper.dll")]),
            ("a sub-folder", lambda kit: os.makedirs(os.path.join(kit, "data")), [("seal-subfolder", "data")]),
        ]
        for name, change, expected in cases:
            with self.subTest(name):
                kit = self.sealed_kit()
                change(kit)
                code, document = self.check([windows_path(kit), "--key", self.public_path()])
                self.assertEqual(code, 1)
                self.assertEqual(self.found(document), expected)

    def test_a_list_of_65536_bytes_is_read_one_of_65537_is_not(self):
        # The platform's read of the list, which the updater shares.
        kit = self.sealed_kit()
        listed = read(os.path.join(kit, "kit.sha256"))
        for size, found in ((65536, [("seal-line-unreadable", "kit.sha256")]),
                            (65537, [("seal-list-unreadable", "kit.sha256")])):
            with self.subTest(size=size):
                # One line that no reader takes fills the list to its size.
                write(os.path.join(kit, "kit.sha256"), listed + b"x" * (size - len(listed)))
                sign(kit, self.private)
                code, document = self.check([windows_path(kit), "--key", self.public_path()])
                self.assertEqual((code, document["seal"]["read"], self.found(document)), (1, size == 65536, found))

    def test_a_key_that_cant_be_taken_checks_nothing(self):
        kit = self.sealed_kit()
        cases = [
            ("a P-384 key", self.public_path("p384"), "key-not-p256"),
            ("the private key given by mistake", windows_path(self.private), "key-not-p256"),
            ("no such file", windows_path(os.path.join(self.keys, "none.pem")), "key-unreadable"),
        ]
        for name, key, reason_code in cases:
            with self.subTest(name):
                code, document = self.check([windows_path(kit), "--key", key])
                self.assertEqual((code, document["not_checked"]["code"]), (2, reason_code))
                self.assertIsNone(document["kit_folder"])

    def test_seal_refuses_a_kit_with_problems_and_writes_whole_or_not_at_all(self):
        kit = suite().kit({"setup.ini": ini(("CARD_A", [TAIL]), ("CARD_B", [OTHER])), "CARD_A.rom": rom_image()})
        before = snapshot(kit)
        code, document = self.check([windows_path(kit), "--seal"])
        self.assertEqual((code, document["seal"]["sealing"]), (1, "refused"))
        self.assertEqual(self.found(document), [("image-missing", "CARD_B.rom")])
        self.assertEqual(snapshot(kit), before)

        # A folder nobody may write to: nothing written, and no file of its
        # own left behind.
        with open(os.path.join(kit, "CARD_B.rom"), "wb") as out:
            out.write(rom_image(units=8))
        before = snapshot(kit)
        subprocess.run(["chattr", "+i", kit], check=True)
        try:
            code, output = check_kit([windows_path(kit), "--seal"])
            _, document = self.check([windows_path(kit), "--seal"])
        finally:
            subprocess.run(["chattr", "-i", kit], check=True)
        self.assertEqual(code, 2, output)
        self.assertTrue(output.splitlines()[-1].startswith("Cannot seal: kit.sha256 can't be written"), output)
        self.assertEqual((document["seal"]["sealing"], document["not_checked"]["code"]), ("failed", "seal-unwritable"))
        self.assertEqual(snapshot(kit), before)

    def test_seal_never_hashes_a_file_another_program_is_writing(self):
        # A companion only the seal reads: the kit's own check passes it by.
        kit = suite().kit({"setup.ini": ini(("CARD_A", [TAIL])), "CARD_A.rom": rom_image(),
                           "helper.dll": b"MZ a companion, being copied in"})
        before = snapshot(kit)
        end = suite().hold("write", windows_path(os.path.join(kit, "helper.dll")))
        try:
            code, document = self.check([windows_path(kit), "--seal"])
        finally:
            end()
        cannot = document["not_checked"] or {}
        self.assertEqual((code, document["seal"]["sealing"], cannot.get("code")), (2, "failed", "seal-unwritable"))
        self.assertTrue(cannot["reason"].startswith('"helper.dll" can\'t be read to be hashed'), cannot)
        self.assertEqual(snapshot(kit), before)


if __name__ == "__main__":
    unittest.main()
