#!/usr/bin/env python3
"""Builds the benchmark corpora from what every Debian 12 machine set up
with scripts/setup.sh holds, the same bytes on every run.

    bench/make_corpus.py OUTDIR [--seed N] [--src-mib N] [--tiny-files N]
                                [--big-mib N] [--memory-mib N]

OUTDIR gets four folders and MANIFEST.txt:

  src/     source text as it stands on the machine: C and C++ headers,
           the Python library, CMake's modules, Perl's, the package docs
           (text files only, up to --src-mib, a seeded share of each tree)
  tiny/    --tiny-files small files (empty to 4 KiB: slices of that text,
           of programs and libraries, and random bytes) in 500 folders
  big/     four large files making --big-mib: concatenated text,
           concatenated programs, and two files mixing text, programs,
           already compressed data and random bytes in seeded pieces
  memory/  one file of --memory-mib mixed the same way, for the memory check

MANIFEST.txt begins with the parameters; when OUTDIR already holds a
corpus built with the same parameters, nothing is rebuilt. Then, per
corpus, its size, file and folder counts and a digest of every path and
content, so that two machines can tell whether they measured the same
bytes (they do when the same Debian packages are installed).
"""
import argparse
import glob
import hashlib
import os
import random
import shutil
import stat
import sys

MIB = 1 << 20
MTIME = 1735689600  # every file and folder gets this time, so tar's headers are stable

# Where source text is taken from, in this order; patterns that match nothing are passed over.
TEXT_ROOTS = ["/usr/include", "/usr/lib/python3.*", "/usr/share/cmake-*", "/usr/share/perl",
              "/usr/share/perl5", "/usr/share/doc"]
PROGRAM_ROOTS = ["/usr/lib/*-linux-gnu", "/usr/bin"]
COMPRESSED_ROOTS = ["/usr/share/doc", "/usr/share/man"]
COMPRESSED_MAGIC = (b"\x1f\x8b", b"BZh", b"\xfd7zXZ", b"\x28\xb5\x2f\xfd")
LARGEST_TEXT_FILE = 4 * MIB
# The longest stored name is 254 bytes; the corpus folder's name comes first.
LONGEST_RELATIVE_PATH = 240


def roots(patterns):
    """The folders the patterns match, in pattern order, each sorted, without links."""
    found = []
    for pattern in patterns:
        for path in sorted(glob.glob(pattern)):
            if os.path.isdir(path) and not os.path.islink(path) and path not in found:
                found.append(path)
    return found


def regular_files(root):
    """(path, size) of every regular file under root in sorted walk order; links are not followed."""
    for folder, subfolders, names in os.walk(root):
        subfolders.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            try:
                info = os.lstat(path)
            except OSError:
                continue
            if stat.S_ISREG(info.st_mode) and info.st_size > 0:
                yield path, info.st_size


def head(path, size=8192):
    """The first bytes of a file, or None when it cannot be read."""
    try:
        with open(path, "rb") as f:
            return f.read(size)
    except OSError:
        return None


def is_text(path):
    """Whether the file reads as text: no NUL and no compressed magic in its first 8 KiB."""
    start = head(path)
    return start is not None and b"\0" not in start and not start.startswith(COMPRESSED_MAGIC)


def is_program(path):
    """Whether the file is an ELF program or library."""
    return head(path, 4) == b"\x7fELF"


def is_compressed(path):
    """Whether the file begins like gzip, bzip2, xz or zstd data."""
    start = head(path, 6)
    return start is not None and start.startswith(COMPRESSED_MAGIC)


def read(path, limit):
    """Up to limit bytes of the file; none when it cannot be read."""
    try:
        with open(path, "rb") as f:
            return f.read(limit)
    except OSError:
        return b""


def pool(paths, limit):
    """Up to limit bytes: the files' contents one after the other."""
    out = bytearray()
    for path in paths:
        if len(out) >= limit:
            break
        out += read(path, limit - len(out))
    return bytes(out)


class Sources:
    """The machine's files that the corpora are made of, found once."""

    def __init__(self):
        self.text = []  # (root, path, size)
        for root in roots(TEXT_ROOTS):
            self.text += [(root, p, n) for p, n in regular_files(root) if n <= LARGEST_TEXT_FILE and is_text(p)]
        self.programs = [p for r in roots(PROGRAM_ROOTS) for p, n in regular_files(r) if n >= 4096 and is_program(p)]
        self.compressed = [p for r in roots(COMPRESSED_ROOTS) for p, n in regular_files(r)
                           if n >= 512 and is_compressed(p)]
        if not self.text or not self.programs or not self.compressed:
            sys.exit("make_corpus: this machine lacks text, programs or compressed files under /usr")
        self.text_pool = pool([p for _, p, _ in self.text], 64 * MIB)
        self.program_pool = pool(self.programs, 64 * MIB)
        self.compressed_pool = pool(self.compressed, 32 * MIB)

    def describe(self):
        """Lines for the manifest: what was found where."""
        counts = {}
        for root, _, size in self.text:
            files, total = counts.get(root, (0, 0))
            counts[root] = (files + 1, total + size)
        lines = ["text from %s: %d files, %.1f MiB" % (r, f, t / MIB) for r, (f, t) in counts.items()]
        lines.append("programs: %d files; compressed files: %d" % (len(self.programs), len(self.compressed)))
        return lines


def fresh_folder(path):
    """An empty folder at path, whatever stood there."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def make_src(sources, folder, budget, rng):
    """Copies text files, tree kept, up to budget bytes; when the machine holds more, a seeded
    share of every root is taken, so that a small corpus is as mixed as a large one."""
    share = budget / sum(size for _, _, size in sources.text)
    total = 0
    for root, path, size in sources.text:
        if total + size > budget or rng.random() >= share:
            continue
        relative = os.path.join(root.strip("/").replace("/", "_"), os.path.relpath(path, root))
        if len(relative.encode()) > LONGEST_RELATIVE_PATH:
            continue
        target = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(path, target)
        total += size


def mixed_piece(sources, rng):
    """One piece of mixed data: a slice of one of the pools, or random bytes."""
    length = rng.randrange(64 * 1024, 1024 * 1024)
    kind = rng.random()
    if kind < 0.15:
        return rng.randbytes(length)
    chosen = (sources.text_pool if kind < 0.55 else sources.program_pool if kind < 0.85
              else sources.compressed_pool)
    length = min(length, len(chosen))
    start = rng.randrange(0, len(chosen) - length + 1)
    return chosen[start:start + length]


def write_mixed(sources, path, size, rng):
    """A file of size bytes of mixed pieces drawn with rng."""
    with open(path, "wb") as f:
        left = size
        while left > 0:
            piece = mixed_piece(sources, rng)[:left]
            f.write(piece)
            left -= len(piece)


def write_concatenated(paths, path, size):
    """The files one after the other, round again as often as needed, up to size bytes."""
    with open(path, "wb") as f:
        left = size
        while left > 0:
            for source in paths:
                if left <= 0:
                    break
                data = read(source, left)
                f.write(data)
                left -= len(data)


def make_big(sources, folder, size, rng):
    """The four large files, size bytes in all."""
    quarter = size // 4
    write_concatenated([p for _, p, _ in sources.text], os.path.join(folder, "source-text.txt"), quarter)
    write_concatenated(sources.programs, os.path.join(folder, "programs.bin"), quarter)
    write_mixed(sources, os.path.join(folder, "mixed-1.dat"), quarter, rng)
    write_mixed(sources, os.path.join(folder, "mixed-2.dat"), size - 3 * quarter, rng)


def make_tiny(sources, folder, count, rng):
    """count small files spread over 500 folders, their sizes and contents drawn with rng."""
    folders = [os.path.join(folder, "g%02d" % (i // 20), "h%02d" % (i % 20)) for i in range(500)]
    for path in folders:
        os.makedirs(path)
    suffixes = [".c", ".h", ".txt", ".py", ".json", ".html", ".bin", ".o", ""]
    for i in range(count):
        roll = rng.random()
        if roll < 0.04:
            length = 0
        elif roll < 0.52:
            length = rng.randrange(1, 4097)
        else:
            length = int(2 ** rng.uniform(0, 12))
        kind = rng.random()
        if kind < 0.15:
            data = rng.randbytes(length)
        else:
            chosen = sources.text_pool if kind < 0.75 else sources.program_pool
            start = rng.randrange(0, len(chosen) - length + 1)
            data = chosen[start:start + length]
        name = "f%05d%s" % (i, rng.choice(suffixes))
        with open(os.path.join(folders[i % len(folders)], name), "wb") as f:
            f.write(data)


def fix_times(folder):
    """Gives every file and folder under folder the one fixed time."""
    for parent, subfolders, names in os.walk(folder, topdown=False):
        for name in names:
            os.utime(os.path.join(parent, name), (MTIME, MTIME))
        os.utime(parent, (MTIME, MTIME))


def summary(folder):
    """Bytes, files, folders and a digest of every relative path and content under folder."""
    digest = hashlib.sha256()
    total = files = folders = 0
    for parent, subfolders, names in os.walk(folder):
        subfolders.sort()
        folders += len(subfolders)
        for name in sorted(names):
            path = os.path.join(parent, name)
            content = hashlib.sha256()
            with open(path, "rb") as f:
                while chunk := f.read(4 * MIB):
                    content.update(chunk)
                    total += len(chunk)
            files += 1
            digest.update(os.path.relpath(path, folder).encode() + b"\0" + content.digest())
    return total, files, folders, digest.hexdigest()[:20]


def main():
    parser = argparse.ArgumentParser(description="Builds the benchmark corpora.")
    parser.add_argument("outdir")
    parser.add_argument("--seed", type=int, default=9)
    parser.add_argument("--src-mib", type=int, default=200)
    parser.add_argument("--tiny-files", type=int, default=50000)
    parser.add_argument("--big-mib", type=int, default=1024)
    parser.add_argument("--memory-mib", type=int, default=3072)
    args = parser.parse_args()
    if args.memory_mib * MIB >= 1 << 32:
        sys.exit("make_corpus: the memory file must stay under 4 GiB, the largest file an archive holds")

    params = "parameters: seed=%d src-mib=%d tiny-files=%d big-mib=%d memory-mib=%d" % (
        args.seed, args.src_mib, args.tiny_files, args.big_mib, args.memory_mib)
    manifest = os.path.join(args.outdir, "MANIFEST.txt")
    if os.path.exists(manifest):
        with open(manifest) as f:
            if f.readline().strip() == params:
                print("make_corpus: %s is up to date" % args.outdir, file=sys.stderr)
                return
        os.remove(manifest)

    print("make_corpus: building in %s (%s)" % (args.outdir, params[len("parameters: "):]), file=sys.stderr)
    sources = Sources()
    steps = [
        ("src", lambda d: make_src(sources, d, args.src_mib * MIB, random.Random(args.seed * 3))),
        ("tiny", lambda d: make_tiny(sources, d, args.tiny_files, random.Random(args.seed * 3 + 1))),
        ("big", lambda d: make_big(sources, d, args.big_mib * MIB, random.Random(args.seed * 3 + 2))),
        ("memory", lambda d: write_mixed(sources, os.path.join(d, "mixed.dat"), args.memory_mib * MIB,
                                         random.Random(args.seed * 3 + 3))),
    ]
    lines = [params] + sources.describe()
    for name, build in steps:
        folder = os.path.join(args.outdir, name)
        fresh_folder(folder)
        build(folder)
        fix_times(folder)
        total, files, folders, digest = summary(folder)
        lines.append("%s: %d bytes (%.1f MiB), %d files, %d folders, digest %s"
                     % (name, total, total / MIB, files, folders, digest))
        print("make_corpus: " + lines[-1], file=sys.stderr)
    # Written last: a corpus whose build was cut short has no manifest and is built again.
    with open(manifest, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
