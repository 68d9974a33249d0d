#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a small hand-made input in the target's own input layout (see
the comment at the top of each *_fuzzer.cpp): the documented ID-list
layouts, reports with the line rules' edges, catalogues with matches,
image names that need quoting, image files: sound ROM images, chains,
headers before them and each kind of damage, and the seal's list, signatures
and keys. Run it again after changing a layout.
"""

import base64
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
TAIL = b"SAMPLE-012 ABCDE"


def bridge_compatible_ids(vendor=b"10DE", with_pp=True):
    base = b"PCI\\VEN_" + vendor
    entries = [base + b"&DEV_05BA&REV_A1", base + b"&DEV_05BA", base + b"&CC_060400",
               base + b"&CC_0604", base]
    entries += ([b"PCI\\CC_060400"] if with_pp else []) + [b"PCI\\CC_0604"]
    return b"".join(e + b"\0" for e in entries) + b"\0"


def hardware_ids(device=b"05BA"):
    return b"PCI\\VEN_10DE&DEV_" + device + b"&SUBSYS_12345678&REV_A1\0PCI\\VEN_10DE&DEV_" + device + b"\0\0"


def report_input(report, blocks=(0,), fail_at=None, earlier=None):
    """earlier: how many of the report's first bytes stood there before the
    query, which added the rest."""
    header = bytes([len(blocks) - 1]) + bytes(blocks)
    flags = (1 if fail_at is not None else 0) | (2 if earlier is not None else 0)
    header += bytes([flags]) + struct.pack("<H", fail_at or 0) + struct.pack("<H", earlier or 0)
    return header + report


def catalog_input(tail, names, sections):
    """names: list of names; sections: name -> list of entries, or None."""
    data = bytes([len(tail)]) + tail
    names_list = b"".join(n + b"\0" for n in names) + b"\0"
    data += struct.pack("<H", len(names_list)) + names_list
    for name in names:
        entries = sections.get(name)
        if entries is None:
            data += struct.pack("<H", 0x8000)
            continue
        body = b"".join(e + b"\0" for e in entries) + b"\0"
        data += struct.pack("<H", len(body)) + body
    return data


def rom_image(units=4, code_type=0, last=True, vendor=0x10DE, base_class=0x03, pointer=0x1C):
    """One image of a PCI expansion ROM: 55 AA, its initialization size, the
    pointer at 0x18 to its data structure, filler; a PC-compatible image
    (code type 0) ends with the byte that makes its bytes add up to 0."""
    image = bytearray((i * 7 + 3) & 0xFF for i in range(units * 512))
    image[0:3] = bytes([0x55, 0xAA, units & 0xFF])
    image[0x18:0x1A] = struct.pack("<H", pointer)
    image[pointer:pointer + 0x18] = (b"PCIR" + struct.pack("<HHHHB", vendor, 0, 0, 0x18, 0) +
                                     bytes([0, 0, base_class]) + struct.pack("<HH", units, 1) +
                                     bytes([code_type, 0x80 if last else 0]) + b"\0\0")
    if code_type == 0:
        image[-1] = (-sum(image[:-1])) & 0xFF
    return bytes(image)


def rom_input(file, read_limit=0, zero_units=0, fail_at=0):
    """The image walk's input: reads of at most read_limit ** 2 bytes (0: any),
    zero_units of 512 zero bytes after the file, reads failing from offset
    (fail_at - 1) * 1021 on (0: none), then the file."""
    return bytes([read_limit]) + struct.pack("<H", zero_units) + bytes([fail_at]) + file


DIGEST = bytes.fromhex("00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0")


def manifest_line(name, mode=b"*", digest=DIGEST, end=b"\n"):
    return digest.hex().encode() + b" " + mode + name + end


def der_item(tag, contents):
    return bytes([tag, len(contents)]) + contents


def der_signature(r, s):
    return der_item(0x30, der_item(0x02, r) + der_item(0x02, s))


# Public keys made with openssl for these seeds; their private halves were
# not kept.
P256_KEY = (b"-----BEGIN PUBLIC KEY-----\n"
            b"MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEQUjUXtVLIrcpnklMvHO3mloLbjWf\n"
            b"bz0MbDipZEUwtuMcXP/JVHrbsX5QOeZ/tGEe9A0FJ5VWXaieu3O2zkrfQQ==\n"
            b"-----END PUBLIC KEY-----\n")
P384_KEY = (b"-----BEGIN PUBLIC KEY-----\n"
            b"MHYwEAYHKoZIzj0CAQYFK4EEACIDYgAEwvXXqS/8IQeavPD5tsL9OZawNdIvbDkj\n"
            b"9aS7e1xVbZv04OEZh+Awlaq8yljLeX4zCeRT+ACX6sX7Mb5ud7NmywMxtQx2IKJf\n"
            b"T4ySsFFB/KPmTmT+gkUEbCuy26QaztNd\n"
            b"-----END PUBLIC KEY-----\n")
RSA_KEY = (b"-----BEGIN PUBLIC KEY-----\n"
           b"MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQC1N1we0Tm8IxycpKm7Ez0WKKx9\n"
           b"isU1Virxvso9FNgwwjNsmPfHNEVi1yYNzT6mRdVgKSqXQUdYtyDbZFUbMamNArty\n"
           b"lcfEFGyh7E3XXZMCci4Bx05UyJWMKXgZSXTthRXcRQGJdjKxw1362H8VfLSeO5io\n"
           b"x2D/fTYAKAWLKTrkBwIDAQAB\n"
           b"-----END PUBLIC KEY-----\n")
P256_COMPRESSED_KEY = (b"-----BEGIN PUBLIC KEY-----\n"
                       b"MDkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDIgADQUjUXtVLIrcpnklMvHO3mloLbjWf\n"
                       b"bz0MbDipZEUwtuM=\n"
                       b"-----END PUBLIC KEY-----\n")


def pem_der(pem):
    lines = pem.split(b"\n")
    return base64.b64decode(b"".join(line for line in lines if line and not line.startswith(b"-----")))


def patched(data, at, patch):
    return data[:at] + patch + data[at + len(patch):]


def seeds():
    sign_on = b"Sign-On Message       : " + TAIL
    long_line = b"x" * 1023
    fillers = [b"-" * 14 + str(10 + i).encode() for i in range(16)]
    return {
        "compatible_ids": {
            "bridge": bridge_compatible_ids(),
            "other-vendor": bridge_compatible_ids(b"1022"),
            "no-pp-entry": bridge_compatible_ids(with_pp=False),
            "two-bridges": bridge_compatible_ids()[:-1] + b"PCI\\VEN_10DE\0PCI\\CC_060400\0PCI\\CC_0604\0\0",
            "class-at-the-end": b"F" * 218 + b"\0PCI\\VEN_10DE\0PCI\\CC_060400\0PCI\\CC_0604\0",
            "display": b"PCI\\VEN_10DE&DEV_7A7A\0PCI\\CC_030000\0PCI\\CC_0300\0\0",
        },
        "hardware_ids": {
            "bridge": b"\0\0\0\0" + hardware_ids(),
            "other-device": b"05BA" + hardware_ids(b"7B7B"),
            "two-dev-tokens": b"\0\0\0\0PCI\\VEN_10DE&DEV_05BA&DEV_12\0\0",
            "underscores": b"\0\0\0\0PCI\\VEN_10DE&DEV__05BA_X,Y&REV\0\0",
            "dev-ends-string": b"05BAPCI\\VEN_10DE&DEV\0PCI\\VEN_10DE&DEV_1234\0\0",
            "token-at-the-end": b"XXXX" + b"PCI\\VEN_10DE&" + b"x" * 237 + b"&DEV&05\0",
        },
        "report_reader": {
            "crlf": report_input(b"Header\r\n" + sign_on + b"\r\nDone.\r\n"),
            "lf-small-blocks": report_input(b"Header\n" + sign_on + b"\nDone.\n", blocks=(1, 2, 3, 7)),
            "cr-cr-lf": report_input(b"Sign-On Message ABCDEFGHIJKLMNO\r\r\n", blocks=(33,)),
            "long-line-then-sign-on": report_input(long_line + b"y\n" + sign_on + b"\n", blocks=(255, 0)),
            "line-of-1023-crlf": report_input(long_line + b"\r\n" + sign_on, blocks=(1023 % 256, 1)),
            "cut-sign-on-line": report_input(b"Sign-On Message" + b"." * 992 + b"ABCDEFGHIJKLMNOPZ\n" + sign_on),
            "eof-mark": report_input(sign_on + b"\x1a\n" + b"Sign-On Message 0123456789abcdef\n", blocks=(5,)),
            "nuls": report_input(b"ab\0" + sign_on + b"\n" + sign_on + b"\0QRS\n" + b"\0" * 1024 + b"\n"),
            "failing-read": report_input(sign_on + b"\n" + sign_on[:-1] + b"Z\n", fail_at=len(sign_on) + 5),
            "high-bytes": report_input(b"\xff\xff\n\x80Sign-On Message \xffBCDEFGHIJKLMNO\x80\r"),
            "earlier-added-error-line": report_input(
                b"Header\r\n" + sign_on + b"\r\nERROR: the adapter could not be read.\r\n", blocks=(7, 0),
                earlier=len(sign_on) + 10),
            "earlier-added-sign-on": report_input(
                b"Header\r\nSign-On Message 0123456789abcdef\r\n" + sign_on + b"\r\n", blocks=(3,),
                earlier=42),
            "earlier-unended-line": report_input(b"Header\r\nDone." + sign_on + b"\r\n", earlier=13),
        },
        "sign_on_tail": {
            "usual": sign_on,
            "phrase-alone": b"Sign-On Message",
            "phrase-and-one": b"Sign-On Message!",
            "one-and-phrase": b"xSign-On Message",
            "nul-before": b"ab\0" + sign_on,
            "nul-after": sign_on + b"\0QRS",
            "phrase-twice": b"Sign-On Message xSign-On Message",
            "cut-line": b"Sign-On Message" + b"." * 992 + b"ABCDEFGHIJKLMNOP",
        },
        "catalog": {
            "last-wins": catalog_input(TAIL, [b"S1", b"S2", b"S3"],
                                       {b"S1": [TAIL], b"S2": [b"x"], b"S3": [b"y", TAIL]}),
            "missing-section": catalog_input(TAIL, [b"S1", b"S2"], {b"S1": [TAIL], b"S2": None}),
            "equals-sign": catalog_input(b"ABCDEFG=IJKLMNOP", [b"EQ"], {b"EQ": [b"ABCDEFG=IJKLMNOP", TAIL + b"=1"]}),
            "full-section": catalog_input(TAIL, [b"FULL"], {b"FULL": fillers[:14] + [TAIL, b"more"]}),
            "many-names": catalog_input(TAIL, fillers[:15] + [b"LAST"], {b"LAST": [TAIL]}),
            "empty-tail": catalog_input(b"", [b"S1"], {b"S1": [TAIL]}),
            "duplicate-names": catalog_input(TAIL, [b"S1", b"S1"], {b"S1": [TAIL]}),
        },
        "byte_search": {
            # The byte looked for, where the phrase goes (0: nowhere), the buffer.
            "lf-lines": b"\n\0" + b"".join(b"line %d\r\n" % i for i in range(40)),
            "eof-mark-late": b"\x1a\0" + b"x" * 100 + b"\x1a" + b"y" * 31,
            "phrase-near-end": b"\n\x40" + b"z" * 70,
            "phrase-halves": b"M\0" + b"Sign-On Messag" + b" " * 20 + b"Sign-On Message",
            "none": b"\xff\0" + bytes(range(255)),
        },
        "rom_image": rom_seeds(),
        "manifest": {
            # One flag byte (1: code page 932), then the list.
            "lf": b"\0" + manifest_line(b"CARD_A.rom") + manifest_line(b"CARD_B.rom", mode=b" "),
            "crlf": b"\0" + manifest_line(b"CARD_A.rom", end=b"\r\n") + manifest_line(b"setup.ini", end=b""),
            "twice": b"\0" + manifest_line(b"CARD_A.rom") + manifest_line(b"card_a.ROM") + manifest_line(b"CARTE_\xc9") +
                     manifest_line(b"carte_\xe9"),
            "refused-names": b"\0" + b"".join(manifest_line(n) for n in (b"sub\\CARD_A", b"C:CARD_A", b"-CARD_A",
                                                                         b"CARD_A.", b"CARD_A ", b"\x95\x5c")),
            "cp932": b"\1" + manifest_line("カード.rom".encode("cp932")) + manifest_line(b"\x95\x5c.rom") +
                     manifest_line("Ａ".encode("cp932")) + manifest_line("ａ".encode("cp932")) +
                     manifest_line(b"CARD_\\x82 ") + manifest_line(b"CARD_\\x82\\tA") + manifest_line(b"CARD_\\x82"),
            "shapes": b"\0" + b"\n\r\n" + manifest_line(b"") + b"\\" + manifest_line(b"sub\\\\CARD_A") +
                      DIGEST.hex().upper().encode() + b"\t*CARD_A\n" + manifest_line(b"CA\rRD") + b"\r",
            "long-names": b"\0" + manifest_line(b"n" * 255) + manifest_line(b"n" * 256),
        },
        "der_signature": {
            # What openssl writes; r and s of one byte; a zero byte needed, one not; a long form.
            "openssl": bytes.fromhex(
                "304402204ea7dc01857e427f31307bb0d334a3db51814bed7a10ad4300099db1f9a185bd022073076076d748bfb7437446"
                "f52759e54e3147d07ba0eff474d5ed6a4d266654c6"),
            "openssl-33": bytes.fromhex(
                "304502206c08b5a00f6f246d7787c16403bd95cb0f493b81fab8a645d79d1b00ac1aa93a02210084e6b2e7154e77063338"
                "6a6461259190dde5ea2c7f16ba28186478e812340c1a"),
            "small": der_signature(b"\x01", b"\x7f"),
            "zero-needed": der_signature(b"\x00\x80", b"\x01"),
            "zero-not-needed": der_signature(b"\x00\x7f", b"\x01"),
            "long-form": b"\x30\x81\x06" + der_item(0x02, b"\x01") + der_item(0x02, b"\x7f"),
        },
        "public_key": {
            "p256-pem": P256_KEY,
            "p256-pem-crlf": P256_KEY.replace(b"\n", b"\r\n"),
            "p256-der": pem_der(P256_KEY),
            "p256-compressed": P256_COMPRESSED_KEY,
            "p384-pem": P384_KEY,
            "rsa-pem": RSA_KEY,
            "rsa-der": pem_der(RSA_KEY),
        },
        "command_line": {
            "plain": b"\0CARD_A",
            "bridge": b"\1CARD_A",
            "blank": b"\0my card",
            "quotes": b"\1say \"hi\"",
            "backslash-quote": b"\0back\\\" slash",
            "trailing-backslashes": b"\0a b\\\\",
            "tab": b"\1a\tb",
            # Code page 932, whose second bytes may be 0x5C, the backslash.
            "cp932-blank": b"\2" + "カード 表".encode("cp932"),
            "cp932-before-quotes": b"\3a " + "表".encode("cp932") + b"\"x" + "表".encode("cp932"),
        },
    }


def rom_seeds():
    sound = rom_image()
    first = rom_image(last=False)
    efi = rom_image(units=8, code_type=3)
    header = patched(b"H" * 1024, 512, b"\x55\xaa")
    return {
        "sound": rom_input(sound),
        "pc-and-efi": rom_input(first + efi),
        "header-before": rom_input(header + sound),
        "last-boundary-below-64k": rom_input(b"H" * 65024 + sound),
        "bytes-after": rom_input(first + efi + b"trailing bytes"),
        "no-rom-image": rom_input(b"image"),
        "empty": rom_input(b""),
        "pointer-to-no-pcir": rom_input(patched(sound, 0x18, b"\x40\x00")),
        "data-past-image": rom_input(patched(rom_image(units=2, pointer=0x1F0), 0x200, b"\x01\x00") + efi),
        "data-past-file": rom_input(sound[:0x20]),
        "zero-length": rom_input(patched(sound, 0x2C, b"\0\0")),
        "cut-inside": rom_input(first + efi[:3000]),
        "cut-at-next": rom_input(first),
        "zeros-at-next": rom_input(first, zero_units=8),
        "header-cut": rom_input(sound[:10]),
        "no-last-image": rom_input(b"".join(rom_image(units=1, last=False) for _ in range(64))),
        "damaged": rom_input(patched(sound, 100, b"?")),
        "damaged-after-efi": rom_input(rom_image(code_type=3, last=False) + patched(sound, 100, b"?")),
        "init-past-file": rom_input(patched(sound, 2, b"\x05")),
        "long-image-in-zeros": rom_input(rom_image(units=255)[:512], zero_units=254),
        "other-vendor-and-class": rom_input(rom_image(last=False, vendor=0xFFFF, base_class=0x02) + efi),
        "small-reads": rom_input(first + efi, read_limit=3),
        "failing-read": rom_input(first + efi, fail_at=3),
    }


def main():
    for target, files in seeds().items():
        folder = os.path.join(HERE, "corpus", target)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
