#!/usr/bin/env python3
"""Reads a renderer light buffer (ZBF or CAZN) with nothing but the standard
library and prints it as text, bottom row first:

    <kind> <width> <height>
    box <x min> <y min> <x max> <y max>
    point <x> <y> <z>
    <column> <row> <depth>                                  (ZBF)
    <column> <row> <r> <g> <b> <a> <depth> <nx> <ny> <nz>   (CAZN, normal bytes)

The header is four text lines; then the rows, top row first, each pixel a
little-endian float depth (ZBF) or R, G, B, A bytes, the depth and three
normal bytes (CAZN).
"""
import struct
import sys


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    lines = data.split(b"\n", 4)
    kind = lines[0].decode()
    width, height = (int(v) for v in lines[1].split())
    box = [float(v) for v in lines[2].split()]
    point = [float(v) for v in lines[3].split()]
    body = lines[4]
    pixel = {"ZBF": 4, "CAZN": 11}[kind]
    if len(body) != width * height * pixel:
        raise SystemExit("%s: %d bytes of pixels, %d expected" % (path, len(body), width * height * pixel))
    print(kind, width, height)
    print("box", *("%.9g" % v for v in box))
    print("point", *("%.9g" % v for v in point))
    for file_row in range(height):
        row = height - 1 - file_row
        for column in range(width):
            at = (file_row * width + column) * pixel
            if kind == "ZBF":
                (depth,) = struct.unpack_from("<f", body, at)
                print(column, row, "%.9g" % depth)
            else:
                r, g, b, a = body[at:at + 4]
                (depth,) = struct.unpack_from("<f", body, at + 4)
                nx, ny, nz = body[at + 8:at + 11]
                print(column, row, r, g, b, a, "%.9g" % depth, nx, ny, nz)


if __name__ == "__main__":
    main(sys.argv[1])
