"""Board detection through the prefix's PCI devices, and the restart question."""

import unittest

from harness import bridge_device, rom_image, sign_on_report, suite

TAIL = "SAMPLE-012 ABCDE"
KIT_FILES = {"setup.ini": "[CARD_A]\r\n%s\r\n" % TAIL, "CARD_A.rom": rom_image()}
PLAN = {"query": {"report": sign_on_report(TAIL)}}
PLAIN = ["nvflash.exe -L1.log -v", "nvflash.exe -r", "nvflash.exe CARD_A.rom -4 -5 -6 -A",
         "nvflash.exe -w"]
BRIDGE = ["nvflash.exe -L1.log -v -i 1", "nvflash.exe -r",
          "nvflash.exe CARD_A.rom -4 -5 -6 -A -i 1", "nvflash.exe -w"]


class BoardDetection(unittest.TestCase):

    def run_with(self, devices):
        keys = []
        try:
            for index, device in enumerate(devices):
                key_id, compatible, hardware = device
                keys.append(suite().add_pci_device(key_id, "3&11583659&0&%02X" % index,
                                                   compatible, hardware))
            return suite().run(suite().kit(KIT_FILES), answers=["no"], plan=PLAN)
        finally:
            for key in set(keys):
                suite().remove_key(key)

    def test_the_bridge_selects_the_bridge_variants(self):
        cases = [
            ("no PCI device but Wine's own", [], PLAIN),
            ("the bridge", [bridge_device()], BRIDGE),
            ("vendor in lower case", [bridge_device(vendor="10de")], PLAIN),
            ("device ID in lower case", [bridge_device(device="05b8")], PLAIN),
            ("other device ID", [bridge_device(device="7B7B")], PLAIN),
            ("no PCI\\CC_0604pp entry", [bridge_device(with_cc_pp=False)], PLAIN),
            ("several bridges", [bridge_device(device="05B8"), bridge_device(device="7B7B"),
                                 bridge_device(device="05BE")], BRIDGE),
        ]
        for name, devices, lines in cases:
            with self.subTest(name):
                result = self.run_with(devices)
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.command_lines(), lines)

    def test_the_scan_asks_the_platform_exactly_so(self):
        result = self.run_with([bridge_device(), bridge_device(device="7B7B")])
        (request,) = result.named("SetupDiGetClassDevsA")
        self.assertEqual(request.text(1), "PCI")
        self.assertEqual(request.number(2), 0)
        self.assertEqual(request.number(3), 6)  # DIGCF_PRESENT | DIGCF_ALLCLASSES
        enumerated = result.named("SetupDiEnumDeviceInfo")
        self.assertEqual([c.number(1) for c in enumerated], list(range(len(enumerated))))
        self.assertEqual(enumerated[-1].retval, 0)  # ran to the end of the list
        reads = result.named("SetupDiGetDeviceRegistryPropertyA")
        self.assertTrue(all(c.number(5) == 260 and c.number(6) == 0 for c in reads))
        # One compatible-ID read per device, one hardware-ID read per bridge:
        # both devices are vendor-10DE bridges, only one has the device ID.
        self.assertEqual(sum(c.number(2) == 2 for c in reads), len(enumerated) - 1)
        self.assertEqual(sum(c.number(2) == 1 for c in reads), 2)
        self.assertEqual(len(result.named("SetupDiDestroyDeviceInfoList")), 1)
        # The working directory and the one-pass guards come first, then
        # the whole scan, then the flasher.
        order = [c.function for c in result.calls if c.function in
                 ("GetCurrentDirectoryW", "LockFileEx", "CreateMutexA", "SetupDiGetClassDevsA",
                  "SetupDiDestroyDeviceInfoList", "CreateProcessA")]
        self.assertEqual(list(dict.fromkeys(order)), [
            "GetCurrentDirectoryW", "LockFileEx", "CreateMutexA", "SetupDiGetClassDevsA",
            "SetupDiDestroyDeviceInfoList", "CreateProcessA"])


class RestartQuestion(unittest.TestCase):
    """What the answer to the restart question makes the program do."""

    # GetCurrentProcess is not traced by Wine; the pseudo handle it returns
    # shows as OpenProcessToken's first argument.
    RESTART_CALLS = ("OpenProcessToken", "LookupPrivilegeValueA", "AdjustTokenPrivileges",
                     "CloseHandle", "ExitWindowsEx")

    def restart_calls(self, result):
        """The calls made between the question and the first release of the
        image or the report, which the sequence makes once the restart stage
        has returned."""
        box = [i for i, c in enumerate(result.calls) if c.function == "MessageBoxA"][-1]
        held = {c.retval for c in result.named("CreateFileA") if c.text(0).endswith(("\\1.log", "\\CARD_A.rom"))}
        self.assertEqual(len(held), 2)
        end = [i for i, c in enumerate(result.calls)
               if i > box and c.function == "CloseHandle" and c.number(0) in held][0]
        return [c for c in result.calls[box + 1:end] if c.function in self.RESTART_CALLS]

    def test_no_and_a_box_that_cannot_be_shown_request_nothing(self):
        for name, options in (("No", {"answers": ["no"]}), ("no display", {"display": False})):
            with self.subTest(name):
                result = suite().run(suite().kit(KIT_FILES), plan=PLAN, **options)
                self.assertEqual(result.exit_code, 0)
                (box,) = result.named("MessageBoxA")
                self.assertEqual(box.number(3), 4)  # MB_YESNO alone
                self.assertNotEqual(box.retval, 6)
                self.assertEqual(self.restart_calls(result), [])

    def test_yes_enables_the_privilege_then_requests_a_forced_restart(self):
        result = suite().run(suite().kit(KIT_FILES), answers=["yes"], plan=PLAN)
        self.assertEqual(result.exit_code, 0)
        # Answered Yes: a box that could not be made (-1) requests nothing.
        self.assertEqual([c.retval for c in result.named("MessageBoxA")], [6])
        calls = self.restart_calls(result)
        self.assertEqual([c.function for c in calls], list(self.RESTART_CALLS))
        token, lookup, adjust, close, restart = calls
        self.assertEqual(token.arg(0), "ffffffffffffffff")  # the own process
        self.assertEqual(token.number(1), 0x28)  # TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY
        self.assertEqual(lookup.number(0), 0)
        self.assertEqual(lookup.text(1), "SeShutdownPrivilege")
        self.assertEqual(adjust.number(1), 0)    # do not disable all
        self.assertEqual([adjust.number(i) for i in (3, 4, 5)], [0, 0, 0])
        self.assertEqual(close.number(0), adjust.number(0))
        self.assertEqual([restart.number(0), restart.number(1)], [6, 0])  # EWX_REBOOT | EWX_FORCE


if __name__ == "__main__":
    unittest.main()
