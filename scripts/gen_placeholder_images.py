#!/usr/bin/env python3
"""Plain placeholder images of the program, made at build time.

Usage: gen_placeholder_images.py OUTDIR
Writes icons, bitmaps and the search animation into OUTDIR and the resource script part
OUTDIR/placeholder_images.rc that names them. Each image is a square of one colour with a
darker frame; the colour follows from the resource id, so neighbours differ.
"""
import os
import struct
import sys

ICONS = [1002, 1003, 1503, 1504, 1521, 9001, 10500, 12001, 20001, 38001, 11750, 11751, 11752, 11780, 11781, 11782, 18501, 19501] + list(range(4200, 4222)) + list(range(21512, 21516)) + list(range(21680, 21696))
TREE_STRIP = (21700, 142)   # first id, images of 16 x 16 in one bitmap
TRAY_STRIP = (21850, 3)    # tray status images: answering, connecting, not answering
AVIS = [1520, 38002]  # the search animations of the main window and of the device finder


def colour(n):
    """An (r, g, b) that differs between neighbouring ids."""
    h = (n * 2654435761) & 0xFFFFFF
    return (64 + (h & 0x7F), 64 + ((h >> 8) & 0x7F), 64 + ((h >> 16) & 0x7F))


def square(size, rgb):
    """Rows (top first) of (r, g, b) pixels: a frame one pixel wide, darker."""
    dark = tuple(c // 2 for c in rgb)
    return [[dark if x in (0, size - 1) or y in (0, size - 1) else rgb for x in range(size)] for y in range(size)]


def dib(rows, bits, mask):
    """BITMAPINFOHEADER and bottom-up pixels; an icon adds its AND mask and doubles the height."""
    h, w = len(rows), len(rows[0])
    stride = (w * bits // 8 + 3) & ~3
    data = b""
    for row in reversed(rows):
        line = b"".join(bytes((b, g, r, 255)) if bits == 32 else bytes((b, g, r)) for r, g, b in row)
        data += line + b"\0" * (stride - len(line))
    if mask:
        mstride = ((w + 31) // 32) * 4
        data += b"\0" * (mstride * h)
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2 if mask else h, 1, bits, 0, len(data), 0, 0, 0, 0)
    return header + data


def ico(n):
    images = [dib(square(s, colour(n)), 32, True) for s in (16, 32)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, img in zip((16, 32), images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return out + b"".join(images)


def bmp(rows):
    body = dib(rows, 24, False)
    return struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, 14 + 40) + body


def strip(first, count):
    tiles = [square(16, colour(first + i)) for i in range(count)]
    return [sum((t[y] for t in tiles), []) for y in range(16)]


def chunk(tag, data):
    pad = b"\0" if len(data) & 1 else b""
    return tag + struct.pack("<I", len(data)) + data + pad


def riff_list(kind, data):
    return chunk(b"LIST", kind + data)


def avi(n, frames=8, size=32):
    """Uncompressed 8-bit AVI whose frames move a bar across a square, as the animation control plays it."""
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in [(255, 255, 255), colour(n)] + [(0, 0, 0)] * 254)
    stride = (size + 3) & ~3
    pictures = []
    for f in range(frames):
        x0 = f * size // frames
        rows = b""
        for _ in range(size):
            rows += bytes(1 if x0 <= x < x0 + size // frames else 0 for x in range(size)) + b"\0" * (stride - size)
        pictures.append(rows)
    fsize = len(pictures[0])
    avih = struct.pack("<IIIIIIIIII4I", 100000, fsize * 10, 0, 0x10, frames, 0, 1, fsize, size, size, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, 10, 0, frames, fsize, 0xFFFFFFFF,
                       0, 0, 0, size, size)
    strf = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 8, 0, fsize, 0, 0, 256, 0) + palette
    hdrl = riff_list(b"hdrl", chunk(b"avih", avih) + riff_list(b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
    movi_body = b""
    index = b""
    offset = 4
    for p in pictures:
        index += struct.pack("<4sIII", b"00db", 0x10, offset, len(p))
        c = chunk(b"00db", p)
        movi_body += c
        offset += len(c)
    body = b"AVI " + hdrl + riff_list(b"movi", movi_body) + chunk(b"idx1", index)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = ["// generated: placeholder images of the program", "LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL"]

    def write(name, data):
        path = os.path.join(out, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)
        return path.replace("\\", "/")

    for n in ICONS:
        lines.append('%d ICON "%s"' % (n, write("icon%d.ico" % n, ico(n))))
    first, count = TREE_STRIP
    lines.append('%d BITMAP "%s"' % (first, write("bitmap%d.bmp" % first, bmp(strip(first, count)))))
    first, count = TRAY_STRIP
    lines.append('%d BITMAP "%s"' % (first, write("bitmap%d.bmp" % first, bmp(strip(first, count)))))
    for n in AVIS:
        lines.append('%d AVI "%s"' % (n, write("anim%d.avi" % n, avi(n))))
    write("placeholder_images.rc", ("\n".join(lines) + "\n").encode())


if __name__ == "__main__":
    main()
