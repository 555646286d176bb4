#!/usr/bin/env python3
"""The vendor's signing tools: a key pair, and the signed list of a product's
files that an installer built with the public key checks before it installs.

    product_signing.py keygen DIR [--name NAME]
        Makes an ECDSA P-256 key pair: DIR/NAME.pem (the private key, readable
        by you only; keep it off the server) and DIR/NAME.pub.pem (the public
        key, given to the installer's build as INSTALLER_TRUST_KEY). NAME is
        "lanjing-signing" unless given. An existing key is never overwritten.

    product_signing.py sign SITE --key PRIVATE.pem --product NAME
        Writes SITE/vrk/sha256.txt, the list of the product's five files
        (server path, size, SHA-256) under the product's stored name, and
        SITE/vrk/sha256.txt.sig, its signature. SITE is laid out as the
        server serves it (tools/make_site.py writes one). Sign again after
        any file changes.

    product_signing.py check SITE --public-key PUBLIC.pem --product NAME
        Checks a signed site as the installer will: the signature, the
        product, and each listed file's size and digest. Exit status 0 when
        all hold.

The keys and the signature are made and checked with the `openssl` command;
anyone can check a published list with it too:

    openssl dgst -sha256 -verify PUBLIC.pem -signature sha256.txt.sig sha256.txt

The list is UTF-8 with LF line ends:

    LanJing-SHA256-List/1
    product <the product's stored name>
    <server path> <size> <sha256 in lowercase hex>      (one line per file)
"""

import argparse
import hashlib
import os
import subprocess
import sys
import tempfile

LIST_TAG = "LanJing-SHA256-List/1"
LIST_PATH = "/vrk/sha256.txt"
SIGNATURE_PATH = "/vrk/sha256.txt.sig"

# The stored product names and the product code that names each one's main
# program on the server.
PRODUCT_CODES = {
    "LOL岚鲸助手": "lj",
    "LOL橙屿助手": "cy",
    "KK换肤盒子": "KK",
    "LOL雾匣助手": "wx",
    "LOL赤隼助手": "cs",
    "VIduva": "PP",
}
SHARED_FILES = ["/vrk/shuju/yxtx.zip", "/vrk/shuju/libcurl.dll", "/vrk/shuju/HPSocket4C.dll",
                "/vrk/shuju/mhtp.zip"]


def product_files(product):
    """The server paths of the five files the installer of product fetches."""
    if product not in PRODUCT_CODES:
        raise SystemExit("unknown product %r; the products are: %s"
                         % (product, ", ".join(PRODUCT_CODES)))
    return SHARED_FILES + ["/vrk/exe/zcx/%s_z.exe" % PRODUCT_CODES[product]]


def site_file(site, server_path):
    return os.path.join(site, *server_path.lstrip("/").split("/"))


def openssl(*args):
    run = subprocess.run(["openssl", *args], capture_output=True)
    if run.returncode != 0:
        raise SystemExit("openssl %s failed:\n%s" % (args[0], run.stderr.decode(errors="replace")))
    return run.stdout


def list_text(product, entries):
    """The list's bytes for (server path, size, hex digest) entries."""
    lines = [LIST_TAG, "product " + product]
    lines += ["%s %d %s" % entry for entry in entries]
    return ("\n".join(lines) + "\n").encode("utf-8")


def file_entry(site, server_path):
    path = site_file(site, server_path)
    digest = hashlib.sha256()
    size = 0
    try:
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
                size += len(block)
    except OSError as error:
        raise SystemExit("cannot read %s: %s" % (path, error))
    return server_path, size, digest.hexdigest()


def replace_atomically(path, data):
    fd, temp = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".part-")
    with os.fdopen(fd, "wb") as out:
        out.write(data)
    os.chmod(temp, 0o644)
    os.replace(temp, path)


def keygen(directory, name):
    os.makedirs(directory, exist_ok=True)
    private = os.path.join(directory, name + ".pem")
    public = os.path.join(directory, name + ".pub.pem")
    if os.path.exists(private) or os.path.exists(public):
        raise SystemExit("%s already holds a key named %s: not overwritten" % (directory, name))
    old_mask = os.umask(0o077)
    try:
        openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                "-pkeyopt", "ec_param_enc:named_curve", "-out", private)
    finally:
        os.umask(old_mask)
    openssl("pkey", "-in", private, "-pubout", "-out", public)
    print("private key: %s (keep it secret, off the server)" % private)
    print("public key:  %s (build the installer with -DINSTALLER_TRUST_KEY=%s)" % (public, public))


def sign(site, key, product):
    text = list_text(product, [file_entry(site, path) for path in product_files(product)])
    list_file = site_file(site, LIST_PATH)
    with tempfile.TemporaryDirectory() as work:
        unsigned = os.path.join(work, "list")
        with open(unsigned, "wb") as f:
            f.write(text)
        signature = openssl("dgst", "-sha256", "-sign", key, unsigned)
    replace_atomically(list_file, text)
    replace_atomically(site_file(site, SIGNATURE_PATH), signature)
    return list_file


def check(site, public_key, product):
    """The problems found with a signed site; empty when there are none."""
    list_file, signature = site_file(site, LIST_PATH), site_file(site, SIGNATURE_PATH)
    run = subprocess.run(["openssl", "dgst", "-sha256", "-verify", public_key, "-signature",
                          signature, list_file], capture_output=True)
    if run.returncode != 0:
        return ["the list is not signed with %s" % public_key]
    with open(list_file, "rb") as f:
        lines = f.read().decode("utf-8").split("\n")
    problems = []
    if lines[:2] != [LIST_TAG, "product " + product]:
        problems.append("the list is not a list for %s" % product)
    listed = {}
    try:
        for line in lines[2:-1]:
            path, size, digest = line.split(" ")
            listed[path] = (int(size), digest)
    except ValueError:
        return problems + ["the list is malformed"]
    for path in product_files(product):
        if path not in listed:
            problems.append("%s is not listed" % path)
        elif file_entry(site, path)[1:] != listed[path]:
            problems.append("%s differs from its entry" % path)
    return problems


def main():
    parser = argparse.ArgumentParser(description="Signing a product's files for the installer.")
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("keygen", help="make an ECDSA P-256 key pair")
    p.add_argument("directory")
    p.add_argument("--name", default="lanjing-signing")
    p = commands.add_parser("sign", help="write the signed list of a product's files")
    p.add_argument("site")
    p.add_argument("--key", required=True, help="the private key (PEM)")
    p.add_argument("--product", required=True, help="the product's stored name")
    p = commands.add_parser("check", help="check a signed site")
    p.add_argument("site")
    p.add_argument("--public-key", required=True)
    p.add_argument("--product", required=True)
    args = parser.parse_args()

    if args.command == "keygen":
        keygen(args.directory, args.name)
    elif args.command == "sign":
        print("signed: %s" % sign(args.site, args.key, args.product))
    else:
        problems = check(args.site, args.public_key, args.product)
        for problem in problems:
            print("FAIL: " + problem)
        if problems:
            return 1
        print("the signed list holds for %s" % args.product)
    return 0


if __name__ == "__main__":
    sys.exit(main())
