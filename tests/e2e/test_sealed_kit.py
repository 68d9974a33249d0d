"""A sealed kit: the sealed build runs only on a kit whose list of hashes,
kit.sha256, its maker signed with the key built into it (kit.sha256.sig);
the unsealed build checks the hashes of a kit that has a list. Every file is
hashed through the handle that holds it to the end of the pass."""

import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import (FLASHER, HOLDER, PLANTED, PROGRAM, RESTART, fnv1a, loaded_dlls, rom_image, sign_on_report,
                     snapshot, suite, wide_opens, windows_path)

# The sealed build (tools/build.sh) carries the public half of a throwaway
# key that the build made; the tests sign with its private half.
BUILD = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(FLASHER))))
SEALED = os.environ.get("VBIOS_SEALED_EXE") or os.path.join(BUILD, "x64-sealed", "dist", "vbios-update.exe")
SEAL_KEY = os.environ.get("VBIOS_SEAL_KEY") or os.path.join(BUILD, "seal-test", "key.pem")

TAIL = "SAMPLE-012 ABCDE"
OTHER_TAIL = "SAMPLE-034 FGHIJ"
CATALOG = "[CARD_A]\r\n%s\r\n[CARD_B]\r\n%s\r\n" % (TAIL, OTHER_TAIL)
QUERY = {"query": {"report": sign_on_report(TAIL)}}
GENERIC_READ, GENERIC_WRITE, FILE_SHARE_READ = 0x80000000, 0x40000000, 1
REFUSED = (5, 32)


def seal_broken(what):
    return ("The update kit is not the one its maker sealed: %s. Nothing was written to your graphic card. "
            "Please copy the update kit again from its source." % what)


def manifest(folder, names, star=True, upper=False, end="\n"):
    """The list as sha256sum writes it for `names` of `folder`."""
    lines = []
    for name in names:
        with open(os.path.join(folder, name), "rb") as data:
            digest = hashlib.sha256(data.read()).hexdigest()
        lines.append("%s %s%s%s" % (digest.upper() if upper else digest, "*" if star else " ", name, end))
    return "".join(lines).encode("ascii")


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def sign(folder, key=SEAL_KEY):
    subprocess.run(["openssl", "dgst", "-sha256", "-sign", key, "-out", os.path.join(folder, "kit.sha256.sig"),
                    os.path.join(folder, "kit.sha256")], check=True)


def sealed_kit(program=SEALED, signed=True, path=None):
    """A kit of two cards, sealed and signed; the program is `program`."""
    folder = suite().kit({"setup.ini": CATALOG, "CARD_A.rom": rom_image(), "CARD_B.rom": rom_image(units=8)},
                         program=False, path=path)
    with open(program, "rb") as exe:
        write(folder, "vbios-update.exe", exe.read())
    write(folder, "kit.sha256", manifest(folder, ["nvflash.exe", "setup.ini", "CARD_A.rom", "CARD_B.rom"]))
    if signed:
        sign(folder)
    return folder


def flip_byte(folder, name, at=-1):
    with open(os.path.join(folder, name), "r+b") as data:
        data.seek(at, os.SEEK_END if at < 0 else os.SEEK_SET)
        byte = data.read(1)
        data.seek(-1, os.SEEK_CUR)
        data.write(bytes([byte[0] ^ 0x01]))


class ASealedKit(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.keys = tempfile.mkdtemp(prefix="other-key-")
        cls.other_key = os.path.join(cls.keys, "other.pem")
        subprocess.run(["openssl", "ecparam", "-genkey", "-name", "prime256v1", "-noout", "-out", cls.other_key],
                       check=True)

    def test_flashes_with_every_file_hashed_through_the_handle_that_holds_it(self):
        folder = sealed_kit()
        before = snapshot(folder)
        result = suite().run(folder, answers=["no"], plan=QUERY)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual(result.messages(), [(RESTART, "Warning", 4, 7)])
        self.assertEqual([r["kind"] for r in result.runs], ["query", "pre", "image", "post"])
        self.assertEqual(result.runs[2]["argv"][1], "CARD_A.rom")
        # The catalogue is held with writers shut out, as the flasher is.
        opened = {c.text(0).rsplit("\\", 1)[-1]: c for c in result.named("CreateFileA")}
        guard = opened["setup.ini"]
        self.assertEqual((guard.number(1), guard.number(2)), (GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ))
        self.assertEqual((opened["nvflash.exe"].number(1), opened["nvflash.exe"].number(2)),
                         (GENERIC_READ, FILE_SHARE_READ))
        # The seal's own files are opened through the long path form alone,
        # which reaches kit.sha256.sig in every kit folder the flasher's
        # names fit in (Wine applies no MAX_PATH to the wide calls).
        long_form = "\\\\?\\" + windows_path(folder) + "\\"
        self.assertEqual(set(wide_opens(result.calls, ["kit.sha256", "kit.sha256.sig"])),
                         {long_form + "kit.sha256", long_form + "kit.sha256.sig"})
        after = snapshot(folder)
        self.assertEqual({n: after[n] for n in before}, before)

    def test_a_planted_bcrypt_dll_is_not_loaded(self):
        # CNG comes from the system folder, never from the kit folder, which
        # others may write. The planted stand-in records where it was loaded.
        folder = sealed_kit()
        shutil.copy(os.path.join(PLANTED, "setupapi.dll"), os.path.join(folder, "bcrypt.dll"))
        record = os.path.join(suite().folder("planted"), "loaded.txt")
        env = {"WINEDLLOVERRIDES": suite().env["WINEDLLOVERRIDES"] + ";bcrypt=n,b",
               "PLANTED_DLL_RECORD": windows_path(record)}
        result = suite().run(folder, answers=["no"], plan=QUERY, extra_env=env)
        self.assertFalse(os.path.exists(record))
        bcrypt = [(path.lower(), kind) for path, kind in loaded_dlls(result.trace, "vbios-update.exe")
                  if path.lower().endswith("\\bcrypt.dll")]
        self.assertEqual(bcrypt, [("c:\\windows\\system32\\bcrypt.dll", "builtin")])
        self.assertEqual(result.exit_code, 0)
        self.assertEqual([r["kind"] for r in result.runs], ["query", "pre", "image", "post"])

    def test_a_kit_that_is_not_the_one_sealed_runs_no_flasher_command(self):
        # Each exit 5 with one box naming the file; none runs a flasher
        # command, but for the image, which is told after the query.
        def changed(name):
            return lambda folder: flip_byte(folder, name)

        def line_moved(folder):
            write(folder, "setup.ini", ("[CARD_A]\r\n[CARD_B]\r\n%s\r\n%s\r\n" % (OTHER_TAIL, TAIL)).encode())

        def other_image(folder):
            with open(os.path.join(folder, "CARD_B.rom"), "rb") as b:
                write(folder, "CARD_A.rom", b.read())

        def unsigned(folder):
            os.remove(os.path.join(folder, "kit.sha256.sig"))

        def other_signer(folder):
            sign(folder, self.other_key)

        def line_edited(folder):
            # Another flasher, and its line made to match it: the list
            # no longer is the one signed.
            flip_byte(folder, "nvflash.exe", at=0x200)
            names = ["nvflash.exe", "setup.ini", "CARD_A.rom", "CARD_B.rom"]
            write(folder, "kit.sha256", manifest(folder, names))

        def no_seal(folder):
            os.remove(os.path.join(folder, "kit.sha256"))
            os.remove(os.path.join(folder, "kit.sha256.sig"))

        def unlisted_image(folder):
            write(folder, "kit.sha256", manifest(folder, ["nvflash.exe", "setup.ini", "CARD_B.rom"]))
            sign(folder)

        def unreadable_line(folder):
            with open(os.path.join(folder, "kit.sha256"), "ab") as out:
                out.write(b"not a line of a list\n")
            sign(folder)

        cases = [
            ("a byte of the flasher", changed("nvflash.exe"), "nvflash.exe has been changed", []),
            ("a byte of the catalogue", changed("setup.ini"), "setup.ini has been changed", []),
            ("a catalogue line moved to another section", line_moved, "setup.ini has been changed", []),
            ("a byte of the image", changed("CARD_A.rom"), "CARD_A.rom has been changed", ["query"]),
            ("another sound image in its place", other_image, "CARD_A.rom has been changed", ["query"]),
            ("an image the list leaves out", unlisted_image, "CARD_A.rom is not listed in its seal", ["query"]),
            ("no signature", unsigned, "the signature kit.sha256.sig is missing", []),
            ("a signature by another key", other_signer, "the signature kit.sha256.sig is not its maker's", []),
            ("a line edited to match a changed flasher", line_edited,
             "the signature kit.sha256.sig is not its maker's", []),
            ("a line that can't be read", unreadable_line, "its seal kit.sha256 can't be read", []),
            ("no seal at all", no_seal, "its seal kit.sha256 is missing", []),
        ]
        for name, spoil, what, runs in cases:
            with self.subTest(name):
                folder = sealed_kit()
                spoil(folder)
                before = snapshot(folder)
                result = suite().run(folder, answers=["ok"], plan=QUERY)
                self.assertEqual(result.exit_code, 5)
                self.assertEqual(result.messages(), [(seal_broken(what), "Warning", 0, 1)])
                self.assertEqual([r["kind"] for r in result.runs], runs)
                after = snapshot(folder)
                self.assertEqual({n: after[n] for n in before if n != "1.log"}, before)

    def test_an_image_is_hashed_to_its_last_byte(self):
        # A chain of two images, 600 KiB (the second not PC-compatible, its
        # initialization size unchecked): past the first blocks the hash
        # reads and the staged copy is written in, and larger than the
        # flasher, so that only the image's own verdict tells a hash or a
        # copy that stops short.
        cases = [
            ("sound", False, 0, [RESTART], ["query", "pre", "image", "post"]),
            ("its last byte changed", True, 5, [seal_broken("CARD_A.rom has been changed")], ["query"]),
        ]
        for name, changed, exit_code, messages, runs in cases:
            with self.subTest(name):
                folder = sealed_kit()
                image = rom_image(units=255, last=False) + rom_image(units=945, code_type=3)
                write(folder, "CARD_A.rom", image)
                write(folder, "kit.sha256", manifest(folder, ["nvflash.exe", "setup.ini", "CARD_A.rom"]))
                sign(folder)
                if changed:
                    flip_byte(folder, "CARD_A.rom")
                result = suite().run(folder, answers=["no" if exit_code == 0 else "ok"], plan=QUERY)
                self.assertEqual(result.exit_code, exit_code)
                self.assertEqual([m[0] for m in result.messages()], messages)
                self.assertEqual([r["kind"] for r in result.runs], runs)
                if not changed:
                    self.assertEqual(result.runs[2]["image_read"], {"size": len(image), "fnv1a": fnv1a(image)})

    def test_the_catalogue_and_the_flasher_cannot_be_changed_during_the_pass(self):
        # Reached through a link that is re-pointed during the query at a
        # kit with another catalogue and another program, the kit folder's
        # path names them: the pass reads and starts its staged copies all
        # the same. Another catalogue, another program are written into,
        # copied over, renamed over, and the file deleted, renamed away and
        # saved the editors' way: the staged catalogue during the query, the
        # staged flasher during the run before the image, the kit's own two
        # after it. Each attempt fails; the image sealed is flashed.
        from test_staged_reach import relink_during
        with open(HOLDER, "rb") as other:
            another_program = other.read()
        other_catalogue = ("[CARD_B]\r\n%s\r\n" % TAIL).encode()
        real = sealed_kit()
        before = snapshot(real)
        other = os.path.join(suite().folder("other"), "kit")
        shutil.copytree(real, other)
        write(other, "setup.ini", other_catalogue)
        write(other, "nvflash.exe", another_program)
        link = os.path.join(suite().folder("profile"), "kit")
        os.symlink(real, link)
        held, swapper = relink_during("query", link, other)
        attempts = (("query", "setup.ini", other_catalogue), ("pre", "nvflash.exe", another_program),
                    ("image", windows_path(os.path.join(real, "setup.ini")), other_catalogue),
                    ("post", windows_path(os.path.join(real, "nvflash.exe")), another_program))
        plan = {kind: {"tamper": data, "target": target, "save": target} for kind, target, data in attempts}
        plan["query"].update(held, report=sign_on_report(TAIL))
        result = suite().run(real, answers=["no"], plan=plan, through_cmd=["cd /d " + windows_path(link)],
                             program=windows_path(link) + "\\vbios-update.exe")
        swapper.join()
        self.assertEqual(result.exit_code, 0)
        self.assertEqual([r["kind"] for r in result.runs], ["query", "pre", "image", "post"])
        (staged,) = {r["cwd"] for r in result.runs}
        self.assertEqual({r["self"] for r in result.runs}, {staged + "\\nvflash.exe"})
        for run, (kind, target, _) in zip(result.runs, attempts):
            for attempt in ("write", "copy", "replace", "delete", "rename"):
                self.assertIn(run["tamper"][attempt], REFUSED, (kind, target, attempt))
            self.assertIn(run["save"]["rename"], REFUSED, (kind, target))
        self.assertEqual(result.runs[2]["argv"][1], "CARD_A.rom")
        with open(os.path.join(real, "CARD_A.rom"), "rb") as image:
            self.assertEqual(result.runs[2]["image_read"]["fnv1a"], fnv1a(image.read()))
        after = snapshot(real)
        self.assertEqual({n: after[n] for n in before}, before)


class AnUnsealedBuildWithAList(unittest.TestCase):

    def test_a_list_written_as_sha256sum_may_write_it_flashes(self):
        # Text-mode separators, CR LF and upper-case digits; no signature.
        folder = suite().kit({"setup.ini": CATALOG, "CARD_A.rom": rom_image(), "CARD_B.rom": rom_image(units=8)})
        names = ["nvflash.exe", "setup.ini", "CARD_A.rom"]
        write(folder, "kit.sha256", manifest(folder, names, star=False, upper=True, end="\r\n"))
        result = suite().run(folder, answers=["no"], plan=QUERY)
        self.assertEqual(result.exit_code, 0)
        self.assertEqual([r["kind"] for r in result.runs], ["query", "pre", "image", "post"])

    def test_a_changed_listed_file_ends_the_pass(self):
        for name, runs in (("setup.ini", []), ("CARD_A.rom", ["query"])):
            with self.subTest(name):
                folder = suite().kit({"setup.ini": CATALOG, "CARD_A.rom": rom_image()})
                write(folder, "kit.sha256", manifest(folder, ["nvflash.exe", "setup.ini", "CARD_A.rom"]))
                flip_byte(folder, name)
                result = suite().run(folder, answers=["ok"], plan=QUERY)
                self.assertEqual(result.exit_code, 5)
                self.assertEqual(result.messages(), [(seal_broken(name + " has been changed"), "Warning", 0, 1)])
                self.assertEqual([r["kind"] for r in result.runs], runs)

    def test_a_list_another_program_has_open_for_writing_is_not_taken_for_no_list(self):
        # It is there, so it is no kit without a list: neither build runs
        # the kit unchecked.
        for build, program in (("unsealed", PROGRAM), ("sealed", SEALED)):
            with self.subTest(build):
                folder = sealed_kit(program=program)
                before = snapshot(folder)
                end = suite().hold("write", windows_path(folder) + "\\kit.sha256")
                try:
                    result = suite().run(folder, answers=["ok"], plan=QUERY)
                finally:
                    end()
                self.assertEqual(result.exit_code, 5)
                self.assertEqual(result.messages(),
                                 [(seal_broken("its seal kit.sha256 can't be read"), "Warning", 0, 1)])
                self.assertEqual(result.runs, [])
                self.assertEqual(snapshot(folder), before)


if __name__ == "__main__":
    unittest.main()
