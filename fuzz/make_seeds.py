#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets.

    fuzz/make_seeds.py QVN OUTDIR

QVN is the qvn program that packs the real archives. OUTDIR gets
extract/ and record_parser/, one file per seed, named after what it holds.
The first byte of every seed is the target's control byte (see the targets):
for extract, bit 0 wraps the rest in a gzip member and bit 1 puts the
archive inside the extraction folder; for record_parser it chooses how the
stream is cut up.
The seeds are the same on every run.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def folder(name):
    """A folder record."""
    return b"d" + bytes([len(name) + 1]) + name + b"\0"


def file(name, data, declared=None):
    """A file record holding data, its size field saying declared when given."""
    size = len(data) if declared is None else declared
    return b"f" + bytes([len(name) + 1]) + name + b"\0" + struct.pack("<I", size) + data


END = b"e"


def attributes(body):
    """An attribute record holding body, its fields."""
    return b"a" + body + b"."


def link(name, target, body=b"T1700000000"):
    """A symbolic link: its attribute record, then the file record holding its target."""
    return attributes(b"L," + body if body else b"L") + file(name, target)

# Record streams with the names and shapes an extractor must refuse or survive.
STREAMS = {
    "plain_tree": folder(b"docs") + file(b"docs\\a.txt", b"hello\n") + file(b"empty", b"") + END,
    "parent_step": file(b"..\\escape.txt", b"x") + file(b"a\\..\\..\\b", b"y") + file(b"a/../../c", b"z") + END,
    "absolute": file(b"\\etc\\x", b"x") + file(b"/tmp/x", b"y") + folder(b"/") + END,
    "drive_prefix": file(b"c:x", b"x") + file(b"Z:\\x", b"y") + END,
    "dot_names": folder(b".") + folder(b"a\\.") + file(b"a\\.\\b", b"b") + file(b"...", b"c") + END,
    "no_terminator": b"f\x03abc" + struct.pack("<I", 1) + b"x" + END,
    "empty_names": b"d\x00" + b"f\x01\x00" + struct.pack("<I", 0) + END,
    "nul_inside": b"d\x05ab\0cd" + END,
    "longest_name": folder(b"n" * 254) + file(b"n" * 253 + b"\\", b"") + END,
    "declares_more": file(b"big", b"abc", declared=0xFFFFFFFF),
    "stray_bytes": b"xyz" + folder(b"a") + b"\x00\xff" + file(b"a\\b", b"1") + END,
    "after_end": file(b"a", b"1") + END + b"trailing bytes",
    "same_name_twice": file(b"k", b"first") + file(b"k", b"second") + folder(b"k") + END,
    "file_then_inside": file(b"a", b"1") + file(b"a\\b", b"2") + folder(b"a\\c") + END,
    "no_folder_record": file(b"deep\\er\\x", b"1") + END,
    "cut_in_size": b"f\x02a\0\x05\x00",
    "cut_in_name": b"d\x09abc",
    "only_end": END,
    "attributes": attributes(b"T1700000000,N123456789,P755") + folder(b"bin")
    + attributes(b"T0,P700") + file(b"bin\\run", b"#!/bin/sh\n") + link(b"bin\\sh", b"run")
    + attributes(b"LD") + file(b"up", b"bin") + attributes(b"X12,T5") + file(b"later", b"") + END,
    "attributes_damaged": attributes(b"T01") + file(b"a", b"1") + attributes(b"P4755") + folder(b"b")
    + attributes(b"T1") + END,
    "attributes_long": attributes(b"X" + b"9" * 200) + file(b"a", b"1") + b"aT1" + folder(b"c") + END,
    "attributes_links_hostile": link(b"abs", b"/etc") + link(b"up", b"..\\..") + link(b"d\\x", b"y/../..")
    + attributes(b"L") + folder(b"f") + attributes(b"L") + file(b"big", b"x" * 5000) + END,
}

# Streams aimed at what the extraction folder holds when the fuzzer runs:
# `link`, a symbolic link to a folder outside, `hard`, a hard link to a file
# outside, and (control bit 1) `archive.qvn`, the archive being read.
FOLDER_STREAMS = {
    "through_link": folder(b"link") + file(b"link\\a.txt", b"x") + file(b"link\\deep\\b", b"y") + END,
    "onto_link": file(b"link", b"x") + folder(b"link\\sub") + END,
    "onto_hard_link": file(b"hard", b"replaced") + END,
    "onto_archive": file(b"archive.qvn", b"replaced") + folder(b"archive.qvn") + END,
    "link_then_through": link(b"made", b"link") + file(b"made\\x", b"y") + folder(b"made\\sub") + END,
    "link_over_folder": folder(b"dir") + link(b"dir", b"link") + file(b"dir\\x", b"y") + END,
    "link_onto_link": link(b"link", b"elsewhere") + file(b"link\\x", b"y") + END,
    "link_onto_hard": link(b"hard", b"x") + attributes(b"P777,T1") + file(b"hard", b"z") + END,
}


def pack(qvn, workdir, name, items, threads, level=6, attributes=False):
    """The bytes of an archive that qvn packs from items in workdir at level."""
    archive = os.path.join(workdir, name + ".qvn")
    keep = ["-a"] if attributes else []
    subprocess.run([qvn, "pack", "-q", *keep, "-%d" % level, "-T", str(threads), archive, *items], cwd=workdir,
                   check=True)
    with open(archive, "rb") as f:
        return f.read()


def real_archives(qvn, workdir):
    """Archives packed by qvn from a small tree of text, binary and empty files."""
    tree = os.path.join(workdir, "tree")
    os.makedirs(os.path.join(tree, "sub", "deeper"))
    os.makedirs(os.path.join(tree, "empty folder"))
    with open(os.path.join(tree, "readme.txt"), "wb") as f:
        f.write(b"A small tree for the fuzz seeds.\n" * 20)
    with open(os.path.join(tree, "sub", "table.bin"), "wb") as f:
        f.write(bytes(range(256)) * 4)
    with open(os.path.join(tree, "sub", "deeper", "zero"), "wb"):
        pass
    single = os.path.join(workdir, "single.txt")
    with open(single, "wb") as f:
        f.write(b"one file\n")
    archives = {
        "tree": pack(qvn, workdir, "tree", ["tree"], 1),
        "tree_threads": pack(qvn, workdir, "tree4", ["tree"], 4),
        "single": pack(qvn, workdir, "single", ["single.txt"], 1),
    }
    # "tree" is level 6; the other levels make other kinds of deflate block.
    for level in (0, 1, 2, 3, 4, 5, 7, 8, 9):
        archives["tree_level_%d" % level] = pack(qvn, workdir, "tree%d" % level, ["tree"], 1, level)
    # With attribute records: times, modes, and links kept as links (one
    # climbing back up, one dangling), which the packs above would follow.
    os.symlink("readme.txt", os.path.join(tree, "link"))
    os.symlink("../../sub", os.path.join(tree, "sub", "deeper", "up"))
    os.symlink("missing", os.path.join(tree, "dangling"))
    os.chmod(os.path.join(tree, "readme.txt"), 0o750)
    archives["tree_attributes"] = pack(qvn, workdir, "tree_attributes", ["tree"], 1, attributes=True)
    return archives


def cuts(archive):
    """Prefixes of an archive cut in its header, its deflate data and its trailer."""
    n = len(archive)
    return {"%d" % k: archive[:k] for k in sorted({5, 10, 16, n // 2, n - 8, n - 1}) if 0 < k < n}


def joined(stream, block):
    """A gzip member of `stream` made of blocks of `block` bytes that stand
    alone, each but the last ended by an empty stored block, as qvn's writer
    joins them: what the reader inflates on several threads."""
    deflate = zlib.compressobj(6, zlib.DEFLATED, -15)
    body = b""
    for at in range(0, len(stream), block):
        body += deflate.compress(stream[at:at + block]) + deflate.flush(zlib.Z_FULL_FLUSH)
    body += deflate.flush(zlib.Z_FINISH)
    trailer = struct.pack("<II", zlib.crc32(stream), len(stream) & 0xFFFFFFFF)
    return b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x0b" + body + trailer


def block_variants(archive):
    """The archive cut at every block boundary, and with a byte changed in each block."""
    mark = b"\x00\x00\xff\xff"
    ends = []
    at = archive.find(mark)
    while at >= 0:
        ends.append(at + len(mark))
        at = archive.find(mark, at + 1)
    variants = {"cut_%d" % end: archive[:end] for end in ends}
    start = 10
    for end in ends + [len(archive) - 8]:
        middle = (start + end) // 2
        variants["flip_%d" % middle] = archive[:middle] + bytes([archive[middle] ^ 0x5A]) + archive[middle + 1:]
        start = end
    return variants

# Inputs the extract target found, as found (control byte first), each
# compressed with zlib and written in hexadecimal.
FOUND = {
    # Records "a" and "a\b" as files again and again beside a folder "a":
    # with four writers, the parsing thread was once seen waiting for a
    # file of that name for good.
    "found_file_and_folder_of_one_name": "78da634861d2634861498cd1634863039231490c8c0c4880318d29112c6290c692"
    "08133404b2810a31154075a73030881882d5b38094c84184914d20d760a31416c634b003b918444872ef5c6463c1e03bf1b6e1"
    "770a56df52e84d98401ac232ac2e80d8fd5f14d56e3d3d50948255ebe9e9e3700c33a663888b000aecdccb4c7c08800c82ca18"
    "22271dea24c91cca012d5235fd02808e7992e83404ce96c6432b5bc2bd9e6c85c5ba1463fcb90287d58c0c0640efb130600d33"
    "6ce6bcd163484e050017a3c167",
}


def write(folder_path, name, content):
    """Writes one seed file."""
    with open(os.path.join(folder_path, name), "wb") as f:
        f.write(content)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    qvn, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    extract, parser = os.path.join(out, "extract"), os.path.join(out, "record_parser")
    for d in (extract, parser):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    for name, stream in STREAMS.items():
        write(extract, "wrapped_" + name, b"\x01" + stream)
        write(extract, "plain_" + name, b"\x00" + stream)
        if name.startswith("attributes"):
            for choice in (0, 3, 5):
                write(parser, "%s_%d" % (name, choice), bytes([choice]) + stream)
    for name, stream in FOLDER_STREAMS.items():
        write(extract, "wrapped_" + name, b"\x03" + stream)
        write(extract, "plain_" + name, b"\x02" + stream)
        for choice in (0, 3, 5):
            write(parser, "%s_%d" % (name, choice), bytes([choice]) + stream)
    for name, compressed in FOUND.items():
        write(extract, name, zlib.decompress(bytes.fromhex(compressed)))
    many = b"".join(file(b"f%03d" % i, bytes((i * 7 + k) % 251 for k in range(300))) for i in range(40)) + END
    for name, stream in (("plain_tree", STREAMS["plain_tree"]), ("many_files", many)):
        archive = joined(stream, 1000)
        write(extract, "joined_" + name, b"\x00" + archive)
        for how, variant in block_variants(archive).items():
            write(extract, "joined_%s_%s" % (name, how), b"\x00" + variant)
    with tempfile.TemporaryDirectory() as workdir:
        for name, archive in real_archives(qvn, workdir).items():
            write(extract, "archive_" + name, b"\x00" + archive)
            for cut, prefix in cuts(archive).items():
                write(extract, "archive_%s_cut_%s" % (name, cut), b"\x00" + prefix)
            if not name.startswith("tree_level_"):  # the same stream as "tree"
                write(parser, "archive_" + name, b"\x02" + zlib.decompress(archive, 31))


if __name__ == "__main__":
    main()
