#!/usr/bin/env python3
"""The build's key embedding (embed_trust_key.py) against python3-cryptography:
a P-256 public key, in the uncompressed or the compressed form, becomes its
point X||Y; a private key, a key of another curve or kind, a file that is no
key and a missing file stop the build with a reason and write nothing.

    embed_trust_key_test.py
"""
import os
import re
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa

EMBED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "embed_trust_key.py")
PUBLIC = serialization.Encoding.PEM


def embed(work, pem):
    key_file, out = os.path.join(work, "key.pem"), os.path.join(work, "out.cpp")
    if os.path.exists(out):
        os.unlink(out)
    if pem is not None:
        with open(key_file, "wb") as f:
            f.write(pem)
    elif os.path.exists(key_file):
        os.unlink(key_file)
    run = subprocess.run([sys.executable, EMBED, key_file, out], capture_output=True, text=True)
    text = open(out).read() if os.path.exists(out) else None
    return run.returncode, run.stderr, text


def embedded_point(text):
    return bytes(int(b, 16) for b in re.findall(r"0x([0-9a-f]{2})", text))


def main():
    key = ec.generate_private_key(ec.SECP256R1())
    numbers = key.public_key().public_numbers()
    point = numbers.x.to_bytes(32, "big") + numbers.y.to_bytes(32, "big")
    spki = serialization.PublicFormat.SubjectPublicKeyInfo
    taken = {
        "a P-256 public key": key.public_key().public_bytes(PUBLIC, spki),
        # The compressed form, written by hand: cryptography writes PEM
        # uncompressed only.
        "the same key compressed": subprocess.run(
            ["openssl", "pkey", "-pubin", "-pubout", "-ec_conv_form", "compressed"],
            input=key.public_key().public_bytes(PUBLIC, spki), capture_output=True).stdout,
    }
    refused = {
        "a private key": key.private_bytes(PUBLIC, serialization.PrivateFormat.PKCS8,
                                           serialization.NoEncryption()),
        "a P-384 key": ec.generate_private_key(ec.SECP384R1()).public_key().public_bytes(PUBLIC, spki),
        "an RSA key": rsa.generate_private_key(65537, 2048).public_key().public_bytes(PUBLIC, spki),
        "no key at all": b"-----BEGIN PUBLIC KEY-----\nbm90IGEga2V5\n-----END PUBLIC KEY-----\n",
        "a missing file": None,
    }
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for name, pem in taken.items():
            code, _, text = embed(work, pem)
            if code != 0 or text is None or embedded_point(text) != point:
                failures.append("%s: not embedded as its point" % name)
        for name, pem in refused.items():
            code, said, text = embed(work, pem)
            if code == 0 or text is not None or "INSTALLER_TRUST_KEY" not in said:
                failures.append("%s: not refused with a reason" % name)
    for failure in failures:
        print("FAIL " + failure)
    print("%d embedding cases, %d failed" % (len(taken) + len(refused), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
