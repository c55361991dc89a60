#!/usr/bin/env python3
"""Writes night_street.png: a small made-up night street (sky, houses, lit
windows, wet road) for the preview tool to draw subtitles over."""
import struct
import zlib

W, H = 320, 180


def pixel(x, y):
    if y < 100:  # sky, darker towards the top
        t = y / 100
        return (int(20 + 40 * t), int(24 + 36 * t), int(60 + 50 * t))
    if y < 130:  # houses with lit windows
        if (x // 16) % 3 != 1 and 106 <= y < 122 and x % 16 in range(4, 12):
            return (230, 190, 90)
        return (40, 34, 38)
    t = (y - 130) / 50  # wet road with a reflection of the lights
    glow = 60 if (x // 16) % 3 != 1 and x % 16 in range(5, 11) else 0
    return (int(30 + 20 * t + glow), int(30 + 16 * t + glow * 0.8), int(36 + 10 * t + glow * 0.4))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


rows = b"".join(b"\0" + bytes(c for x in range(W) for c in pixel(x, y)) for y in range(H))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
with open(__file__.replace("make_background.py", "night_street.png"), "wb") as f:
    f.write(png)
