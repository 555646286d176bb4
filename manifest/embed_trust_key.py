#!/usr/bin/env python3
"""Writes the C++ source that holds the vendor's public key in the program.

    embed_trust_key.py [--function NAME] KEY_FILE OUT_SOURCE
    embed_trust_key.py [--function NAME] --none OUT_SOURCE

KEY_FILE is a PEM public key on the curve P-256 (prime256v1), as
`openssl pkey -pubout` writes it (tools/product_signing.py keygen makes one).
The program holds the point as 64 bytes, X then Y. A private key, a key of
another curve or of another kind is refused: the build stops with the reason.
With --none the program holds no key and checks nothing.

The source defines manifest::NAME() (builtInTrustKey unless given), which
returns the key or nullptr.

The key is read with the `openssl` command.
"""
import argparse
import subprocess
import sys

from generated_source import write_if_changed

# SubjectPublicKeyInfo of an uncompressed P-256 point: id-ecPublicKey,
# prime256v1, a BIT STRING of 66 bytes (no unused bits, 0x04, X, Y).
P256_KEY_INFO_HEAD = bytes.fromhex("3059301306072a8648ce3d020106082a8648ce3d030107034200" "04")

SOURCE = """\
// Written by manifest/embed_trust_key.py when the program is built.
#include "manifest/trust_key.h"

namespace manifest {{

const runtime::crypto::P256PublicKey* {function}() {{
{body}
}}

}}  // namespace manifest
"""


def point_of(key_file):
    """The 64 bytes X||Y of a P-256 public key file; exits with a message otherwise."""
    try:
        with open(key_file, "rb") as f:
            pem = f.read()
    except OSError as error:
        sys.exit("INSTALLER_TRUST_KEY: cannot read %s: %s" % (key_file, error))
    if b"PRIVATE KEY" in pem:
        sys.exit("INSTALLER_TRUST_KEY: %s is a private key; name the public key "
                 "(openssl pkey -in KEY -pubout)" % key_file)
    run = subprocess.run(["openssl", "pkey", "-pubin", "-in", key_file, "-outform", "DER",
                          "-ec_conv_form", "uncompressed"], capture_output=True)
    if run.returncode != 0:
        sys.exit("INSTALLER_TRUST_KEY: %s is not a PEM public key:\n%s"
                 % (key_file, run.stderr.decode(errors="replace")))
    der = run.stdout
    if len(der) != len(P256_KEY_INFO_HEAD) + 64 or not der.startswith(P256_KEY_INFO_HEAD):
        sys.exit("INSTALLER_TRUST_KEY: %s is not an ECDSA key on the curve P-256" % key_file)
    return der[len(P256_KEY_INFO_HEAD):]


def source_for(point, function):
    if point is None:
        return SOURCE.format(function=function,
                             body="  return nullptr;  // built without a key: nothing is checked")
    rows = ["      " + ", ".join("0x%02x" % b for b in point[i:i + 16]) + ","
            for i in range(0, len(point), 16)]
    body = ("  static const runtime::crypto::P256PublicKey key = {{\n%s\n  }};\n  return &key;"
            % "\n".join(rows))
    return SOURCE.format(function=function, body=body)


def main():
    parser = argparse.ArgumentParser(description="Embeds a P-256 public key in the program.")
    parser.add_argument("--function", default="builtInTrustKey")
    parser.add_argument("--none", action="store_true", help="no key")
    parser.add_argument("paths", nargs="+", metavar="KEY_FILE OUT_SOURCE")
    args = parser.parse_args()
    if len(args.paths) != (1 if args.none else 2) or not args.function.isidentifier():
        parser.print_usage(sys.stderr)
        return 2
    out = args.paths[-1]
    text = source_for(None if args.none else point_of(args.paths[0]), args.function)
    write_if_changed(out, text, "ascii")
    return 0


if __name__ == "__main__":
    sys.exit(main())
