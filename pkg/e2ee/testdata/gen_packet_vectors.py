#!/usr/bin/env python3
"""Computes packet_vectors.json with code that shares nothing with the library:
hashlib/hmac for SHA-256 and HKDF, and the `cryptography` package for
AES-256-GCM and Ed25519. Labels are read from ../labels.h. Run it from this
folder after a label or a layout changes:
    python3 gen_packet_vectors.py

The signed packets carry `to` entries of arbitrary bytes (this script has no
HPKE): they check the signed-bytes layout of each packet type, which opens up
to the entry lookup.
"""
import base64
import hashlib
import hmac
import json
import re
from pathlib import Path

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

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
    if isinstance(b, str):
        b = b.encode()
    return len(b).to_bytes(2, "big") + b


def u16(v):
    return v.to_bytes(2, "big")


def u32(v):
    return v.to_bytes(4, "big")


def u64(v):
    return (v % (1 << 64)).to_bytes(8, "big")


def entries(to):
    out = b""
    for key in sorted(to, key=lambda k: k.encode()):
        out += field(key) + hashlib.sha256(to[key]).digest()
    return out


def pattern(n, start):
    return bytes((start + i) % 256 for i in range(n))


def signer(seed_byte):
    return Ed25519PrivateKey.from_private_bytes(bytes([seed_byte]) * 32)


def pub(key):
    return key.public_key().public_bytes_raw()


def record():
    account = signer(0x21)
    devices = [
        {"id": pattern(8, 0x90), "kem": pattern(1665, 3), "sig": pattern(32, 7), "created": -5},
        {"id": pattern(8, 0x10), "kem": pattern(1665, 9), "sig": pattern(32, 1),
         "created": 1700000000123},
    ]
    user, epoch, version = "alice", 3, 17
    sb = lab("kDirectorySignature") + field(user) + u32(epoch) + u64(version) + u32(len(devices))
    for d in sorted(devices, key=lambda d: d["id"]):
        sb += field(d["id"]) + field(d["kem"]) + field(d["sig"]) + u64(d["created"])
    return {
        "account_seed": b64(bytes([0x21]) * 32),
        "record": {
            "v": 1, "user": user, "account_key": b64(pub(account)), "epoch": epoch,
            "version": version,
            "devices": [{"id": b64(d["id"]), "kem": b64(d["kem"]), "sig": b64(d["sig"]),
                         "created": d["created"]} for d in devices],
            "sig": b64(account.sign(sb)),
        },
    }


def signed_packets():
    dev = signer(0x33)
    sender, d = "bob", pattern(8, 0x50)
    to = {"carol/" + b64(pattern(8, 0x60)): pattern(40, 1),
          "alice/" + b64(pattern(8, 0x70)): pattern(52, 2),
          "alice/" + b64(pattern(8, 0x71)): pattern(3, 3)}
    to_json = {k: b64(v) for k, v in to.items()}
    k = pattern(8, 0xA0)
    out = {"sender": sender, "device_public": b64(pub(dev))}

    sb = (lab("kKeyPacketSignature") + field(sender) + field(d) + field("chat-1") + k +
          u32(77) + entries(to))
    out["key"] = {"v": 1, "chat": "chat-1", "d": b64(d), "k": b64(k), "i": 77, "to": to_json,
                  "sig": b64(dev.sign(sb))}

    sb = (lab("kCallSignature") + field(sender) + field(d) + field("call-9") + u32(0xDEADBEEF) +
          entries(to))
    out["call"] = {"v": 1, "call": "call-9", "d": b64(d), "s": 0xDEADBEEF, "to": to_json,
                   "sig": b64(dev.sign(sb))}

    sc, seq = -42, 9000000000
    sb = (lab("kEpochSignature") + field(sender) + field(d) + field("group-3") + k + u64(sc) +
          u64(seq) + field("join") + entries(to))
    out["epoch"] = {"v": 1, "group": "group-3", "d": b64(d), "k": b64(k),
                    "pos": {"sc": sc, "seq": seq}, "why": "join", "to": to_json,
                    "sig": b64(dev.sign(sb))}

    to_dev, sealed = pattern(8, 0xB0), pattern(100, 5)
    sb = (lab("kHistorySignature") + field(sender) + field(d) + field(to_dev) + u32(2) +
          bytes([1]) + hashlib.sha256(sealed).digest())
    out["history"] = {"v": 1, "d": b64(d), "to": b64(to_dev), "n": 2, "last": True,
                      "sealed": b64(sealed), "sig": b64(dev.sign(sb))}
    return out


def call_media():
    key, stream = pattern(32, 0x11), 0x01020304
    units = []
    for video, ftype, seq, pts, text in [(False, 74, 1, 960, b"opus frame"),
                                         (True, 75, 0xFFFFFFFF, 90000, b"h264 access unit"),
                                         (False, 74, 7, 0, b"")]:
        mkey = hkdf(key, b"", lab("kCallMedia") + u32(stream) + bytes([2 if video else 1]), 32)
        nonce = b"\0" * 4 + u32(stream) + u32(seq)
        aad = u16(ftype) + u32(stream) + u32(seq) + u32(pts)
        units.append({"video": video, "frame_type": ftype, "seq": seq, "pts": pts,
                      "plaintext": b64(text),
                      "sealed": b64(AESGCM(mkey).encrypt(nonce, text, aad))})
    return {"key": b64(key), "stream": stream, "units": units}


def group_chain():
    epoch_key, user, device = pattern(32, 0x44), "dave", pattern(8, 0xC0)
    info = lab("kGroupChain") + field(user) + field(device)
    return {"epoch_key": b64(epoch_key), "user": user, "device": b64(device),
            "chain": b64(hkdf(epoch_key, b"", info, 32))}


def card():
    key, nonce, text = pattern(32, 0x55), pattern(12, 0x66), b'{"name":"Climbers"}'
    sealed = nonce + AESGCM(key).encrypt(nonce, text, lab("kGroupCard"))
    return {"key": b64(key), "card": b64(text), "sealed": b64(sealed)}


(HERE / "packet_vectors.json").write_text(json.dumps({
    "record": record(), "signed_packets": signed_packets(), "call_media": call_media(),
    "group_chain": group_chain(), "card": card()}, indent=2) + "\n")
