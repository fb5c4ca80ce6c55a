#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs: small files, one folder per target.

fuzz/seeds.py OUT makes OUT/<target>/ for every target (zip_reader, ...).
The seeds are made here rather than committed, so they stay readable and
follow the formats as they change.
"""
import gzip
import io
import json
import os
import sys
import tarfile
import zipfile


def zip_seeds():
    for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
        b = io.BytesIO()
        with zipfile.ZipFile(b, "w", method) as z:
            z.writestr("a/", "")
            z.writestr("a/b.txt", "hello " * 20)
            z.writestr("c.bin", bytes(range(256)))
        yield b.getvalue()
    # Names at the edges of the entry-name rule, and the attributes of
    # MS-DOS and Unix entries that the mode reading turns into a file type.
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w") as z:
        for name, system, attributes in EDGE_NAMES_AND_MODES:
            info = zipfile.ZipInfo(name)
            info.create_system, info.external_attr = system, attributes
            z.writestr(info, "x")
    yield b.getvalue()


# (name, system that made it, external attributes)
EDGE_NAMES_AND_MODES = [
    ("a/b/", 3, 0o40755 << 16),
    ("a/./c", 3, 0o100644 << 16),
    ("a..b/CON.txt", 0, 0x01),
    ("com\u00b9 .log", 0, 0x10),
    ("lpt0/x:y", 3, 0o104755 << 16),
    ("d/ e\u00a0", 3, 0o120777 << 16),
    ("f.", 11, 0o644 << 16),
    ("g\u0301", 11, 0o600 << 16),
]


def tar_seeds():
    for fmt in (tarfile.USTAR_FORMAT, tarfile.GNU_FORMAT, tarfile.PAX_FORMAT):
        b = io.BytesIO()
        with tarfile.open(fileobj=b, mode="w", format=fmt) as t:
            long = "d/" + "x" * (90 if fmt == tarfile.USTAR_FORMAT else 120)
            for name, data in ((long, b"long"), ("f.txt", b"hello")):
                info = tarfile.TarInfo(name)
                info.size = len(data)
                t.addfile(info, io.BytesIO(data))
        yield b.getvalue()
        yield gzip.compress(b.getvalue())
    # GNU's PAX sparse keys on an entry, and names at the rule's edges.
    b = io.BytesIO()
    with tarfile.open(fileobj=b, mode="w", format=tarfile.PAX_FORMAT) as t:
        sparse = tarfile.TarInfo("GNUSparseFile.0/s.bin")
        sparse.size = 4
        sparse.pax_headers = {"GNU.sparse.major": "1", "GNU.sparse.minor": "0", "GNU.sparse.name": "s.bin",
                              "GNU.sparse.realsize": "1048576"}
        t.addfile(sparse, io.BytesIO(b"data"))
        for name, _, _ in EDGE_NAMES_AND_MODES:
            info = tarfile.TarInfo(name)
            info.type = tarfile.DIRTYPE if name.endswith("/") else tarfile.REGTYPE
            t.addfile(info, io.BytesIO(b""))
    yield b.getvalue()


def release(n, version, platform, arch, channel="stable", card="reverb"):
    return {
        "id": f"{n:08x}-0000-4000-8000-{n:012x}",
        "name": f"{card}-{version}.zip",
        "sha256": f"{n:02x}" * 32,
        "url": f"https://www.halvex.example/downloads/{card}-{version}.zip",
        "version": version,
        "build": str(100 + n),
        "size": 1000 + n,
        "cardName": card.title(),
        "cardId": card,
        "platform": platform,
        "arch": arch,
        "channel": channel,
    }


def manifest_seeds():
    policy = {k: True for k in ("verifyHash", "installAtSafeRestart", "atomicReplacement", "rollbackRequired")}
    base = {"schemaVersion": 1, "issuedAt": 1767225600000, "updatePolicy": policy, "access": {"tester": True}}
    yield {**base, "releases": []}
    yield {**base, "releases": [
        release(1, "1.2.0", "linux", "x86_64"),
        release(2, "1.10.0-beta.2", "linux-x86_64", "x86-64", "beta"),
        release(3, "1.10.0", "windows", "x64"),
        release(4, "1.10.0+7", "macos-universal", "universal"),
        release(5, "2.0.0-rc.1", "linux", "x86_64", "alpha", "delay"),
        release(6, "2.0.0", "windows-arm64", "arm64", "stable", "delay"),
        release(7, "1.2.0", "linux", "amd64", "beta"),
    ]}
    yield {**base, "releases": [release(8, "0.9", "Linux", "X86_64", card="")], "device": "d1"}


def text_seeds(target):
    if target == "url":
        return [
            "https://user:pa%20ss@www.Halvex.example:8443/a/./b/../c?x=1&y=%zz#frag",
            "http://127.0.0.1:50123/callback?state=s&code=c",
            "http://[::ffff:192.168.0.1]/",
            "file:///C:/Program%20Files/../x",
            "web+demo:/.//not-a-host/",
            "mailto:someone@example.com",
            "data:text/plain,a b ",
            "https://0x7f.1/",
            "foo://h\u00e9llo/p\u00e4th?q\u00fc#fr\u00e4g",
        ]
    if target == "base64":
        return ["", "Zg==", "Zm8=", "Zm9v", "Zm9vYg", "-_-_", "AAEC/w==", "AAEC_w"]
    if target == "pem":
        return [
            "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA28DDqRH1P/+fJ7k6i0wfSTeXhEOwwcGSCamlwD7DJBE=\n"
            "-----END PUBLIC KEY-----\n",
            "  -----BEGIN PUBLIC KEY-----\r\nAAEC\r\n-----END PUBLIC KEY-----\r\n",
            "-----BEGIN CERTIFICATE-----\nAAEC\n-----END CERTIFICATE-----\n",
        ]
    if target == "loopback_callback":
        head = "GET /callback?state=st4te_-X&code=abc HTTP/1.1\r\nHost: 127.0.0.1:50123\r\n\r\n"
        return [
            "st4te_-X\nabc\n" + head,
            "st4te_-X\na b+c%\nGET /callback?code=a%20b+c&state=st4te_-X HTTP/1.1\nhost:  127.0.0.1:50123 \n\n",
            "st4te_-X\n\nGET /callback?state=st4te_-X&error=access_denied HTTP/1.1\r\nHost: 127.0.0.1:50123\r\n\r\n",
            "s\nc\nPOST /callback?state=s&code=c HTTP/1.1\r\nHost: localhost:50123\r\n\r\n",
        ]
    if target == "version_order":
        return ["1.2.0\n1.10.0\n1.10.0-beta.2", "1.0.0-alpha\n1.0.0-alpha.1\n1.0.0+build.7",
                "2\n10\n15k", "1.0-rc.1\n1.0-rc.01\n1.0-RC.1", "0.0\n\n0"]
    raise ValueError(target)


def main():
    out = sys.argv[1]
    seeds = {
        "zip_reader": list(zip_seeds()),
        "tar_reader": list(tar_seeds()),
        "manifest": [json.dumps(m, ensure_ascii=False).encode() for m in manifest_seeds()],
    }
    for target in ("url", "base64", "pem", "loopback_callback", "version_order"):
        seeds[target] = [s.encode() for s in text_seeds(target)]
    for target, inputs in seeds.items():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for i, data in enumerate(inputs):
            with open(os.path.join(folder, f"seed{i}"), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
