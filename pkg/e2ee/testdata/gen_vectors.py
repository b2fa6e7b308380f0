#!/usr/bin/env python3
"""Computes the expected values in this folder with implementations that share
no code with the library: Python's hashlib/hmac, the `cryptography` package for
AES-GCM, Ed25519 and X25519, and the `argon2` command-line tool (Debian package
argon2) for Argon2id. Run it from this folder after a label changes:
    python3 gen_vectors.py
"""
import hashlib
import hmac
import json
import re
import subprocess
from pathlib import Path

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
import base64

HERE = Path(__file__).resolve().parent
LABELS = dict(re.findall(r'std::string_view (k\w+) = "([^"]*)";',
                         (HERE.parent / "labels.h").read_text()))


def lab(name):
    return LABELS[name].encode()


def b64(b):
    return base64.urlsafe_b64encode(b).rstrip(b"=").decode()


def hkdf(ikm, salt, info, n):
    prk = hmac.new(salt or b"\0" * 32, ikm, hashlib.sha256).digest()
    out, t, i = b"", b"", 1
    while len(out) < n:
        t = hmac.new(prk, t + info + bytes([i]), hashlib.sha256).digest()
        out += t
        i += 1
    return out[:n]


def field(b):
    return len(b).to_bytes(2, "big") + b


def write(name, obj):
    (HERE / name).write_text(json.dumps(obj, indent=2) + "\n")


# --- codewords -------------------------------------------------------------
def argon2id(password, salt):
    assert b"\0" not in salt, "the argon2 tool takes the salt as an argument"
    out = subprocess.run(["argon2", salt, "-id", "-t", "3", "-m", "16", "-p", "4", "-l", "32", "-r"],
                         input=password, capture_output=True, check=True)
    return bytes.fromhex(out.stdout.decode().strip())


codeword_typed = "Abandon  ABILITY\table about above absent absorb abstract "
codeword_norm = "abandon ability able about above absent absorb abstract"
user_typed, user_norm = "  Alice@Example.ORG\n", "alice@example.org"
kdf_cases = []
for label in ("kBackup", "kCodewordProof"):
    salt = hkdf(user_norm.encode(), b"", lab(label), 16)
    kdf_cases.append({"label": label, "codeword": codeword_typed, "user": user_typed,
                      "salt": salt.hex(), "key": argon2id(codeword_norm.encode(), salt).hex()})
salt_cases = [{"label": "kBackup", "user": u, "salt": hkdf(n.encode(), b"", lab("kBackup"), 16).hex()}
              for u, n in (("\u00c4lice ", "\u00e4lice"), ("bob", "bob"), ("Bob\u3000", "bob"))]
write("codeword_vectors.json", {"kdf": kdf_cases, "salt": salt_cases})

# --- sender-key ratchet ------------------------------------------------------
chain0 = bytes(range(32))


def step(k):
    return hmac.new(k, b"\x02", hashlib.sha256).digest()


def message_key(k):
    out = hkdf(hmac.new(k, b"\x01", hashlib.sha256).digest(), b"", lab("kMessageKey"), 44)
    return out[:32], out[32:]


positions, k = [], chain0
for i in range(65):
    if i in (0, 1, 2, 64):
        mk, nonce = message_key(k)
        positions.append({"iter": i, "chain": k.hex(), "key": mk.hex(), "nonce": nonce.hex()})
    k = step(k)
write("ratchet_vectors.json", {"chain0": chain0.hex(), "positions": positions})

# --- envelope and sealed message -------------------------------------------
device, key_id = bytes.fromhex("0102030405060708"), bytes.fromhex("f0f1f2f3f4f5f6f7")
ctx = {"From": "alice", "To": "bob", "MessageID": "m-1", "Kind": ""}


def aad(iteration):
    return (lab("kEnvelopeAad") + field(ctx["From"].encode()) + field(ctx["To"].encode()) +
            field(ctx["MessageID"].encode()) + field(ctx["Kind"].encode()) + field(device) +
            key_id + iteration.to_bytes(4, "big"))


def pad(head, body):
    n = (len(head) + len(body) + 35) & ~31
    p = b"\x01" + len(head).to_bytes(2, "big") + head + body + b"\x80"
    return p + b"\0" * (n - len(p))


head, body = b'{"entities":[]}', b"hello, bob"
signer = Ed25519PrivateKey.from_private_bytes(bytes([7] * 32))
signer_pub = signer.public_key().public_bytes_raw()
messages = []
k = chain0
for i, signed in ((0, False), (1, True)):
    mk, nonce = message_key(k)
    ct = AESGCM(mk).encrypt(nonce, pad(head, body), aad(i))
    if signed:
        ct += signer.sign(aad(i) + ct)
    env = "1.%s.%s.%d%s" % (b64(device), b64(key_id), i, ".s" if signed else "")
    messages.append({"iter": i, "signed": signed, "envelope": env, "aad": aad(i).hex(),
                     "sealed": ct.hex()})
    k = step(k)
write("message_vectors.json", {
    "chain0": chain0.hex(), "key_id": key_id.hex(), "device": device.hex(), "context": ctx,
    "head": head.decode(), "body": body.decode(), "signer_seed": (bytes([7] * 32)).hex(),
    "signer_public": signer_pub.hex(), "messages": messages})

# --- SAS ---------------------------------------------------------------------
# Ephemeral keys: the two key pairs of RFC 7748 section 6.1.
a_priv = bytes.fromhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a")
b_priv = bytes.fromhex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb")
ka = X25519PrivateKey.from_private_bytes(a_priv)
kb = X25519PrivateKey.from_private_bytes(b_priv)
KA, KB = ka.public_key().public_bytes_raw(), kb.public_key().public_bytes_raw()
shared = ka.exchange(X25519PublicKey.from_public_bytes(KB))
run = {"id": bytes(range(16)).hex(), "user_a": "alice", "user_b": "bob",
       "account_a": (b"\xaa" * 32).hex(), "account_b": (b"\xbb" * 32).hex(),
       "device_a": (b"\x0a" * 8).hex(), "device_b": (b"\x0b" * 8).hex(),
       "key_a": KA.hex(), "key_b": KB.hex()}
R = {k2: (bytes.fromhex(v) if k2 not in ("user_a", "user_b") else v.encode()) for k2, v in run.items()}
info = (lab("kSasSecret") + field(R["user_a"]) + R["account_a"] + R["device_a"] + field(R["user_b"]) +
        R["account_b"] + R["device_b"] + R["key_a"] + R["key_b"])
okm = hkdf(shared, R["id"], info, 64)


def sas_mac(user, dev):
    msg = (lab("kSasMac") + field(user) + dev + field(R["user_a"]) + R["account_a"] +
           field(R["user_b"]) + R["account_b"])
    return hmac.new(okm[32:], msg, hashlib.sha256).digest()


pieces = []
for i in range(6):
    x = int.from_bytes(okm[2 * i:2 * i + 2], "big") % 48
    pieces.append([x % 6, x // 6])
write("sas_vectors.json", {
    "run": run, "priv_a": a_priv.hex(), "priv_b": b_priv.hex(), "shared": shared.hex(),
    "commit_a": hashlib.sha256(lab("kSasCommit") + R["id"] + KA).hexdigest(), "okm": okm.hex(),
    "pieces": pieces, "mac_a": sas_mac(R["user_a"], R["device_a"]).hex(),
    "mac_b": sas_mac(R["user_b"], R["device_b"]).hex()})

# --- safety code and board ----------------------------------------------------
def fingerprint(name, key):
    d = hashlib.sha512(lab("kSafetyCode") + field(name) + field(key)).digest()
    for _ in range(5199):
        d = hashlib.sha512(d + key).digest()
    return "".join("%05d" % (int.from_bytes(d[5 * g:5 * g + 5], "big") % 100000) for g in range(6))


def board(code):
    d = hashlib.sha512(lab("kSafetyBoard") + code.encode() + b"\0").digest()
    return "".join("." if b < 0x80 else "KQRBNPkqrbnp"[(b - 0x80) % 12] for b in d)


safety = []
for (na, ka_), (nb, kb_) in ((("alice", b"\x01" * 32), ("bob", b"\x02" * 32)),
                             (("carol", bytes(range(32))), ("dave", bytes(range(32, 64))))):
    fa, fb = fingerprint(na.encode(), ka_), fingerprint(nb.encode(), kb_)
    code = min(fa, fb) + max(fa, fb)
    safety.append({"name_a": na, "key_a": ka_.hex(), "name_b": nb, "key_b": kb_.hex(),
                   "fingerprint_a": fa, "fingerprint_b": fb, "code": code, "board": board(code)})
write("safety_vectors.json", {"cases": safety})
