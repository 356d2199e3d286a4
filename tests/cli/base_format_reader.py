#!/usr/bin/env python3
"""A reader that knows only folder, file and end records, as the base format
describes them, and nothing of attribute records: it passes over any byte
that is no tag, one at a time. Reads the record stream on standard input
and creates what it names below FOLDER.

    gzip -dc ARCHIVE.qvn | base_format_reader.py FOLDER
"""
import os
import sys


def main():
    out = sys.argv[1]
    stream = sys.stdin.buffer.read()
    at = 0
    while at < len(stream):
        tag = stream[at]
        at += 1
        if tag == 0x65:  # e
            return
        if tag not in (0x64, 0x66):  # neither d nor f: passed over
            continue
        length = stream[at]
        name = stream[at + 1:at + 1 + length].split(b"\0")[0].decode("utf-8", "surrogateescape")
        at += 1 + length
        path = os.path.join(out, *name.split("\\"))
        if tag == 0x64:
            os.makedirs(path, exist_ok=True)
            continue
        size = int.from_bytes(stream[at:at + 4], "little")
        at += 4
        with open(path, "wb") as f:
            f.write(stream[at:at + size])
        at += size


if __name__ == "__main__":
    main()
