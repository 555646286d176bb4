#!/usr/bin/env python3
"""Writes a sweep of ECDSA P-256 signatures, good and bad, each with the
verdict of `openssl dgst -sha256 -verify` (the oracle), for the program's two
signature checks (CNG under Wine, libcrypto natively) to agree with.

    signature_cases.py OUTFILE

One case a line, fields separated by one space, "-" for no bytes:

    sig  NAME VERDICT KEY MESSAGE SIGNATURE
    list NAME VERDICT KEY MESSAGE SIGNATURE LIST_OUTCOME

VERDICT is openssl's: "good" or "bad" (see openssl_verdict). KEY is the public point X||Y in hex,
MESSAGE the signed bytes in hex (for a list case, a digest list of the
product VIduva's five files), SIGNATURE the DER bytes in hex.
LIST_OUTCOME is "ok" when the list must be taken (signed, well formed, for
VIduva, every file listed), otherwise the name of its refusal (as
manifest::digestListErrorName gives it).

Keys and signatures are made with python3-cryptography; the odd encodings
(short and high-bit numbers, non-minimal and negative integers, long-form
lengths, trailing bytes, numbers out of range) are built byte by byte.
"""
import hashlib
import os
import random
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import product_signing  # noqa: E402

# The longest DER form of a P-256 signature.
MAX_DER_SIZE = 72
# The order of the P-256 group.
N = 0xFFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551
PRODUCT = "VIduva"


# --- DER, byte by byte --------------------------------------------------

def minimal(n):
    """The content of the canonical INTEGER n (n >= 0)."""
    body = n.to_bytes(max(1, (n.bit_length() + 7) // 8), "big")
    return b"\0" + body if body[0] & 0x80 else body


def tlv(tag, content):
    return bytes([tag, len(content)]) + content


def der(r, s):
    return tlv(0x30, tlv(0x02, minimal(r)) + tlv(0x02, minimal(s)))


def der_raw(r_content, s_content):
    return tlv(0x30, tlv(0x02, r_content) + tlv(0x02, s_content))


# --- cases ----------------------------------------------------------------

class Sweep:
    def __init__(self):
        self.cases = []
        self.rng = random.Random(25)
        self.keys = [ec.generate_private_key(ec.SECP256R1()) for _ in range(3)]

    def add(self, kind, name, key, message, signature, list_outcome=None):
        self.cases.append((kind, name, key, message, signature, list_outcome))

    def sign(self, key, message):
        return decode_dss_signature(key.sign(message, ec.ECDSA(hashes.SHA256())))

    def random_sweep(self, count):
        """Good signatures over messages of many lengths, each beside a copy
        with one random byte of the signature or of the message changed."""
        for i in range(count):
            key = self.keys[i % len(self.keys)]
            length = self.rng.choice([0, 1, 31, 32, 33, 64, 100, 1000, self.rng.randrange(5000)])
            message = self.rng.randbytes(length)
            signature = der(*self.sign(key, message))
            self.add("sig", "random-%d" % i, key, message, signature)
            changed = bytearray(signature)
            changed[self.rng.randrange(len(changed))] ^= 1 << self.rng.randrange(8)
            self.add("sig", "random-%d-signature-bit" % i, key, message, bytes(changed))
            if message:
                changed = bytearray(message)
                changed[self.rng.randrange(len(changed))] ^= 1 << self.rng.randrange(8)
                self.add("sig", "random-%d-message-bit" % i, key, bytes(changed), signature)

    def shapes(self):
        """Signatures whose numbers are short (a leading zero byte dropped) or
        have the high bit set (a zero byte added), with their wrong encodings."""
        key, message = self.keys[0], b"the numbers' shapes"
        wanted = {"short-r": 2, "short-s": 2, "high-r": 2, "high-s": 2, "high-both": 1}
        found = {name: 0 for name in wanted}
        while any(found[name] < wanted[name] for name in wanted):
            r, s = self.sign(key, message)
            shapes = {"short-r": r < 1 << 248, "short-s": s < 1 << 248, "high-r": r >= 1 << 255,
                      "high-s": s >= 1 << 255, "high-both": r >= 1 << 255 and s >= 1 << 255}
            for name, fits in shapes.items():
                if not fits or found[name] >= wanted[name]:
                    continue
                found[name] += 1
                tag = "%s-%d" % (name, found[name])
                self.add("sig", tag, key, message, der(r, s))
                if name == "short-r":
                    self.add("sig", tag + "-zero-padded", key, message,
                             der_raw(b"\0" + minimal(r), minimal(s)))
                if name == "short-s":
                    self.add("sig", tag + "-zero-padded", key, message,
                             der_raw(minimal(r), b"\0" + minimal(s)))
                    self.add("sig", tag + "-as-32-bytes", key, message,
                             der_raw(minimal(r), s.to_bytes(32, "big")))
                if name == "high-r":
                    self.add("sig", tag + "-negative", key, message,
                             der_raw(r.to_bytes(32, "big"), minimal(s)))
                if name == "high-s":
                    self.add("sig", tag + "-negative", key, message,
                             der_raw(minimal(r), s.to_bytes(32, "big")))

    def numbers(self):
        """Numbers out of range or moved about."""
        key, message = self.keys[1], b"numbers"
        r, s = self.sign(key, message)
        for name, (rr, ss) in {
            "good": (r, s), "s-negated": (r, N - s), "swapped": (s, r),
            "r-plus-1": ((r + 1) % N, s), "s-plus-1": (r, (s + 1) % N),
            "r-zero": (0, s), "s-zero": (r, 0), "both-zero": (0, 0), "r-one": (1, s),
            "r-is-n": (N, s), "s-is-n": (r, N), "r-plus-n": (r + N, s), "s-plus-n": (r, s + N),
            "r-all-ones": ((1 << 256) - 1, s), "r-33-bytes": ((1 << 256) + r, s),
        }.items():
            self.add("sig", "number-" + name, key, message, der(rr, ss))
        self.add("sig", "other-key", self.keys[2], message, der(r, s))

    def encodings(self):
        """Good signatures in encodings that are not DER, or not one: one of
        70 bytes and one of the longest form, 72 bytes."""
        key, message = self.keys[2], b"encodings"
        self.encodings_of(key, message, *self.sign(key, message), "encoding-")
        while True:
            r, s = self.sign(key, message)
            if r >= 1 << 255 and s >= 1 << 255:
                self.encodings_of(key, message, r, s, "encoding-72-")
                return

    def encodings_of(self, key, message, r, s, prefix):
        good = der(r, s)
        ri, si = tlv(0x02, minimal(r)), tlv(0x02, minimal(s))
        body = ri + si
        for name, sig in {
            "good": good,
            "sequence-long-length": b"\x30\x81" + bytes([len(body)]) + body,
            "integer-long-length": tlv(0x30, b"\x02\x81" + bytes([len(minimal(r))]) + minimal(r) + si),
            "indefinite-length": b"\x30\x80" + body + b"\0\0",
            "trailing-zero": good + b"\0",
            "trailing-sequence": good + good,
            "cut-by-one": good[:-1],
            "cut-in-half": good[:len(good) // 2],
            "sequence-length-plus-1": bytes([0x30, len(body) + 1]) + body + b"\0",
            "sequence-length-minus-1": bytes([0x30, len(body) - 1]) + body,
            "set-tag": b"\x31" + good[1:],
            "bit-string-tag": tlv(0x30, b"\x03" + ri[1:] + si),
            "raw-r-s": r.to_bytes(32, "big") + s.to_bytes(32, "big"),
            "empty": b"",
            "empty-sequence": b"\x30\x00",
            "one-integer": tlv(0x30, ri),
            "three-integers": tlv(0x30, body + si),
            "empty-integer": tlv(0x30, b"\x02\x00" + si),
            "two-zero-bytes": der_raw(b"\0\0" + minimal(r).lstrip(b"\0"), minimal(s)),
            "nested": tlv(0x30, good),
        }.items():
            self.add("sig", prefix + name, key, message, sig)

    def lists(self):
        """Digest lists, signed and changed, each with the outcome the list's
        check must give (the name of its refusal, or "ok")."""
        key, other = self.keys[0], self.keys[1]
        entries = [(path, self.rng.randrange(1, 1 << 26), self.rng.randbytes(32).hex())
                   for path in product_signing.product_files(PRODUCT)]
        good = product_signing.list_text(PRODUCT, entries)

        def signed(name, text, outcome, signer=key):
            self.add("list", "list-" + name, key, text, der(*self.sign(signer, text)), outcome)

        signed("good", good, "ok")
        signed("signed-by-other-key", good, "not-signed", signer=other)
        signature = der(*self.sign(key, good))
        changed = bytearray(good)
        changed[60] ^= 0x01
        self.add("list", "list-one-byte-changed", key, bytes(changed), signature, "not-signed")
        self.add("list", "list-cut", key, good[:-40], signature, "not-signed")
        self.add("list", "list-signature-cut", key, good, signature[:-3], "bad-signature")
        self.add("list", "list-no-signature", key, good, b"", "bad-signature")
        other_entries = entries[:-1] + [(product_signing.product_files("LOL岚鲸助手")[-1],) + entries[-1][1:]]
        signed("other-product", product_signing.list_text("LOL岚鲸助手", other_entries), "other-product")
        signed("crlf", good.replace(b"\n", b"\r\n"), "bad-line-end")
        signed("file-named-twice", product_signing.list_text(PRODUCT, entries + entries[:1]),
               "file-named-twice")
        signed("file-missing", product_signing.list_text(PRODUCT, entries[:-1]), "file-not-listed")
        # The list is sound: the wrong size shows only when the file is checked.
        wrong_size = [(p, size + 1 if i == 2 else size, d) for i, (p, size, d) in enumerate(entries)]
        signed("other-size", product_signing.list_text(PRODUCT, wrong_size), "ok")
        padding = [("/pad/%05d" % i, 1, "0" * 64) for i in range(900)]
        signed("oversized", product_signing.list_text(PRODUCT, entries + padding), "too-large")


# --- the oracle -------------------------------------------------------------

def public_pem(key):
    return key.public_key().public_bytes(serialization.Encoding.PEM,
                                         serialization.PublicFormat.SubjectPublicKeyInfo)


def point_hex(key):
    numbers = key.public_key().public_numbers()
    return (numbers.x.to_bytes(32, "big") + numbers.y.to_bytes(32, "big")).hex()


def openssl_verdict(work, key_file, message, signature):
    """openssl's verdict, from `openssl dgst -sha256 -verify`. That command
    reads no more of the signature file than the longest signature of the
    key (72 bytes for P-256) and drops the rest unseen, so for a longer file
    the verdict is taken from `openssl pkeyutl -verify`, which hands
    openssl's check every byte (the check refuses bytes after the DER)."""
    message_file, signature_file = os.path.join(work, "message"), os.path.join(work, "signature")
    with open(message_file, "wb") as f:
        f.write(message)
    with open(signature_file, "wb") as f:
        f.write(signature)
    if len(signature) <= MAX_DER_SIZE:
        run = subprocess.run(["openssl", "dgst", "-sha256", "-verify", key_file, "-signature",
                              signature_file, message_file], capture_output=True)
        return "good" if run.returncode == 0 else "bad"
    digest_file = os.path.join(work, "digest")
    with open(digest_file, "wb") as f:
        f.write(hashlib.sha256(message).digest())
    run = subprocess.run(["openssl", "pkeyutl", "-verify", "-pubin", "-inkey", key_file,
                          "-sigfile", signature_file, "-in", digest_file], capture_output=True)
    return "good" if run.returncode == 0 else "bad"


def hex_or_dash(data):
    return data.hex() if data else "-"


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    sweep = Sweep()
    sweep.random_sweep(60)
    sweep.shapes()
    sweep.numbers()
    sweep.encodings()
    sweep.lists()
    lines = []
    with tempfile.TemporaryDirectory() as work:
        key_files = {}
        for i, key in enumerate(sweep.keys):
            key_files[id(key)] = os.path.join(work, "key%d.pem" % i)
            with open(key_files[id(key)], "wb") as f:
                f.write(public_pem(key))
        for kind, name, key, message, signature, outcome in sweep.cases:
            verdict = openssl_verdict(work, key_files[id(key)], message, signature)
            fields = [kind, name, verdict, point_hex(key), hex_or_dash(message), hex_or_dash(signature)]
            if outcome:
                # Only the signature's refusals may come with openssl's "bad".
                if (verdict == "bad") != (outcome in ("not-signed", "bad-signature")):
                    raise SystemExit("case %s: openssl says %s, the list outcome is %s"
                                     % (name, verdict, outcome))
                fields.append(outcome)
            lines.append(" ".join(fields))
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    with open(sys.argv[1], "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
