"""Prints the key under which clang-tidy's clean result for one source file
is kept: the SHA-256 of everything that result depends on. That is the
translation unit as the file's compile command preprocesses it (the file
and every header it reaches, as this machine has them), the command itself,
and the texts given after the root (the tool's version, its configuration,
its arguments). The work tree's own path is taken out of all of them, so
that a fresh clone elsewhere finds the results of an earlier one.

    analysis_key.py DATABASE SOURCE ROOT [TEXT...]

Exits non-zero, printing nothing, when the file can't be preprocessed:
then there is no key, and the file is analysed.
"""

import hashlib
import json
import shlex
import subprocess
import sys


def main():
    database, source, root, *texts = sys.argv[1:]
    entries = sorted((e for e in json.load(open(database)) if e["file"] == source),
                     key=lambda e: e["command"])
    if not entries:
        return 1
    digest = hashlib.sha256()

    def add(data):
        data = data.replace(root.encode(), b"@ROOT@")
        digest.update(len(data).to_bytes(8, "little"))
        digest.update(data)

    for text in texts:
        add(text.encode())
    for entry in entries:
        add(entry["command"].encode())
        args, skip = [], False
        for arg in shlex.split(entry["command"]):
            if skip:
                skip = False
            elif arg in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
            elif arg not in ("-c", "-MD", "-MMD"):
                args.append(arg)
        unit = subprocess.run(args + ["-E"], cwd=entry["directory"], capture_output=True)
        if unit.returncode != 0:
            return 1
        add(unit.stdout)
    print(digest.hexdigest())
    return 0


if __name__ == "__main__":
    sys.exit(main())
