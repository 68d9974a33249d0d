"""End-to-end harness: runs the real vbios-update.exe under Wine (the x64
build here, the x86 build inside the i386 machine of tests/x86/).

One Wine prefix and one virtual display serve the whole suite run. Each run
gets a kit folder (the program, the stand-in flasher, a catalogue, images),
answers the message boxes it shows, and hands back what happened: the exit
code, the flasher runs as the stand-in recorded them, and the platform calls
of the program's own process read from Wine's relay trace.
"""

import atexit
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

PROGRAM = os.environ.get("VBIOS_EXE", "")
FLASHER = os.environ.get("VBIOS_FLASHER", "")
# Built beside the stand-in flasher: holds a named object that is no mutex,
# or a lock on a byte of a file.
HOLDER = os.path.join(os.path.dirname(FLASHER), "holder.exe")
# Also built there: answers a message box from inside Wine (answer_box.cpp).
ANSWER_BOX = os.path.join(os.path.dirname(FLASHER), "answer-box.exe")
# And this: runs a program on a window station nobody can see, as a
# deployment tool running as SYSTEM does (hidden_station.cpp).
HIDDEN_STATION = os.path.join(os.path.dirname(FLASHER), "hidden-station.exe")
BUTTON_IDS = {"ok": 1, "yes": 6, "no": 7}
# Wine's own fonts, as Debian's fonts-wine installs them.
WINE_FONTS = "/usr/share/wine/fonts"

# Every platform call the suite asserts on. Wine forwards some of advapi32's
# exports to kernelbase, so both names are traced.
RELAY_INCLUDE = ";".join([
    "user32.MessageBoxA", "user32.ExitWindowsEx",
    "kernel32.CreateProcessA", "kernel32.GetCurrentDirectoryW", "kernel32.SetCurrentDirectoryA",
    "kernel32.CreateFileA", "kernel32.CreateFileW", "kernelbase.CreateFileW", "kernel32.GetPrivateProfileSectionNamesA",
    "kernel32.GetPrivateProfileSectionA", "kernel32.WaitForSingleObject",
    "kernel32.CloseHandle", "kernel32.LockFileEx", "kernel32.CreateMutexA", "kernelbase.LockFileEx",
    "kernelbase.CreateMutexA", "kernel32.CreateDirectoryW", "kernelbase.CreateDirectoryW",
    "advapi32.ConvertStringSecurityDescriptorToSecurityDescriptorW",
    "sechost.ConvertStringSecurityDescriptorToSecurityDescriptorW",
    "advapi32.OpenProcessToken", "advapi32.LookupPrivilegeValueA",
    "advapi32.AdjustTokenPrivileges", "kernelbase.OpenProcessToken",
    "kernelbase.AdjustTokenPrivileges",
    "setupapi.SetupDiGetClassDevsA", "setupapi.SetupDiEnumDeviceInfo",
    "setupapi.SetupDiGetDeviceRegistryPropertyA", "setupapi.SetupDiDestroyDeviceInfoList",
    "kernel32.GetACP", "kernel32.WideCharToMultiByte", "kernel32.MultiByteToWideChar",
    # The wide opens (above) and listings take the long path form.
    "kernel32.FindFirstFileW", "kernelbase.FindFirstFileW", "kernel32.FindFirstFileExW", "kernelbase.FindFirstFileExW",
])

# Lines are searched, not matched from their start: output that another
# process wrote without a line end may stand glued before a trace line.
CALL = re.compile(r"([0-9a-f]{4}):([0-9a-f]{4}):Call ([\w]+)\.(\w+)\((.*)\) ret=([0-9a-f]+)")
RET = re.compile(r"([0-9a-f]{4}):([0-9a-f]{4}):Ret  ([\w]+)\.(\w+)\(\) retval=([0-9a-f]+)(?: ret=([0-9a-f]+))?")
LOADED = re.compile(r'([0-9a-f]{4}):[0-9a-f]{4}:trace:loaddll:\w+ Loaded L"(.*)" at ')


# The boxes' texts, as the program shows them.
MISMATCH = "Your graphic card of current system don't mach this VBIOS."
RESTART = "The BIOS will be available after reboot your computer, if you need to reboot?."
FOLDER_BUSY = ("A VBIOS update is already running from this folder. Please wait for it to finish, "
               "or copy the update kit to this computer and start it there.")
MACHINE_BUSY = "A VBIOS update is already running on this computer. Please wait for it to finish."
FLASHER_BUSY = ("The BIOS of your graphic card is being written by another program right now (nvflash.exe is "
                "running). Please wait until it has finished.")


def windows_path(unix_path):
    """The path under which Wine's drive Z: shows a Unix path."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


@dataclass
class Call:
    function: str       # e.g. "MessageBoxA"
    args: list           # the arguments as Wine printed them
    retval: int = None   # the low 32 bits of the result

    def arg(self, index):
        return self.args[index]

    def number(self, index):
        """The argument as a 32-bit number (Wine may leave junk above it)."""
        return int(self.args[index].split(" ")[0], 16) & 0xFFFFFFFF

    def text(self, index):
        """The string that Wine printed beside a pointer argument, or None."""
        match = re.match(r'^[0-9a-f]+ (L?)"(.*)"$', self.args[index], re.S)
        return unescape(match.group(2)) if match else None


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            simple = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}
            if nxt in simple:
                out.append(simple[nxt])
                i += 2
                continue
            if nxt == "x":
                hexdigits = re.match(r"[0-9a-fA-F]{2}", text[i + 2:])
                if hexdigits:
                    out.append(chr(int(hexdigits.group(0), 16)))
                    i += 4
                    continue
            if nxt == "u":
                out.append(chr(int(text[i + 2:i + 6], 16)))
                i += 6
                continue
            if nxt.isdigit():
                octal = re.match(r"[0-7]{1,3}", text[i + 1:]).group(0)
                out.append(chr(int(octal, 8)))
                i += 1 + len(octal)
                continue
        out.append(text[i])
        i += 1
    return "".join(out)


def split_args(text):
    """Splits Wine's printed argument list at the commas outside strings."""
    args, current, quoted, i = [], "", False, 0
    while i < len(text):
        c = text[i]
        if quoted and c == "\\":
            current += text[i:i + 2]
            i += 2
            continue
        if c == '"':
            quoted = not quoted
        if c == "," and not quoted:
            args.append(current)
            current = ""
        else:
            current += c
        i += 1
    if current or args:
        args.append(current)
    return args


@dataclass
class Result:
    exit_code: int
    runs: list                       # the stand-in flasher's records, in order
    calls: list                      # Call records of the program's process
    boxes: list = field(default_factory=list)   # screenshots taken, one per box
    trace: str = ""
    record: str = ""                 # the stand-in's record file

    def runs_now(self):
        """The stand-in's records as they stand now: a flasher that outlived
        the program adds its own when it ends."""
        return read_records(self.record)

    def named(self, function):
        return [c for c in self.calls if c.function == function]

    def command_lines(self):
        return [run["command_line"] for run in self.runs]

    def messages(self):
        """(text, caption, style, answer) of every MessageBoxA call."""
        return [(c.text(1), c.text(2), c.number(3), c.retval) for c in self.named("MessageBoxA")]


class Suite:
    """The Wine prefix and the virtual display shared by a suite run."""

    def __init__(self, desktop=None, shared=None):
        """desktop: a size such as "640x400" runs every program of the prefix
        in a Wine virtual desktop of that size, where windows have the
        frame and caption a Windows machine draws (./run); the suite runs
        without one, each window an undecorated window of the display.
        shared: the file that share() wrote: this process then runs in the
        prefix, display and session named there, which another process made
        and ends (one CTest test per module), and adds a folder of its own."""
        if not os.path.isfile(PROGRAM) or not os.path.isfile(FLASHER):
            raise RuntimeError("build the x64 program and stand-in first: VBIOS_EXE=%r VBIOS_FLASHER=%r"
                               % (PROGRAM, FLASHER))
        self.counter = 0
        self.xvfb = None
        self.desktop = desktop
        self.keeper = None
        if shared:
            # Nothing here to end at exit: the session is the owner's.
            with open(shared) as data:
                where = json.load(data)
            self.root = tempfile.mkdtemp(prefix="module-", dir=where["root"])
            self.prefix, self.display = where["prefix"], where["display"]
            self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                            WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY=self.display)
            return
        self.root = tempfile.mkdtemp(prefix="vbios-e2e-")
        # A prefix made beforehand (the i386 machine carries one) saves the
        # first wineboot, which takes most of a minute under emulation.
        self.prefix = os.environ.get("VBIOS_WINEPREFIX") or os.path.join(self.root, "prefix")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        self.display = None
        atexit.register(self.close)
        # Wine's desktop belongs to the prefix's session, so the display is
        # there before the first Wine process starts.
        self.start_display()
        self.env["DISPLAY"] = self.display
        subprocess.run(["wineboot", "-i"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        # A persistent server keeps Wine's own services running between runs,
        # so each run starts in a fraction of a second. Runs are awaited through
        # the wine process itself: the program waits for its own children.
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120)
        # Quiet: the server outlives this process, and must not hold the
        # output of whatever started it (CTest waits for its end).
        subprocess.run(["wineserver", "-p"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wine(["reg", "add", r"HKCU\Software\Wine\Debug", "/v", "RelayInclude", "/t", "REG_SZ",
                   "/d", RELAY_INCLUDE, "/f"])
        self.wine(["reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
                   "/t", "REG_DWORD", "/d", "0", "/f"])
        if desktop:
            self.wine(["reg", "add", r"HKCU\Software\Wine\Explorer", "/v", "Desktop", "/t", "REG_SZ",
                       "/d", "Default", "/f"])
            self.wine(["reg", "add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", "Default", "/t", "REG_SZ",
                       "/d", desktop, "/f"])
            # The frame's buttons are glyphs of Wine's Marlett font. Debian's
            # Wine 8 looks for its own fonts in "<data folder>\../fonts", a
            # name its file calls refuse, so without this a fresh prefix has
            # neither Marlett nor Tahoma and the close button is drawn as an
            # "r"; the prefix's font path names where fonts-wine puts them.
            self.wine(["reg", "add", r"HKCU\Software\Wine\Fonts", "/v", "Path", "/t", "REG_SZ",
                       "/d", windows_path(WINE_FONTS), "/f"])
            # The desktop is made when the session starts: a new session.
            self.new_session()
        else:
            # One desktop for the whole suite. Wine starts the session's
            # desktop process with the first program that needs it, with
            # that program's display, and ends it a second after the last
            # one has gone. A run without a display that started it made a
            # desktop without a driver, on which the next runs' boxes failed
            # at once (MessageBoxA gave -1: a Yes test ran as though No had
            # been answered); and under emulation (the i386 machine) one
            # started anew may not be ready within the 10 s Wine waits for it.
            self.keep_desktop()

    def wine(self, args, **kwargs):
        """Runs a Wine command in the prefix, quietly."""
        return subprocess.run(["wine"] + args, env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=120, **kwargs).returncode

    def start_display(self):
        """Starts a virtual display on a number that Xvfb picks free itself
        and tells: suites started at one moment chose one number before,
        and the second server then exited, leaving its suite on the first's."""
        reader, writer = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=(writer,), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(writer)
        told = b""
        with os.fdopen(reader, "rb") as told_by:
            if select.select([told_by], [], [], 30)[0]:
                told = told_by.readline()
        if not told.strip().isdigit():
            self.xvfb.kill()
            self.xvfb.wait()
            self.xvfb = None
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + told.decode().strip()

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
            self.xvfb = None
        if os.environ.get("VBIOS_E2E_KEEP"):
            print("e2e: kept", self.root)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    def share(self, path):
        """Writes where the prefix, the display and the suite's folder are
        to the file `path`, for Suite(shared=path) in other processes, and
        leaves them running when this process ends: end_shared() ends them."""
        with open(path, "w") as out:
            json.dump({"root": self.root, "prefix": self.prefix, "display": self.display,
                       "xvfb": self.xvfb.pid}, out)
        atexit.unregister(self.close)

    def folder(self, name="run"):
        """A fresh folder for one test, outside every kit."""
        self.counter += 1
        path = os.path.join(self.root, "%s-%d" % (name, self.counter))
        os.makedirs(path)
        return path

    def kit(self, files=None, program=True, flasher=True, path=None):
        """Lays out a kit folder: the program, the stand-in flasher and `files`
        (name -> bytes or str). Returns its Unix path."""
        path = path or os.path.join(self.folder("kit"), "kit")
        os.makedirs(path, exist_ok=True)
        if program:
            shutil.copy(PROGRAM, os.path.join(path, "vbios-update.exe"))
        if flasher:
            shutil.copy(FLASHER, os.path.join(path, "nvflash.exe"))
        for name, content in (files or {}).items():
            data = content.encode("latin-1") if isinstance(content, str) else content
            with open(os.path.join(path, name), "wb") as out:
                out.write(data)
        return path

    def run(self, kit, answers=(), plan=None, args=(), program=None, display=True,
            screenshot=False, timeout=120, extra_env=None, through_cmd=(), hidden=None, on_box=None,
            before_start=None):
        """Runs the program with `kit` as its working directory.

        answers: how to answer each message box in turn: "ok", "yes" or "no".
        plan: {kind: "report=... exit=... crash"} for the stand-in flasher, or
              {kind: {"report": b"...", "append": b"...", "exit": 1}}, where
              bytes (report, append, tamper, any other given as bytes) are
              written to a file whose name the stand-in is given.
        program: the Unix path of the program, when it does not lie in the kit.
        display: False runs without a display, so no box can be shown.
        extra_env: more environment for the program, e.g. WINEPATH.
        through_cmd: commands that Wine's cmd runs before it starts the
              program, such as "set ProgramData=C:\\x" or "cd /d C:\\link":
              a Windows parent's environment and working directory, which
              Wine builds no other way. The program is then started by its
              Windows path, or by `program` when that is a Windows path.
        hidden: seconds: the program runs on a window station of its own,
              which nobody sees and where no box gets an answer, and is
              ended after that long; the exit code is then 259. Not with
              through_cmd.
        on_box: called with each box's index once it is shown, before it is
              answered, to see what the program has done by then.
        before_start: with hidden: the program's process is made suspended,
              and this is called with its process ID and a GetTickCount64
              reading that none of the program's own can be less than,
              before it runs its first instruction: what its names made of
              its process and its moment will be.
        """
        scratch = self.folder("out")
        record = os.path.join(scratch, "record.jsonl")
        plan_path = os.path.join(scratch, "plan.txt")
        with open(plan_path, "w") as out:
            for kind, action in (plan or {}).items():
                if isinstance(action, dict):
                    words = []
                    for key, value in action.items():
                        if key in ("report", "append", "tamper") or isinstance(value, bytes):
                            source = os.path.join(scratch, "%s.%s" % (kind, key))
                            with open(source, "wb") as data:
                                data.write(value)
                            value = windows_path(source)
                        words.append("%s=%s" % (key, value))
                    action = " ".join(words)
                out.write("%s %s\n" % (kind, action))
        env = dict(self.env, WINEDEBUG="+relay,+loaddll,+pid",
                   FLASHER_PLAN=windows_path(plan_path), FLASHER_RECORD=windows_path(record))
        env.update(extra_env or {})
        if not display:
            env["DISPLAY"] = ":%d" % (int(self.display[1:]) + 1000)  # no server there
        program = program or os.path.join(kit, "vbios-update.exe")
        trace_path = os.path.join(scratch, "trace.txt")
        # Wine hands on only the low 8 bits of an exit code (259 comes as 3):
        # the launcher writes the whole one here.
        exit_path = os.path.join(scratch, "exit.txt")
        boxes = []
        with open(trace_path, "wb") as trace, open(os.devnull, "wb") as devnull:
            started = program if program[1:3] == ":\\" else windows_path(program)
            command = ["wine", program] + list(args)
            if through_cmd:
                command = ["wine", "cmd", "/c", "&& ".join(list(through_cmd) + [" ".join([started] + list(args))])]
            elif hidden is not None:
                command = ["wine", HIDDEN_STATION, str(hidden), started] + list(args)
                env["HIDDEN_STATION_EXIT"] = windows_path(exit_path)
                if before_start:
                    for name in ("PID", "TICK", "GO"):
                        env["HIDDEN_STATION_" + name] = windows_path(os.path.join(scratch, name.lower()))
            process = subprocess.Popen(command, cwd=kit, env=env,
                                       stdout=devnull, stderr=trace, start_new_session=True)
            failed = None
            if hidden is not None and before_start:
                # Whatever happens here, the program is let go and awaited:
                # none outlives its test.
                try:
                    before_start(*self.suspended(process, scratch, hidden))
                except Exception as error:  # raised once the program has ended
                    failed = error
                with open(os.path.join(scratch, "go"), "wb"):
                    pass
            process.through_cmd = bool(through_cmd)
            answerer = None
            # Nothing shown on a hidden station could be seen, nor answered.
            if display and hidden is None:
                answer = self.answer_boxes_in_desktop if self.desktop else self.answer_boxes
                answerer = threading.Thread(target=answer, args=(process, list(answers), boxes, scratch, screenshot,
                                                                      on_box))
                answerer.start()
            try:
                exit_code = process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                raise
            finally:
                if answerer:
                    answerer.join()
        if failed:
            raise failed
        if "yes" in answers:
            self.new_session()
        if hidden is not None and os.path.exists(exit_path):
            with open(exit_path) as data:
                exit_code = int(data.read())
        with open(trace_path, "rb") as data:
            trace_text = data.read().decode("latin-1")
        return Result(exit_code, read_records(record), program_calls(trace_text), boxes, trace_text, record)

    def suspended(self, process, scratch, seconds):
        """The process ID and the tick the launcher wrote into `scratch`
        for the program it holds suspended."""
        deadline = time.monotonic() + seconds
        numbers = []
        for name in ("pid", "tick"):
            path, text = os.path.join(scratch, name), ""
            while not text.endswith("\n"):
                if time.monotonic() > deadline or process.poll() is not None:
                    raise AssertionError("the launcher wrote no %s" % name)
                time.sleep(0.05)
                if os.path.exists(path):
                    with open(path) as data:
                        text = data.read()
            numbers.append(int(text))
        return numbers

    def new_session(self):
        """After a restart was asked for: Wine ends its session then, and
        a program started while that ending still goes on may be ended
        with it before it does anything. The server is stopped and started
        afresh, so that the next run starts in a whole new session."""
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=120, **quiet)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120, **quiet)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, timeout=120, **quiet)
        if self.keeper:  # None when another process started the session's keeper
            self.keeper.wait(timeout=120)
        if not self.desktop:
            self.keep_desktop()

    def keep_desktop(self):
        """Keeps the session's desktop in use until the session ends
        (answer_box.cpp), and waits until a window can be made on it."""
        marker = os.path.join(self.folder("marker"), "desktop")
        self.keeper = subprocess.Popen(["wine", ANSWER_BOX, "keep", windows_path(marker)], env=self.env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        wait_for(marker, seconds=300)

    def answer_boxes(self, process, answers, boxes, scratch, screenshot, on_box=None):
        """Answers each box titled Warning while the program runs."""
        env = dict(self.env, DISPLAY=self.display)
        # Only this process's boxes: another program may run beside it. A
        # program that cmd started is a process of its own, whose id the
        # suite does not know: any box then.
        by_pid = [] if getattr(process, "through_cmd", False) else ["--pid", str(process.pid)]
        search = ["xdotool", "search", "--all", "--onlyvisible"] + by_pid + ["--name", "^Warning$"]
        # The key each box got, by window: a slow machine may show a box
        # again after the answer missed it, and it is still the same box,
        # owed the same answer, not the next one.
        keys = {}
        while process.poll() is None:
            found = subprocess.run(search, env=env, capture_output=True, text=True).stdout.split()
            if not found:
                time.sleep(0.1)
                continue
            window = found[0]
            if window not in keys:
                time.sleep(0.3)  # let the box draw before the picture
                if screenshot:
                    picture = os.path.join(scratch, "box-%d.png" % len(boxes))
                    subprocess.run(["import", "-window", "root", picture], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    boxes.append(picture)
                else:
                    boxes.append(window)
                if on_box:
                    on_box(len(boxes) - 1)
                answer = answers.pop(0) if answers else "ok"
                keys[window] = {"ok": "Return", "yes": "Return", "no": "n"}[answer]
            key = keys[window]
            # With no window manager the box has no focus until it is clicked.
            for _ in range(50):
                subprocess.run(["xdotool", "mousemove", "--window", window, "8", "8", "click", "1"],
                               env=env, capture_output=True)
                subprocess.run(["xdotool", "key", "--window", window, key], env=env, capture_output=True)
                time.sleep(0.2)
                still = subprocess.run(search, env=env, capture_output=True, text=True).stdout.split()
                if window not in still or process.poll() is not None:
                    break
            else:
                # The answer does not fit this box (an OK box asked No): it
                # counts as another box and takes the next answer.
                print("harness: box %s stayed open on %s" % (window, key), file=sys.stderr)
                del keys[window]

    def answer_boxes_in_desktop(self, process, answers, boxes, scratch, screenshot, on_box=None):
        """Answers each box titled Warning while the program runs in the
        prefix's virtual desktop, from inside Wine (answer_box.cpp): there
        the box is no window of the X display."""
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        while process.poll() is None:
            if subprocess.run(["wine", ANSWER_BOX, "wait"], env=self.env, **quiet).returncode != 0:
                continue
            time.sleep(0.5)  # let the box draw before the picture
            if screenshot:
                picture = os.path.join(scratch, "box-%d.png" % len(boxes))
                geometry = self.desktop + "+0+0"
                subprocess.run(["import", "-window", "root", "-crop", geometry, "+repage", picture],
                               env=self.env, **quiet)
                boxes.append(picture)
            else:
                boxes.append("box-%d" % len(boxes))
            if on_box:
                on_box(len(boxes) - 1)
            answer = answers.pop(0) if answers else "ok"
            subprocess.run(["wine", ANSWER_BOX, str(BUTTON_IDS[answer])], env=self.env, **quiet)

    def end_program(self, image_name):
        """Ends every process of the prefix whose image is `image_name`, as
        Task Manager does (TerminateProcess): its children go on."""
        self.wine(["taskkill", "/f", "/im", image_name])

    def hold(self, *args):
        """Starts the holder (holder.cpp) with `args`, less its time and
        marker, waits until it holds what it was asked to, and returns a
        function that ends it."""
        marker = os.path.join(self.folder("marker"), "held")
        holder = subprocess.Popen(["wine", HOLDER] + list(args) + ["60000", windows_path(marker)],
                                  env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def end():
            self.end_program("holder.exe")
            holder.wait(timeout=60)
        try:
            wait_for(marker)
        except AssertionError:
            end()
            raise
        return end

    def add_pci_device(self, hardware_id, instance, compatible_ids, hardware_ids):
        """Adds a present PCI device to the prefix's registry, in one regedit
        run: a `wine reg` for each value takes seconds apiece under emulation."""
        def multi_string(strings):
            data = "".join(text + "\0" for text in strings + [""]).encode("utf-16-le")
            return "hex(7):" + ",".join("%02x" % byte for byte in data)
        key = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\PCI\\%s" % hardware_id
        lines = ["Windows Registry Editor Version 5.00", "",
                 "[%s\\%s]" % (key, instance),
                 '"CompatibleIDs"=' + multi_string(compatible_ids),
                 '"HardwareID"=' + multi_string(hardware_ids),
                 '"ClassGUID"="{4D36E97D-E325-11CE-BFC1-08002BE10318}"', ""]
        path = os.path.join(self.folder("registry"), "device.reg")
        with open(path, "wb") as out:
            out.write("\r\n".join(lines).encode("utf-16"))
        self.wine(["regedit", "/S", windows_path(path)])
        return key

    def remove_key(self, key):
        self.wine(["reg", "delete", key, "/f"])


def closes_after_last_start(result, opened):
    """Whether the handle the traced call `opened` returned is closed once,
    after the program's last CreateProcessA: held until the last flasher
    command has ended."""
    at = result.calls.index(opened)
    closes = [i for i, c in enumerate(result.calls)
              if i > at and c.function == "CloseHandle" and c.number(0) == opened.retval]
    starts = [i for i, c in enumerate(result.calls) if c.function == "CreateProcessA"]
    return len(closes) == 1 and closes[0] > starts[-1]


def wide_opens(calls, names):
    """The paths of the traced wide opens and listings (CreateFileW,
    FindFirstFileW, FindFirstFileExW) whose last part is one of `names`
    ("*" for a folder's listing), letter case aside."""
    wanted = {name.lower() for name in names}
    paths = [c.text(0) for c in calls if c.function in ("CreateFileW", "FindFirstFileW", "FindFirstFileExW")]
    return [path for path in paths if path is not None and path.rsplit("\\", 1)[-1].lower() in wanted]


def wait_for(path, seconds=60):
    """Waits until the file at `path` exists."""
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise AssertionError("never appeared: " + path)
        time.sleep(0.1)


def read_records(record):
    """The stand-in flasher's records in the file `record`, in order."""
    if not os.path.exists(record):
        return []
    with open(record, "rb") as data:
        return [json.loads(line.decode("latin-1")) for line in data if line.strip()]


def program_calls(trace, program="vbios-update.exe"):
    """The traced calls of the process that loaded `program`, with results."""
    pids = {m.group(1) for m in map(LOADED.search, trace.splitlines())
            if m and m.group(2).lower().endswith("\\\\" + program)}
    return paired_calls(trace.splitlines(), lambda pid, address: pid in pids)


def paired_calls(lines, kept):
    """The Call records of the traced calls in `lines` that `kept(process,
    return address)` keeps, each with the result of its Ret line."""
    calls, pending = [], {}
    for line in lines:
        call = CALL.search(line)
        if call and kept(call.group(1), call.group(6)):
            calls.append(Call(call.group(4), split_args(call.group(5))))
            pending.setdefault((call.group(2), call.group(4)), []).append(calls[-1])
            continue
        ret = RET.search(line)
        if ret and kept(ret.group(1), ret.group(6)) and pending.get((ret.group(2), ret.group(4))):
            pending[(ret.group(2), ret.group(4))].pop().retval = int(ret.group(5), 16) & 0xFFFFFFFF
    return calls


_suite = None


def suite():
    """The suite's shared prefix and display, made on first use, or those
    named by the file in VBIOS_E2E_SHARED (python3 harness.py start)."""
    global _suite
    if _suite is None:
        _suite = Suite(shared=os.environ.get("VBIOS_E2E_SHARED") or None)
    return _suite


def end_shared(path):
    """Ends the session and the display that share() wrote to the file
    `path` and removes the suite's folder and the file."""
    with open(path) as data:
        where = json.load(data)
    env = dict(os.environ, WINEPREFIX=where["prefix"], WINEDEBUG="-all")
    subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120)

    def display_server():
        """Whether the display's server still runs under its process ID
        (which could have gone to another program since; an ended one that
        is not yet reaped shows no command line)."""
        try:
            with open("/proc/%d/cmdline" % where["xvfb"], "rb") as data:
                return data.read().split(b"\0")[0] == b"Xvfb"
        except OSError:
            return False
    if display_server():
        os.kill(where["xvfb"], signal.SIGTERM)
        for _ in range(100):
            if not display_server():
                break
            time.sleep(0.05)
    if os.environ.get("VBIOS_E2E_KEEP"):
        print("e2e: kept", where["root"])
    else:
        shutil.rmtree(where["root"], ignore_errors=True)
    os.remove(path)


def bridge_device(vendor="10DE", device="05B8", with_cc_pp=True):
    """A PCI-to-PCI bridge for add_pci_device(): its key name and its two ID
    lists in the platform's documented layout."""
    base = "PCI\\VEN_%s&DEV_%s" % (vendor, device)
    compatible = [base + "&REV_A1", base, "PCI\\VEN_%s&CC_060400" % vendor,
                  "PCI\\VEN_%s&CC_0604" % vendor, "PCI\\VEN_%s" % vendor]
    compatible += (["PCI\\CC_060400"] if with_cc_pp else []) + ["PCI\\CC_0604"]
    hardware = [base + "&SUBSYS_00000000&REV_A1", base + "&SUBSYS_00000000",
                base + "&CC_060400", base + "&CC_0604"]
    return hardware[0][len("PCI\\"):], compatible, hardware


def report(*lines, end="\r\n"):
    """A flasher report made of `lines`, each ended with `end`."""
    return "".join(line + end for line in lines).encode("latin-1")


def sign_on_report(tail, end="\r\n"):
    """A plausible query report whose sign-on line ends in `tail`."""
    return report("Flasher stand-in report", "Adapter: stand-in card",
                  "Version               : 01.23.45.67.89",
                  "Sign-On Message       : " + tail, "Done.", end=end)


def fnv1a(data):
    """The 64-bit FNV-1a hash of `data`, as the stand-in flasher records
    the image it read."""
    value = 14695981039346656037
    for byte in data:
        value = ((value ^ byte) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % value


def rom_image(units=4, code_type=0, last=True, vendor=0x10DE, base_class=0x03):
    """One image of a PCI expansion ROM, `units` of 512 bytes long, as the
    updater and the kit checker want it: 55 AA, the initialization size, the pointer at 0x18 to
    its data structure ("PCIR", vendor, class, length, code type, and the
    indicator marking the `last` image), and filler bytes. A PC-compatible
    image (code type 0) ends with the byte that makes its bytes add up to 0.
    A chain is images joined, all but the last made with last=False."""
    import struct
    image = bytearray((i * 7 + 3) & 0xFF for i in range(units * 512))
    image[0:3] = bytes([0x55, 0xAA, units & 0xFF])
    image[0x18:0x1A] = struct.pack("<H", 0x1C)
    image[0x1C:0x1C + 0x18] = (b"PCIR" + struct.pack("<HHHHB", vendor, 0, 0, 0x18, 0) +
                               bytes([0, 0, base_class]) + struct.pack("<HH", units, 1) +
                               bytes([code_type, 0x80 if last else 0]) + b"\0\0")
    if code_type == 0:
        image[-1] = (-sum(image[:-1])) & 0xFF
    return bytes(image)


# ---- The kit checker and the planted-DLL test ------------------------------

# The kit checker lies beside the updater; the planted-DLL stand-ins lie in
# planted/ beside the stand-in flasher.
KIT_CHECK = os.environ.get("VBIOS_KITCHECK") or os.path.join(os.path.dirname(PROGRAM), "vbios-kit-check.exe")
PLANTED = os.path.join(os.path.dirname(FLASHER), "planted")

# Searched, not matched, like the patterns above.
LOADED_AS = re.compile(r'([0-9a-f]{4}):[0-9a-f]{4}:trace:loaddll:\w+ Loaded L"(.*)" at \w+: (\w+)')
TRACE_PID = re.compile(r"([0-9a-f]{4}):[0-9a-f]{4}:(?:trace|err|warn|fixme|Call|Ret)")


def check_kit(args=(), cwd=None, timeout=120, extra_env=None, trace_to=None, calls=None):
    """Runs the kit checker under Wine with `args`, in `cwd` (a fresh folder
    when None), with `extra_env` added to the suite's environment. Returns
    its exit code and what it printed, lines ended by LF. trace_to: a file
    that gets Wine's relay trace of the run. With a list as `calls`, the
    traced platform calls of the checker's process are added to it."""
    scratch = suite().folder("check")
    out_path = os.path.join(scratch, "stdout.txt")
    traced = trace_to is not None or calls is not None
    trace_path = trace_to or os.path.join(scratch, "trace.txt")
    env = dict(suite().env, **(extra_env or {}))
    if traced:
        env["WINEDEBUG"] = "+relay,+loaddll,+pid"
    with open(out_path, "wb") as out, open(trace_path if traced else os.devnull, "wb") as errors:
        code = subprocess.run(["wine", KIT_CHECK] + list(args), cwd=cwd or scratch, env=env,
                              stdout=out, stderr=errors, timeout=timeout).returncode
    if calls is not None:
        with open(trace_path, "rb") as data:
            calls.extend(program_calls(data.read().decode("latin-1"), os.path.basename(KIT_CHECK)))
    with open(out_path, "rb") as data:
        return code, data.read().decode("latin-1").replace("\r\n", "\n")


def process_lines(trace, program):
    """The lines of `trace`, run with +loaddll,+pid, written by the processes
    that loaded `program` (a file name, e.g. vbios-update.exe)."""
    lines = trace.splitlines()
    pids = {m.group(1) for m in map(LOADED_AS.search, lines)
            if m and unescape(m.group(2)).lower().endswith("\\" + program.lower())}
    return [line for line in lines
            if (m := TRACE_PID.search(line)) and m.group(1) in pids]


LOADED_AT = re.compile(r'([0-9a-f]{4}):[0-9a-f]{4}:trace:loaddll:\w+ Loaded L"(.*)" at ([0-9A-Fa-f]+): native')


def own_calls(trace, program_path):
    """The traced calls that the code of the program at `program_path`
    made itself (its statically linked runtime included), told by their
    return address in its image, not those of the DLLs it loaded: Call
    records with their results, in order."""
    import struct
    with open(program_path, "rb") as data:
        head = data.read(4096)
    # SizeOfImage, at the same place in the optional headers of 32-bit
    # and 64-bit images.
    size = struct.unpack_from("<I", head, struct.unpack_from("<I", head, 0x3C)[0] + 24 + 56)[0]
    name = os.path.basename(program_path)
    lines = process_lines(trace, name)
    bases = {int(m.group(3), 16) for m in map(LOADED_AT.search, lines)
             if m and unescape(m.group(2)).lower().endswith("\\" + name.lower())}

    def own(pid, address):
        return address is not None and any(base <= int(address, 16) < base + size for base in bases)
    return paired_calls(lines, own)


def loaded_dlls(trace, program):
    """(Windows path, "native" or "builtin") of each DLL loaded by the
    processes of `trace` that loaded `program`, from Wine's +loaddll lines."""
    loads = [m for m in map(LOADED_AS.search, process_lines(trace, program)) if m]
    return [(unescape(m.group(2)), m.group(3)) for m in loads]


# ---- Machines whose ANSI code page is 932 or 65001 --------------------------

_locales = {}


def locale_env(locale):
    """The environment of a Wine process run in the glibc locale `locale`
    (such as "ja_JP") in UTF-8, compiled once per suite run into the suite's
    folder from the sources of Debian's locales package. Unix file names
    stay UTF-8; Wine shows them to the program in the locale's ANSI code
    page."""
    if locale not in _locales:
        locales = os.path.join(suite().root, "locale")
        os.makedirs(locales, exist_ok=True)
        name = locale + ".UTF-8"
        subprocess.run(["localedef", "-i", locale, "-f", "UTF-8", os.path.join(locales, name)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _locales[locale] = {"LOCPATH": locales, "LANG": name, "LC_ALL": name}
    return _locales[locale]


def japanese_env():
    """The environment under which a Wine process's ANSI code page is 932,
    as on a Japanese machine."""
    return locale_env("ja_JP")


def utf8_env():
    """The environment under which a Wine process's ANSI code page is 65001,
    as on a Windows machine with "Use Unicode UTF-8 for worldwide language
    support" set: a hi_IN locale, for which Wine takes the code page 65001."""
    return locale_env("hi_IN")


def ansi(text, code_page="cp932"):
    """`text` as the program sees it: its bytes in the code page, one
    character per byte, as the stand-in's records and Wine's trace give them."""
    return text.encode(code_page).decode("latin-1")


# ---- Kit folders before and after a run, and mapped drives -----------------

def snapshot(folder):
    """What `folder` holds, to compare before and after a run: each entry's
    path relative to it -> None for a folder, else the file's size and SHA-256."""
    import hashlib
    entries = {}
    for parent, folders, files in os.walk(folder):
        for name in folders:
            entries[os.path.relpath(os.path.join(parent, name), folder)] = None
        for name in files:
            path = os.path.join(parent, name)
            digest = hashlib.sha256()
            with open(path, "rb") as data:
                for block in iter(lambda: data.read(1 << 20), b""):
                    digest.update(block)
            entries[os.path.relpath(path, folder)] = (os.path.getsize(path), digest.hexdigest())
    return entries


def map_drive(letter, folder):
    """Maps drive `letter` of the suite's prefix to the Unix `folder`: a
    program started with `folder` as its Unix working directory then works
    in `letter`:\\. Undo with unmap_drive()."""
    link = os.path.join(suite().prefix, "dosdevices", letter.lower() + ":")
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(os.path.abspath(folder), link)


def unmap_drive(letter):
    link = os.path.join(suite().prefix, "dosdevices", letter.lower() + ":")
    if os.path.lexists(link):
        os.remove(link)


if __name__ == "__main__":
    # python3 harness.py start FILE: makes the prefix, the display and the
    # session, and writes where they are to FILE; the suite's modules then
    # run in them with VBIOS_E2E_SHARED=FILE. python3 harness.py stop FILE
    # ends them.
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        sys.exit("usage: harness.py start|stop FILE")
    if sys.argv[1] == "start":
        # What an interrupted run left behind goes first.
        if os.path.exists(sys.argv[2]):
            end_shared(sys.argv[2])
        Suite().share(sys.argv[2])
    else:
        end_shared(sys.argv[2])
