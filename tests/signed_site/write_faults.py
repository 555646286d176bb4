#!/usr/bin/env python3
"""Writes the faults a keyed installer must refuse into a signed sample site,
beside the real files, for the tests to serve in their place (the demo
server's from= switch):

    write_faults.py SITE --key PRIVATE.pem [--product NAME]

SITE/faults/files/NAME          each of the product's five files with one
                                byte changed (the list still names the real one)
SITE/faults/lists/CASE/sha256.txt and sha256.txt.sig, a list and its
                                signature that are wrong in one way each:

  changed            the signed list with one digit of a digest changed
  other-key          the real list, signed by a key made for this run only
  other-product      a list of the same files for another product, signed
  named-twice        the first file named twice, signed
  program-not-listed every file but the product's program, signed
  oversized          a list of more than 64 KiB, signed
  short-signature    the real list with the first half of its signature
  mhtp-size-short    mhtp.zip listed one byte shorter than it is, signed
  libcurl-size-long  libcurl.dll listed one byte longer than it is, signed

Run it after the site is signed (make_site.py --sign): the real list is read
from SITE.
"""

import argparse
import contextlib
import io
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import product_signing  # noqa: E402

OTHER_PRODUCT = "LOL岚鲸助手"
MAX_LIST_SIZE = 64 * 1024


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    product_signing.replace_atomically(path, data)


def signature_of(data, key):
    with tempfile.TemporaryDirectory() as work:
        unsigned = os.path.join(work, "list")
        with open(unsigned, "wb") as f:
            f.write(data)
        return product_signing.openssl("dgst", "-sha256", "-sign", key, unsigned)


def one_byte_changed(data):
    middle = len(data) // 2
    return data[:middle] + bytes([(data[middle] + 1) % 256]) + data[middle + 1:]


def with_size(entries, name, delta):
    return [(p, s + delta if p.endswith("/" + name) else s, d) for p, s, d in entries]


def main():
    parser = argparse.ArgumentParser(description="Writes the faults of a signed sample site.")
    parser.add_argument("site")
    parser.add_argument("--key", required=True, help="the private key the site is signed with")
    parser.add_argument("--product", default="VIduva")
    args = parser.parse_args()
    site, key = args.site, args.key
    faults = os.path.join(site, "faults")

    paths = product_signing.product_files(args.product)
    for path in paths:
        with open(product_signing.site_file(site, path), "rb") as f:
            write(os.path.join(faults, "files", os.path.basename(path)), one_byte_changed(f.read()))

    entries = [product_signing.file_entry(site, path) for path in paths]
    real = product_signing.list_text(args.product, entries)
    real_signature = signature_of(real, key)
    with tempfile.TemporaryDirectory() as work, contextlib.redirect_stdout(io.StringIO()):
        product_signing.keygen(work, "other")
        other_signature = signature_of(real, os.path.join(work, "other.pem"))

    changed_digest = entries[0][2]
    changed_digest = ("0" if changed_digest[0] != "0" else "1") + changed_digest[1:]
    changed = real.replace(entries[0][2].encode(), changed_digest.encode())
    padding = [("/vrk/pad/%05d" % i, 1, "0" * 64) for i in range(MAX_LIST_SIZE // 80 + 1)]
    signed = {
        "other-product": product_signing.list_text(OTHER_PRODUCT, entries),
        "named-twice": product_signing.list_text(args.product, [entries[0]] + entries),
        "program-not-listed": product_signing.list_text(args.product, entries[:-1]),
        "oversized": product_signing.list_text(args.product, entries + padding),
        "mhtp-size-short": product_signing.list_text(args.product, with_size(entries, "mhtp.zip", -1)),
        "libcurl-size-long": product_signing.list_text(args.product, with_size(entries, "libcurl.dll", +1)),
    }
    cases = {name: (text, signature_of(text, key)) for name, text in signed.items()}
    cases["changed"] = (changed, real_signature)
    cases["other-key"] = (real, other_signature)
    cases["short-signature"] = (real, real_signature[:len(real_signature) // 2])
    assert len(cases["oversized"][0]) > MAX_LIST_SIZE
    for name, (text, signature) in cases.items():
        write(os.path.join(faults, "lists", name, "sha256.txt"), text)
        write(os.path.join(faults, "lists", name, "sha256.txt.sig"), signature)
    return 0


if __name__ == "__main__":
    sys.exit(main())
