#!/usr/bin/env python3
"""Draws the icons as 32 x 32, 256-colour .ico files: the application's, a
parcel with a down arrow, the image of packing; and an archive's, a sheet
with a turned corner holding the same parcel without the arrow, as the
Linux desktop's archive icon shows it. Written at build time, so the
repository holds the drawing, not the bytes.

    make_icon.py OUTPUT.ico            the application's icon
    make_icon.py --archive OUTPUT.ico  the icon of a .qvn file
"""
import struct
import sys

SIZE = 32
# Palette index: colour (B, G, R).
PALETTE = {
    0: (0, 0, 0),
    1: (40, 90, 150),     # box side, dark
    2: (70, 140, 210),    # box front
    3: (120, 190, 240),   # box top
    4: (40, 40, 40),      # outline
    5: (30, 160, 60),     # arrow
    6: (240, 240, 240),   # tape
    7: (250, 250, 250),   # sheet
    8: (80, 80, 80),      # sheet outline
    9: (220, 220, 220),   # turned corner
}


def draw():
    """Returns rows top to bottom of palette indices, None where transparent."""
    img = [[None] * SIZE for _ in range(SIZE)]

    def fill(x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                img[y][x] = c

    fill(4, 14, 27, 29, 2)      # front
    fill(4, 11, 27, 13, 3)      # lid
    fill(14, 11, 17, 29, 6)     # tape
    for x in range(4, 28):      # outline
        img[11][x] = img[29][x] = 4
    for y in range(11, 30):
        img[y][4] = img[y][27] = 4
    # Arrow into the box.
    fill(14, 1, 17, 7, 5)
    for i in range(6):
        fill(10 + i, 6 + i, 21 - i, 6 + i, 5)
    return img


def draw_archive():
    """The archive's icon, rows as draw() gives them."""
    img = [[None] * SIZE for _ in range(SIZE)]

    def fill(x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                img[y][x] = c

    # The sheet, its top right corner cut off and turned down.
    fill(6, 1, 26, 30, 7)
    for y in range(1, 8):
        for x in range(27 - (8 - y), 27):
            img[y][x] = None
    for i in range(7):
        fill(19, 1 + i, 19 + i, 1 + i, 9)
    for y in range(1, 31):
        img[y][6] = 8
    for x in range(6, 20):
        img[1][x] = 8
    for i in range(7):
        img[1 + i][19 + i] = 8
    for y in range(1, 8):
        img[y][19] = 8
    for x in range(19, 27):
        img[7][x] = 8
    for y in range(7, 31):
        img[y][26] = 8
    for x in range(6, 27):
        img[30][x] = 8
    # The parcel, as on the application's icon, smaller.
    fill(9, 16, 23, 27, 2)
    fill(9, 14, 23, 15, 3)
    fill(15, 14, 17, 27, 6)
    for x in range(9, 24):
        img[14][x] = img[27][x] = 4
    for y in range(14, 28):
        img[y][9] = img[y][23] = 4
    return img


def ico(img):
    palette = b"".join(bytes(PALETTE.get(i, (0, 0, 0))) + b"\0" for i in range(256))
    xor = b"".join(bytes((c or 0) for c in row) for row in reversed(img))
    mask_rows = []
    for row in reversed(img):
        bits = 0
        for x, c in enumerate(row):
            if c is None:
                bits |= 1 << (31 - x)
        mask_rows.append(struct.pack(">I", bits))
    mask = b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0, len(xor) + len(mask), 0, 0, 256, 0)
    image = header + palette + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    archive = sys.argv[1] == "--archive"
    with open(sys.argv[-1], "wb") as out:
        out.write(ico(draw_archive() if archive else draw()))
