#!/usr/bin/env python3
# Writes the seed pictures of qr_reading_fuzz (two bytes of width minus one,
# then grey pixels row by row) with libqrencode through ctypes, so that the
# fuzzer starts from real codes. Run from app/encryption/fuzz.
import ctypes, os
lib = ctypes.CDLL("libqrencode.so.4")
class QRcode(ctypes.Structure):
    _fields_ = [("version", ctypes.c_int), ("width", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte))]
lib.QRcode_encodeString8bit.restype = ctypes.POINTER(QRcode)
lib.QRcode_encodeString8bit.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int]
lib.QRcode_free.argtypes = [ctypes.POINTER(QRcode)]

def modules(text):
    q = lib.QRcode_encodeString8bit(text.encode(), 0, 2)  # level Q
    n = q.contents.width
    m = [[q.contents.data[y*n+x] & 1 for x in range(n)] for y in range(n)]
    lib.QRcode_free(q)
    return m

def picture(codes, scale, quiet=4, side_by_side=True):
    # codes laid out left to right (or top to bottom) on one white picture
    mats = [modules(t) for t in codes]
    cells = [(len(m)+2*quiet)*scale for m in mats]
    if side_by_side:
        w, h = sum(cells), max(cells)
    else:
        w, h = max(cells), sum(cells)
    img = bytearray([255]) * (w*h)
    off = 0
    for m, c in zip(mats, cells):
        n = len(m)
        for y in range(n):
            for x in range(n):
                if m[y][x]:
                    for dy in range(scale):
                        for dx in range(scale):
                            px = (off if side_by_side else 0) + (x+quiet)*scale + dx
                            py = (0 if side_by_side else off) + (y+quiet)*scale + dy
                            img[py*w+px] = 0x0B  # the dark of the app's modules in grey
        off += c
    return w, h, img

def write(name, w, h, img):
    assert w <= 1024
    with open(name, "wb") as f:
        f.write(bytes([(w-1) >> 8, (w-1) & 0xff]))
        f.write(img)
    print(name, w, h, os.path.getsize(name))

write("corpus/confirmation_link", *picture(["https://kandro.org/confirm?token=abc123"], 3))
write("corpus/group_then_confirmation", *picture(["https://kandro.org/group?token=g", "https://kandro.org/confirm?token=t2"], 2))
write("corpus/empty_token", *picture(["https://kandro.org/confirm?token=&token=x"], 3))
write("corpus/link_code", *picture(["kandro-link:" + "A"*60], 2))
write("corpus/stacked", *picture(["hello", "HTTPS://KANDRO.ORG/confirm?x=1&token=%41"], 2, side_by_side=False))
with open("corpus/pasted_text", "wb") as f:
    f.write(b"https://kandro.org/confirm?token=t")
