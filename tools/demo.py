"""One whole update pass of the x64 program under Wine, on a fresh copy of
the sample kit, with the stand-in flasher; run by ./run.

Prints the flasher command lines that ran, the message that was shown and
the exit code, and saves a screenshot of the message box. The program runs
in a Wine virtual desktop, so that the box has the frame and caption a
technician sees on Windows.
"""

import os
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("VBIOS_EXE", os.path.join(ROOT, "dist", "x64", "vbios-update.exe"))
os.environ.setdefault("VBIOS_FLASHER", os.path.join(ROOT, "build", "x64", "tests", "e2e", "nvflash.exe"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import harness  # noqa: E402


def main():
    answer = sys.argv[1] if len(sys.argv) > 1 else "no"
    print("Preparing a fresh Wine prefix and virtual display...", flush=True)
    suite = harness.Suite(desktop="640x400")
    kit = os.path.join(suite.folder("demo"), "kit")
    shutil.copytree(os.path.join(ROOT, "examples", "kit"), kit)
    suite.kit(path=kit)  # adds the program and the stand-in flasher
    with open(os.path.join(ROOT, "examples", "standin-report.log"), "rb") as data:
        report = data.read()

    result = suite.run(kit, answers=[answer], plan={"query": {"report": report}}, screenshot=True)

    print("Kit folder:", harness.windows_path(kit))
    print("Flasher runs:")
    for line in result.command_lines():
        print("  " + line)
    for text, caption, style, answered in result.messages():
        print("Message box: [%s] %s (style %d, answered %s)" %
              (caption, text, style, {1: "OK", 6: "Yes", 7: "No"}.get(answered, answered)))
    if result.boxes:
        shot = os.path.join(ROOT, "build", "run", "message-box.png")
        os.makedirs(os.path.dirname(shot), exist_ok=True)
        shutil.copy(result.boxes[0], shot)
        print("Screenshot:", shot)
    print("Exit code:", result.exit_code)
    return 0


if __name__ == "__main__":
    sys.exit(main())
