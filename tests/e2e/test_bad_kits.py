"""Hostile kits end to end: one table, each row a kit folder and exactly
what must come of it (the message, the exit code, the flasher runs). After
every row each file and folder that was in the kit before the run is byte
for byte unchanged, and nothing was added but the flasher's report."""

import os
import random
import unittest
from dataclasses import dataclass, field

from harness import map_drive, rom_image, sign_on_report, snapshot, suite, unmap_drive, windows_path

MISMATCH = "Your graphic card of current system don't mach this VBIOS."
RESTART = "The BIOS will be available after reboot your computer, if you need to reboot?."
FAILED = "The VBIOS update failed. Please do not reboot your computer."
TAIL = "SAMPLE-012 ABCDE"
CATALOG = "[CARD_A]\r\n%s\r\n" % TAIL
IMAGE = {"CARD_A.rom": rom_image()}
QUERY_REPORT = {"query": {"report": sign_on_report(TAIL)}}
ALL_FOUR = ["query", "pre", "image", "post"]
GIB = 1 << 30
ODD_NAME = 'my "best\\" \\card\\'  # blanks, double quotes and backslashes


def ini(*sections):
    """A catalogue of (name, lines) sections, with CR LF line ends."""
    return "".join("[%s]\r\n%s" % (name, "".join(line + "\r\n" for line in lines))
                   for name, lines in sections)


def fillers(count, width):
    """`count` distinct texts of `width` characters, none of them the tail."""
    return ["-" * (width - 2) + str(10 + i) for i in range(count)]


def write_big(path, size, byte):
    """A file of `size` bytes all equal to `byte`, written in 1 MiB blocks;
    of NULs it is made sparse, at no cost."""
    with open(path, "wb") as out:
        if byte == 0:
            out.truncate(size)
            return
        block = bytes([byte]) * (1 << 20)
        for _ in range(size // len(block)):
            out.write(block)


@dataclass
class Row:
    name: str
    files: dict = field(default_factory=dict)   # name -> bytes or str, laid into the kit
    plan: dict = field(default_factory=dict)    # the stand-in flasher's plan
    message: str = MISMATCH                     # the one box shown
    exit_code: int = 0
    runs: list = field(default_factory=lambda: ["query"])   # kinds of the flasher runs, in order
    added: set = field(default_factory=lambda: {"1.log"})    # what the run adds to the kit
    written: set = field(default_factory=set)   # files of the kit the query writes to
    flasher: bool = True                        # nvflash.exe lies in the kit
    prepare: object = None                      # prepare(kit) after the files are laid
    where: str = "plain"                        # plain, drive root, long path
    check: object = None                        # check(test, kit, result) for more


def report_is_a_folder(kit):
    os.mkdir(os.path.join(kit, "1.log"))


def gib_without_line_end(kit):
    write_big(os.path.join(kit, "1.log"), GIB, ord("x"))


def gib_of_nuls(kit):
    write_big(os.path.join(kit, "1.log"), GIB, 0)


def damaged(image):
    return ("The VBIOS image %s is missing or damaged. Nothing was written to your graphic card. "
            "Please copy the update kit again and check it." % image)


def sound_image_in_sub(kit):
    os.mkdir(os.path.join(kit, "sub"))
    with open(os.path.join(kit, "sub", "CARD_A.rom"), "wb") as out:
        out.write(rom_image())


def runs_in_the_drive_root(test, kit, result):
    test.assertEqual({r["cwd"] for r in result.runs}, {"Q:\\"})
    opened = [c.text(0) for c in result.named("CreateFileA")]
    test.assertIn("Q:\\\\1.log", opened)
    names = result.named("GetPrivateProfileSectionNamesA")
    test.assertEqual([c.text(2) for c in names], ["Q:\\\\setup.ini"])


def runs_in_the_long_path(test, kit, result):
    test.assertEqual({r["cwd"] for r in result.runs}, {windows_path(kit)})
    names = result.named("GetPrivateProfileSectionNamesA")
    test.assertEqual([c.text(2) for c in names], [windows_path(kit) + "\\setup.ini"])


# A list's bytes are its strings and their NULs; the NUL that closes it is
# one more, the 260th byte at most.
# Section names of 15 characters: 16 of them with their NULs fill 256 of the
# names list's 260 bytes.
NAMES_OF_15 = ["N%014d" % i for i in range(16)]
# 18 names of 13 characters and one of 5: 258 bytes, the count the platform
# gives a list that did not fit as well.
NAMES_OF_13 = ["N%012d" % i for i in range(18)]
# 14 names of 16 characters and one of 20: 259 bytes, 260 with the closing
# NUL; the platform counts them as 258 too.
NAMES_OF_16 = ["N%015d" % i for i in range(14)]
LAST_OF_20 = "CARD_" + "L" * 15


def flashes(image):
    def check(test, kit, result):
        test.assertEqual(result.runs[2]["argv"][1], image)
    return check


def changed_byte(image, at=100):
    return image[:at] + bytes([image[at] ^ 0x40]) + image[at + 1:]


# A chain of a PC-compatible image and an EFI one; a 4 MiB file whose first
# image is as long as an image gets, with bytes after the chain.
CHAIN = rom_image(last=False) + rom_image(units=8, code_type=3)
LARGE = rom_image(units=255, last=False) + rom_image(units=16, code_type=3)
LARGE += bytes(4 * (1 << 20) - len(LARGE))

ROWS = [
    # The image is walked before any flash command: a broken one never
    # reaches the flasher, and no restart is offered.
    Row("a damaged image", {"setup.ini": CATALOG, "CARD_A.rom": changed_byte(rom_image())}, QUERY_REPORT,
        message=damaged("CARD_A.rom"), exit_code=3),
    Row("a cut copy of the image", {"setup.ini": CATALOG, "CARD_A.rom": CHAIN[:3000]}, QUERY_REPORT,
        message=damaged("CARD_A.rom"), exit_code=3),
    Row("an image for another maker's card", {"setup.ini": CATALOG, "CARD_A.rom": rom_image(vendor=0x1234)},
        QUERY_REPORT, message=damaged("CARD_A.rom"), exit_code=3),
    Row("no image", {"setup.ini": CATALOG}, QUERY_REPORT, message=damaged("CARD_A.rom"), exit_code=3),
    Row("an image that is a folder", {"setup.ini": CATALOG}, QUERY_REPORT, message=damaged("CARD_A.rom"),
        exit_code=3, prepare=lambda kit: os.mkdir(os.path.join(kit, "CARD_A.rom"))),
    Row("a sound chain of two images", {"setup.ini": CATALOG, "CARD_A.rom": CHAIN}, QUERY_REPORT,
        message=RESTART, runs=ALL_FOUR),
    Row("a sound image of 4 MiB", {"setup.ini": CATALOG, "CARD_A.rom": LARGE}, QUERY_REPORT,
        message=RESTART, runs=ALL_FOUR),
    Row("a sound image of 256 KiB, one image of 512 units", {"setup.ini": CATALOG, "CARD_A.rom": rom_image(units=512)},
        QUERY_REPORT, message=RESTART, runs=ALL_FOUR),
    Row("no nvflash.exe", {"setup.ini": CATALOG, **IMAGE}, QUERY_REPORT,
        flasher=False, runs=[], added=set()),
    Row("no setup.ini", dict(IMAGE), QUERY_REPORT),
    Row("empty setup.ini", {"setup.ini": "", **IMAGE}, QUERY_REPORT),
    Row("binary setup.ini", {"setup.ini": random.Random(5).randbytes(8192), **IMAGE}, QUERY_REPORT),
    Row("a setup.ini of NULs", {"setup.ini": bytes(4096), **IMAGE}, QUERY_REPORT),
    Row("tail on a section's 15th line of 16 characters: still within 260 bytes",
        {"setup.ini": ini(("CARD_A", fillers(14, 16) + [TAIL])), **IMAGE}, QUERY_REPORT,
        message=RESTART, runs=ALL_FOUR),
    Row("tail on a section's 16th line: past the 260 bytes",
        {"setup.ini": ini(("CARD_A", fillers(15, 16) + [TAIL])), **IMAGE}, QUERY_REPORT),
    Row("a longer line that the 260 bytes cut to the tail",
        {"setup.ini": ini(("CARD_A", fillers(13, 16) + ["Q" * 20, TAIL + "XYZ"])), **IMAGE},
        QUERY_REPORT),
    Row("a section's lines of 258 bytes, counted as a cut list is: the last is whole",
        {"setup.ini": ini(("CARD_A", fillers(13, 16) + ["Q" * 19, TAIL])), **IMAGE}, QUERY_REPORT,
        message=RESTART, runs=ALL_FOUR),
    Row("a section's lines of 259 bytes, 260 with the closing NUL: the last is whole",
        {"setup.ini": ini(("CARD_A", fillers(13, 16) + ["Q" * 20, TAIL])), **IMAGE}, QUERY_REPORT,
        message=RESTART, runs=ALL_FOUR),
    Row("section names of 258 bytes, counted as a cut list is: the last is whole",
        {"setup.ini": ini(*[(n, ["x"]) for n in NAMES_OF_13], ("CARD5", [TAIL])), "CARD5.rom": rom_image()},
        QUERY_REPORT, message=RESTART, runs=ALL_FOUR, check=flashes("CARD5.rom")),
    Row("section names of 259 bytes, 260 with the closing NUL: the last is whole",
        {"setup.ini": ini(*[(n, ["x"]) for n in NAMES_OF_16], (LAST_OF_20, [TAIL])),
         LAST_OF_20 + ".rom": rom_image()},
        QUERY_REPORT, message=RESTART, runs=ALL_FOUR, check=flashes(LAST_OF_20 + ".rom")),
    Row("matching section named past the names' 260 bytes",
        {"setup.ini": ini(*[(n, ["x"]) for n in NAMES_OF_15], ("CARD_A", [TAIL])), **IMAGE},
        QUERY_REPORT),
    Row("a name that the 260 bytes cut to another section's name",
        {"setup.ini": ini(*[(n, ["x"]) for n in NAMES_OF_15], ("CARD_AEXTRA", ["x"]), ("CA", [TAIL])),
         "CA.rom": rom_image()}, QUERY_REPORT),
    # The query adds a byte to each big report: only a report it wrote is read.
    Row("a report of 1 GiB without a line end", {"setup.ini": CATALOG, **IMAGE},
        {"query": {"append": b"x"}}, prepare=gib_without_line_end, added=set(), written={"1.log"}),
    Row("a report of 1 GiB of NUL bytes", {"setup.ini": CATALOG, **IMAGE},
        {"query": {"append": b"\0"}}, prepare=gib_of_nuls, added=set(), written={"1.log"}),
    Row("a report of NUL bytes written by the query", {"setup.ini": CATALOG, **IMAGE},
        {"query": {"report": bytes(200000)}}),
    Row("a report that is a folder", {"setup.ini": CATALOG, **IMAGE}, QUERY_REPORT,
        prepare=report_is_a_folder, added=set()),
    Row("flasher crashes during the query", {"setup.ini": CATALOG, **IMAGE}, {"query": "crash"},
        added=set()),
    Row("flasher crashes during the image command", {"setup.ini": CATALOG, **IMAGE},
        dict(QUERY_REPORT, image="crash"), message=FAILED, exit_code=2, runs=ALL_FOUR),
    Row("image command exits with 1", {"setup.ini": CATALOG, **IMAGE},
        dict(QUERY_REPORT, image="exit=1"), message=FAILED, exit_code=2, runs=ALL_FOUR),
    Row("image command exits with -1", {"setup.ini": CATALOG, **IMAGE},
        dict(QUERY_REPORT, image="exit=-1"), message=FAILED, exit_code=2, runs=ALL_FOUR),
    # No Windows file has such a name: the image is found missing, and the
    # flasher is never handed a name that could reach another file.
    Row("image name with blanks, double quotes and backslashes",
        {"setup.ini": ini((ODD_NAME, [TAIL]))}, QUERY_REPORT, message=damaged(ODD_NAME + ".rom"),
        exit_code=3),
    # Names the flasher would read from elsewhere than the file judged, or
    # as an option: never handed over, though a sound file lies where the
    # check would look.
    Row("an image name from the root of the drive", {"setup.ini": ini(("\\sub\\CARD_A", [TAIL]))},
        QUERY_REPORT, message=damaged("\\sub\\CARD_A.rom"), exit_code=3, prepare=sound_image_in_sub),
    Row("an image name with slashes", {"setup.ini": ini(("/sub/CARD_A", [TAIL]))},
        QUERY_REPORT, message=damaged("/sub/CARD_A.rom"), exit_code=3, prepare=sound_image_in_sub),
    Row("an image name on a drive of its own", {"setup.ini": ini(("C:CARD_A", [TAIL])), **IMAGE},
        QUERY_REPORT, message=damaged("C:CARD_A.rom"), exit_code=3),
    Row("an image name that reads as an option", {"setup.ini": ini(("-L1", [TAIL])), "-L1.rom": rom_image()},
        QUERY_REPORT, message=damaged("-L1.rom"), exit_code=3),
    Row("working directory at the root of drive Q:", {"setup.ini": CATALOG, **IMAGE},
        QUERY_REPORT, message=RESTART, runs=ALL_FOUR, where="drive root",
        check=runs_in_the_drive_root),
    Row("working directory of 200 characters", {"setup.ini": CATALOG, **IMAGE}, QUERY_REPORT,
        message=RESTART, runs=ALL_FOUR, where="long path", check=runs_in_the_long_path),
]


class BadKits(unittest.TestCase):

    def kit_for(self, row):
        if row.where == "long path":
            base = suite().folder("long")
            # Z: and the Unix path: the last folder pads it to 200 characters.
            path = os.path.join(base, "k" * (200 - len(windows_path(base)) - 1))
            self.assertEqual(len(windows_path(path)), 200)
            return suite().kit(row.files, flasher=row.flasher, path=path)
        return suite().kit(row.files, flasher=row.flasher)

    def run_row(self, row, kit):
        # No to the restart question; OK to a message.
        answers = ["no"] if row.message == RESTART else ["ok"]
        if row.where != "drive root":
            return suite().run(kit, answers=answers, plan=row.plan)
        map_drive("q", kit)
        try:
            return suite().run(kit, answers=answers, plan=row.plan)
        finally:
            unmap_drive("q")

    def test_each_bad_kit_ends_exactly_so_and_leaves_the_kit_as_it_was(self):
        for row in ROWS:
            with self.subTest(row.name):
                kit = self.kit_for(row)
                try:
                    if row.prepare:
                        row.prepare(kit)
                    before = snapshot(kit)
                    result = self.run_row(row, kit)
                    after = snapshot(kit)
                    self.assertEqual([(text, caption) for text, caption, _, _ in result.messages()],
                                     [(row.message, "Warning")])
                    self.assertEqual(result.exit_code, row.exit_code)
                    self.assertEqual([r["kind"] for r in result.runs], row.runs)
                    if row.check:
                        row.check(self, kit, result)
                    kept = {name: value for name, value in before.items() if name not in row.written}
                    self.assertEqual({name: after[name] for name in kept}, kept,
                                     "a file of the kit changed")
                    for name in row.written:
                        self.assertNotEqual(after[name], before[name], name + " was not written")
                    self.assertEqual(set(after) - set(before), row.added)
                finally:
                    # The big reports go at once: the suite's folder keeps the rest.
                    big = os.path.join(kit, "1.log")
                    if os.path.isfile(big) and os.path.getsize(big) >= GIB:
                        os.remove(big)


if __name__ == "__main__":
    unittest.main()
