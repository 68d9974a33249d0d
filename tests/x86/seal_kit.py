#!/usr/bin/env python3
"""Lays out a sealed kit for the i386 machine, which has no openssl: the
catalogue, one image, the x86 stand-in flasher, kit.sha256 as sha256sum
writes it, and its signature made with the sealed build's throwaway key.
Usage: seal_kit.py FOLDER FLASHER KEY"""

import hashlib
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import rom_image  # noqa: E402

TAIL = "SAMPLE-012 ABCDE"


def main(folder, flasher, key):
    os.makedirs(folder, exist_ok=True)
    shutil.copy(flasher, os.path.join(folder, "nvflash.exe"))
    with open(os.path.join(folder, "setup.ini"), "wb") as out:
        out.write(("[CARD_A]\r\n%s\r\n" % TAIL).encode())
    with open(os.path.join(folder, "CARD_A.rom"), "wb") as out:
        out.write(rom_image())
    lines = []
    for name in ("nvflash.exe", "setup.ini", "CARD_A.rom"):
        with open(os.path.join(folder, name), "rb") as data:
            lines.append("%s *%s\n" % (hashlib.sha256(data.read()).hexdigest(), name))
    with open(os.path.join(folder, "kit.sha256"), "w") as out:
        out.write("".join(lines))
    subprocess.run(["openssl", "dgst", "-sha256", "-sign", key, "-out", os.path.join(folder, "kit.sha256.sig"),
                    os.path.join(folder, "kit.sha256")], check=True)


if __name__ == "__main__":
    main(*sys.argv[1:4])
