#!/usr/bin/env python3
"""Checks that a window snapshot shows the banner: its top 48 rows, up to 1024 columns, equal
the banner image's pixels (RGB). Usage: png_banner_check.py SNAPSHOT BANNER; exit 0 when equal."""
import struct
import sys
import zlib


def decode(path):
    """8-bit RGB or RGBA PNG to (width, height, rows of (r, g, b))."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        length, name = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if name == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and kind in (2, 6), (path, depth, kind)
        elif name == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 4 if kind == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if filt == 1:
                line[i] = (line[i] + left) & 0xFF
            elif filt == 2:
                line[i] = (line[i] + up) & 0xFF
            elif filt == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif filt == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def main():
    sw, sh, shot = decode(sys.argv[1])
    bw, bh, banner = decode(sys.argv[2])
    for y in range(min(bh, 48)):
        for x in range(min(sw, bw)):
            if shot[y][x] != banner[y][x]:
                print(f"differs at {x},{y}: {shot[y][x]} != {banner[y][x]}")
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
