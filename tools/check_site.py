#!/usr/bin/env python3
"""Checks a sample product site written by make_site.py: the archives hold
exactly the names of their listings, in GBK or UTF-8 as their flag bit 11
says, with the mix of entry kinds the unpacker must handle, and all data
passes its CRC check.

    check_site.py SITEDIR [--heavy]

--heavy also checks the sizes of a heavy product (make_site.py --heavy).
"""

import argparse
import os
import sys
import zipfile

MIB = 1024 * 1024

FLAG_DATA_DESCRIPTOR = 0x0008
FLAG_UTF8 = 0x0800


def raw_name(info):
    # zipfile decodes names without flag bit 11 as cp437, which gives the
    # stored bytes back unchanged.
    if info.flag_bits & FLAG_UTF8:
        return info.filename.encode("utf-8")
    return info.filename.encode("cp437")


def real_name(info):
    raw = raw_name(info)
    return raw.decode("utf-8" if info.flag_bits & FLAG_UTF8 else "gbk")


def check_archive(site, name, problems):
    path = os.path.join(site, "vrk", "shuju", name + ".zip")
    with open(os.path.join(site, "expected", name + ".txt"), encoding="utf-8") as f:
        expected = f.read().splitlines()
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        names = [real_name(info) for info in infos]
        if names != expected:
            problems.append("%s: names differ from the listing: %r" % (name, names))
        bad = archive.testzip()
        if bad:
            problems.append("%s: entry %r fails its CRC check" % (name, bad))
    kinds = {
        "a GBK name with flag bit 11 clear":
            any(not i.flag_bits & FLAG_UTF8 and any(b >= 0x80 for b in raw_name(i)) for i in infos),
        "a UTF-8 name with flag bit 11 set":
            any(i.flag_bits & FLAG_UTF8 and any(b >= 0x80 for b in raw_name(i)) for i in infos),
        "a stored file": any(i.compress_type == zipfile.ZIP_STORED and not i.is_dir() for i in infos),
        "a deflated file": any(i.compress_type == zipfile.ZIP_DEFLATED for i in infos),
        "a data descriptor": any(i.flag_bits & FLAG_DATA_DESCRIPTOR for i in infos),
        "a folder entry": any(i.is_dir() for i in infos),
        "a nested folder": any(n.count("/") >= 2 for n in names),
        "a few dozen entries": len(infos) >= 20,
    }
    for kind, present in kinds.items():
        if not present:
            problems.append("%s: has no %s" % (name, kind))
    return names


def check_heavy(site, head_names, problems):
    if len(head_names) != 3000:
        problems.append("yxtx: %d entries, not 3,000" % len(head_names))
    sizes = {"vrk/shuju/mhtp.zip": (24 * MIB, 26 * MIB),
             "vrk/shuju/libcurl.dll": (3 * MIB, 3 * MIB),
             "vrk/shuju/HPSocket4C.dll": (int(1.9 * MIB), int(1.9 * MIB))}
    for relative, (low, high) in sizes.items():
        size = os.path.getsize(os.path.join(site, relative))
        if not low <= size <= high:
            problems.append("%s: %d bytes, not within %d..%d" % (relative, size, low, high))


def main():
    parser = argparse.ArgumentParser(description="Checks a sample product site.")
    parser.add_argument("site")
    parser.add_argument("--heavy", action="store_true")
    args = parser.parse_args()
    site = args.site
    problems = []
    head = check_archive(site, "yxtx", problems)
    beauty = check_archive(site, "mhtp", problems)
    if "resource/" not in beauty or not any(n.startswith("resource/") and not n.endswith("/")
                                            for n in beauty):
        problems.append("mhtp: no resource/ folder with files")
    if args.heavy:
        check_heavy(site, head, problems)

    with open(os.path.join(site, "vrk", "azq.txt"), encoding="utf-8") as f:
        manifest = f.read()
    wanted = ["安装器版本号=（V11）", "更新提示=（"]
    wanted += ["%s自销更新跳转=（http://" % b for b in ["岚鲸", "橙屿", "KK", "雾匣", "赤隼", "PP"]]
    for key in wanted:
        if key not in manifest:
            problems.append("azq.txt: no %r" % key)
    for relative in ["update.html", "vrk/shuju/libcurl.dll", "vrk/shuju/HPSocket4C.dll"] + \
            ["vrk/exe/zcx/%s_z.exe" % c for c in ["lj", "cy", "KK", "wx", "cs", "PP"]]:
        if not os.path.isfile(os.path.join(site, relative)):
            problems.append("missing %s" % relative)

    for problem in problems:
        print(problem)
    print("site %s: %s" % (site, "bad" if problems else "ok"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
