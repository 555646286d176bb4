#!/usr/bin/env python3
"""Archive oracle for our ZIP component.

Writes valid archives with Python's zipfile (seekable and streamed, the
latter with data descriptors) and with Info-ZIP zip, unpacks each with our
component (the zip-unpack command) and compares every entry with what
Python's zipfile reads from the same archive: each file byte for byte, each
directory, and no file that the archive does not hold. Each archive is
unpacked twice: into an empty folder, and over files an earlier install of a
nearly equal version left under the same names (the same bytes, one byte
changed at either end, one byte more or less, none).

  zip_oracle.py --unpacker PATH            the whole sweep
  zip_oracle.py --unpacker PATH --sample N the fixed cases and N drawn from
                                           the sweep (CI)

The sweep: entry sizes k * 256 KiB + d for k = 1..4 and d = -10..300;
patterns zeros, 0xFF bytes, repeated RGB and RGBA pixels, text and random
bytes; stored, deflated at level 1 and at level 9. Beside it: empty entries,
directory entries, GBK and UTF-8 names, and Info-ZIP's streamed output.

Prints one line per disagreement and a summary; exits 1 when any was found.
"""
import argparse
import io
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

KIB256 = 256 * 1024
PATTERNS = ("zeros", "ff", "rgb", "rgba", "text", "random")
MODES = ("stored", "deflate1", "deflate9")
WRITERS = ("python", "streamed", "infozip")
BATCH_BYTES = 48 * 1024 * 1024  # uncompressed bytes per archive

TEXT = ("The quick brown fox jumps over the lazy dog. 岚鲸助手的资源文件，"
        "请勿删除。0123456789\n").encode("utf-8")


def sweep_sizes():
    return [k * KIB256 + d for k in range(1, 5) for d in range(-10, 301)]


def pattern_bytes(pattern, size):
    if pattern == "zeros":
        return bytes(size)
    if pattern == "ff":
        return b"\xff" * size
    if pattern in ("rgb", "rgba", "text"):
        unit = {"rgb": b"\x20\x60\xc0", "rgba": b"\x20\x60\xc0\xff", "text": TEXT}[pattern]
        return (unit * (size // len(unit) + 1))[:size]
    return random.Random(size * 7919 + 17).randbytes(size)


def mode_args(mode):
    """(zipfile method, zipfile level, Info-ZIP level option)"""
    if mode == "stored":
        return zipfile.ZIP_STORED, None, "-0"
    level = int(mode[-1])
    return zipfile.ZIP_DEFLATED, level, "-%d" % level


class Unseekable(io.RawIOBase):
    """A file that cannot seek or tell: zipfile then streams its entries
    and follows each with a data descriptor."""

    def __init__(self, f):
        self.f = f

    def writable(self):
        return True

    def write(self, b):
        return self.f.write(b)

    def seekable(self):
        return False

    def tell(self):
        raise OSError("unseekable")

    def seek(self, *args):
        raise OSError("unseekable")


class GbkInfo(zipfile.ZipInfo):
    """An entry whose name is stored as raw GBK bytes without the UTF-8
    flag, as archives made on a Chinese Windows have it."""

    def _encodeFilenameFlags(self):
        return self.filename.encode("gbk"), self.flag_bits & ~0x800


def set_level(info, level):
    # The attribute's name changed between Python versions.
    for attribute in ("compress_level", "_compresslevel"):
        try:
            setattr(info, attribute, level)
            return
        except AttributeError:
            pass


def write_with_python(path, entries, mode, streamed):
    method, level, _ = mode_args(mode)
    with open(path, "wb") as raw:
        target = Unseekable(raw) if streamed else raw
        with zipfile.ZipFile(target, "w", compression=method, compresslevel=level) as zf:
            for name, data, gbk in entries:
                if name.endswith("/"):
                    info = (GbkInfo if gbk else zipfile.ZipInfo)(name)
                    info.external_attr = 0o40775 << 16 | 0x10
                    zf.writestr(info, b"")
                    continue
                info = (GbkInfo if gbk else zipfile.ZipInfo)(name, date_time=(2024, 1, 2, 3, 4, 6))
                info.compress_type = method
                set_level(info, level)
                if streamed:
                    with zf.open(info, "w") as out:
                        # Several writes, as a streaming writer makes them.
                        for at in range(0, len(data), 65536):
                            out.write(data[at:at + 65536])
                else:
                    zf.writestr(info, data)


def write_with_infozip(path, entries, mode, work):
    """Info-ZIP zip over a folder of the entries. zip stores the bytes of
    each file name as they are, unflagged: the files are named in GBK, as
    on a Chinese Windows."""
    src = tempfile.mkdtemp(dir=work, prefix="src-")
    try:
        names = []
        for name, data, _ in entries:
            raw = name.encode("gbk")
            names.append(raw)
            full = os.path.join(os.fsencode(src), raw)
            if name.endswith("/"):
                os.makedirs(full, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        subprocess.run([b"zip", b"-q", b"-X", mode_args(mode)[2].encode(), os.fsencode(path)] + names,
                       cwd=src, check=True)
    finally:
        shutil.rmtree(src, ignore_errors=True)


def write_infozip_streamed(path, data, mode):
    """Info-ZIP reading standard input and writing standard output: one
    entry named "-", with a data descriptor."""
    with open(path, "wb") as out:
        subprocess.run(["zip", "-q", mode_args(mode)[2], "-", "-"], input=data, stdout=out, check=True)


def stored_name(info):
    """The entry's name as our component reads it: UTF-8 when flagged,
    else the Unicode path field when its CRC matches, else GBK."""
    raw = info.orig_filename.encode("utf-8" if info.flag_bits & 0x800 else "latin-1")
    if info.flag_bits & 0x800:
        return raw.decode("utf-8")
    extra = info.extra
    at = 0
    while at + 4 <= len(extra):
        tag = int.from_bytes(extra[at:at + 2], "little")
        size = int.from_bytes(extra[at + 2:at + 4], "little")
        body = extra[at + 4:at + 4 + size]
        if tag == 0x7075 and size >= 5 and body[0] == 1 and \
                int.from_bytes(body[1:5], "little") == zlib.crc32(raw):
            return body[5:].decode("utf-8")
        at += 4 + size
    return raw.decode("gbk")


def stale_bytes(kind, want):
    """What an earlier install left under an entry's name: the same bytes,
    one byte changed at either end, one byte more or less, or nothing."""
    if kind == 0:
        return want
    if kind in (1, 2):
        if not want:
            return b"x"
        at = len(want) - 1 if kind == 1 else 0
        return want[:at] + bytes([want[at] ^ 0x01]) + want[at + 1:]
    if kind == 3:
        return want + b"\0"
    if kind == 4:
        return want[:-1]
    return None


def plant_stale_files(archive, target):
    """Fills target with files under the archive's names, as an earlier
    install of a nearly equal version would have left them."""
    with zipfile.ZipFile(archive, metadata_encoding="latin-1") as zf:
        for index, info in enumerate(zf.infolist()):
            name = stored_name(info)
            if name.endswith("/"):
                continue
            stale = stale_bytes(index % 6, zf.read(info))
            if stale is None:
                continue
            path = os.path.join(target, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(stale)


def compare(archive, unpacker, work, over_stale=False):
    """Unpacks archive with our component, into an empty folder or over
    stale files, and returns (entries, disagreements)."""
    target = tempfile.mkdtemp(dir=work, prefix="out-")
    problems = []
    try:
        if over_stale:
            plant_stale_files(archive, target)
        run = subprocess.run([unpacker, archive, target], capture_output=True, text=True)
        reported = set(line[7:] for line in run.stdout.splitlines() if line.startswith("failed "))
        if run.returncode not in (0, 1):
            problems.append("unpacker ended with %d: %s" % (run.returncode, run.stderr.strip()))
        expected = set()
        # Names unflagged as UTF-8 are read as raw bytes here; stored_name
        # decides what they mean.
        with zipfile.ZipFile(archive, metadata_encoding="latin-1") as zf:
            infos = zf.infolist()
            for info in infos:
                name = stored_name(info)
                path = os.path.join(target, name)
                if name.endswith("/"):
                    if not os.path.isdir(path):
                        problems.append("directory missing: %s" % name)
                    expected.add(os.path.normpath(path))
                    continue
                expected.add(os.path.normpath(path))
                parent = os.path.dirname(name.rstrip("/"))
                while parent:
                    expected.add(os.path.normpath(os.path.join(target, parent)))
                    parent = os.path.dirname(parent)
                want = zf.read(info)
                if not os.path.isfile(path):
                    problems.append("file missing: %s (%d bytes)%s" %
                                    (name, len(want), ", reported failed" if name in reported else ""))
                    reported.discard(name)
                    continue
                with open(path, "rb") as f:
                    got = f.read()
                if got != want:
                    first = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]),
                                 min(len(got), len(want)))
                    problems.append("bytes differ: %s (%d vs %d bytes, first at %d)" %
                                    (name, len(got), len(want), first))
        for name in sorted(reported):
            problems.append("reported failed although valid: %s" % name)
        for dirpath, dirnames, filenames in os.walk(target):
            for n in dirnames + filenames:
                p = os.path.normpath(os.path.join(dirpath, n))
                if p not in expected:
                    problems.append("not in the archive: %s" % os.path.relpath(p, target))
        return len(infos), problems
    finally:
        shutil.rmtree(target, ignore_errors=True)


def entry_name(pattern, size, mode):
    return "%s-%d-%s.bin" % (pattern, size, mode)


def batches(cases):
    """Groups (size, pattern, mode) cases into archives of one writer and
    mode each, at most BATCH_BYTES of data per archive."""
    by_mode = {}
    for index, case in enumerate(cases):
        size, pattern, mode = case
        writer = WRITERS[index % len(WRITERS)]
        by_mode.setdefault((writer, mode), []).append(case)
    for (writer, mode), group in sorted(by_mode.items()):
        batch, total = [], 0
        for case in group:
            if batch and total + case[0] > BATCH_BYTES:
                yield writer, mode, batch
                batch, total = [], 0
            batch.append(case)
            total += case[0]
        if batch:
            yield writer, mode, batch


def extra_archives(work):
    """Archives of the entries that are not about size: empty files,
    directories, GBK and UTF-8 names, Info-ZIP's streamed output."""
    names = [
        ("empty.txt", b"", False),
        ("dir/", b"", False),
        ("dir/sub/", b"", False),
        ("dir/sub/file.txt", b"inside\n", False),
        ("头像/默认.png", pattern_bytes("rgba", 5000), True),   # GBK, no flag
        ("美化/皮肤 1.png", pattern_bytes("rgb", 3000), False),  # UTF-8, flagged
        ("空目录/", b"", True),
        ("zeros-after-empty.bin", bytes(KIB256 + 21), False),
    ]
    # Info-ZIP cannot flag a name as UTF-8: its entries are all named in GBK.
    infozip_names = [(n, d, g) for n, d, g in names if g or n.isascii()]
    for mode in MODES:
        for writer in ("python", "streamed"):
            path = os.path.join(work, "extras-%s-%s.zip" % (writer, mode))
            write_with_python(path, names, mode, writer == "streamed")
            yield path
        path = os.path.join(work, "extras-infozip-%s.zip" % mode)
        write_with_infozip(path, infozip_names, mode, work)
        yield path
        path = os.path.join(work, "stdin-infozip-%s.zip" % mode)
        write_infozip_streamed(path, bytes(262165), mode)
        yield path


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--unpacker", required=True, help="the zip-unpack command of a native build")
    ap.add_argument("--sample", type=int, default=None,
                    help="the fixed cases and this many drawn from the sweep (default: the whole sweep)")
    ap.add_argument("--seed", type=int, default=12, help="seed of the sample draw")
    ap.add_argument("--work", default=None, help="scratch folder (default: a new one, removed after)")
    args = ap.parse_args()

    base = args.work or ("/dev/shm" if os.path.isdir("/dev/shm") else None)
    work = tempfile.mkdtemp(dir=base, prefix="zip-oracle-")
    cases = [(size, p, m) for size in sweep_sizes() for p in PATTERNS for m in MODES]
    if args.sample is not None:
        # Sizes that were once refused although valid: always in the sample.
        fixed = [(262165, "zeros", "deflate9"), (262165, "zeros", "deflate1"),
                 (2 * KIB256 + 5, "ff", "deflate9"), (3 * KIB256 + 40, "rgba", "deflate1")]
        drawn = random.Random(args.seed).sample(cases, args.sample)
        cases = fixed + [c for c in drawn if c not in fixed]
    started = time.time()
    archives = entries = 0
    disagreements = []

    def check(path):
        """Unpacks the archive into an empty folder and over stale files."""
        nonlocal archives, entries
        for over_stale in (False, True):
            count, problems = compare(path, args.unpacker, work, over_stale)
            archives += 1
            entries += count
            disagreements.extend("%s%s: %s" % (os.path.basename(path), " (over stale files)" if over_stale else "", p)
                                 for p in problems)
        os.unlink(path)

    try:
        jobs = []
        for writer, mode, batch in batches(cases):
            jobs.append((writer, mode, batch))
        for n, (writer, mode, batch) in enumerate(jobs):
            path = os.path.join(work, "sweep-%03d-%s-%s.zip" % (n, writer, mode))
            entries_data = [(entry_name(p, s, m), pattern_bytes(p, s), False) for s, p, m in batch]
            if writer == "infozip":
                write_with_infozip(path, entries_data, mode, work)
            else:
                write_with_python(path, entries_data, mode, writer == "streamed")
            check(path)
            if args.sample is None:
                print("  %d/%d archives, %d disagreements so far" % (n + 1, len(jobs), len(disagreements)),
                      flush=True)
        for path in extra_archives(work):
            check(path)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for line in disagreements:
        print(line)
    what = "sample of %d (seed %d)" % (len(cases), args.seed) if args.sample is not None else "whole sweep"
    print("zip oracle, %s: %d archives, %d entries, %d disagreements, %.1f s" %
          (what, archives, entries, len(disagreements), time.time() - started))
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
