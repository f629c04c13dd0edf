#!/usr/bin/env python3
"""Draws the program's icon: a small window holding a tree outline, with a magnifying glass
over its corner. Writes one .ico file with a 16 x 16 and a 32 x 32 image, 16 colours each.

    tools/make-icon.py resources/ctrlscope.ico
"""
import struct
import sys

# The 16 colours of the standard palette, in their usual order.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)
CLEAR = None  # transparent: the mask bit is set and the colour is black


class Picture:
    def __init__(self, size):
        self.size = size
        self.pixels = [[CLEAR] * size for _ in range(size)]

    def put(self, x, y, colour):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.pixels[y][x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        for x in range(x0, x1 + 1):
            self.put(x, y0, colour)
            self.put(x, y1, colour)
        for y in range(y0, y1 + 1):
            self.put(x0, y, colour)
            self.put(x1, y, colour)

    def dotted_h(self, x0, x1, y, colour):
        for x in range(x0, x1 + 1, 2):
            self.put(x, y, colour)

    def dotted_v(self, x, y0, y1, colour):
        for y in range(y0, y1 + 1, 2):
            self.put(x, y, colour)

    def disc(self, cx, cy, r, colour):
        for y in range(self.size):
            for x in range(self.size):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, colour)

    def ring(self, cx, cy, r_out, r_in, colour):
        for y in range(self.size):
            for x in range(self.size):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if r_in * r_in < d <= r_out * r_out:
                    self.put(x, y, colour)


def draw_large():
    p = Picture(32)
    # The window: dark outline, navy caption with a light "close box", white client area.
    p.fill(1, 2, 27, 27, WHITE)
    p.frame(0, 1, 28, 28, BLACK)
    p.fill(1, 2, 27, 6, NAVY)
    p.fill(23, 3, 26, 5, SILVER)
    p.fill(2, 3, 12, 5, BLUE)
    # A tree: a root with an expanded button, three children, one grandchild.
    p.dotted_v(5, 11, 25, GRAY)
    for y in (14, 19, 24):
        p.dotted_h(6, 9, y, GRAY)
    p.frame(3, 8, 7, 12, GRAY)
    p.fill(4, 9, 6, 11, WHITE)
    p.put(4, 10, BLACK); p.put(5, 10, BLACK); p.put(6, 10, BLACK)
    p.fill(9, 9, 16, 11, TEAL)
    p.fill(11, 13, 18, 15, GREEN)
    p.fill(11, 18, 17, 20, MAROON)
    p.fill(11, 23, 19, 25, PURPLE)
    # The magnifying glass over the lower right corner.
    p.disc(22, 20, 6, AQUA)
    p.ring(22, 20, 7, 5, BLACK)
    p.put(20, 17, WHITE); p.put(19, 18, WHITE); p.put(21, 17, WHITE)
    for i in range(5):
        p.fill(26 + i, 24 + i, 27 + i, 25 + i, OLIVE)
        p.put(27 + i, 24 + i, YELLOW)
    return p


def draw_small():
    p = Picture(16)
    p.fill(1, 1, 13, 13, WHITE)
    p.frame(0, 0, 14, 14, BLACK)
    p.fill(1, 1, 13, 3, NAVY)
    p.fill(11, 2, 12, 2, SILVER)
    p.dotted_v(3, 5, 12, GRAY)
    p.fill(2, 5, 6, 6, TEAL)
    p.fill(5, 8, 9, 8, GREEN)
    p.fill(5, 11, 8, 11, PURPLE)
    p.disc(11, 10, 3, AQUA)
    p.ring(11, 10, 3.6, 2.4, BLACK)
    p.put(10, 9, WHITE)
    for i in range(3):
        p.put(13 + i, 13 + i, OLIVE)
        p.put(14 + i, 13 + i, OLIVE)
    return p


def row_bytes(bits_per_pixel, width):
    return ((bits_per_pixel * width + 31) // 32) * 4


def image_data(picture):
    """A BITMAPINFOHEADER, the palette, the colour bits and the mask, rows bottom-up."""
    n = picture.size
    colour_stride = row_bytes(4, n)
    mask_stride = row_bytes(1, n)
    colours = bytearray()
    mask = bytearray()
    for y in reversed(range(n)):
        row = bytearray(colour_stride)
        mask_row = bytearray(mask_stride)
        for x in range(n):
            colour = picture.pixels[y][x]
            if colour is CLEAR:
                mask_row[x // 8] |= 0x80 >> (x % 8)
                colour = BLACK
            row[x // 2] |= colour << (4 if x % 2 == 0 else 0)
        colours += row
        mask += mask_row
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 4, 0, len(colours) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    return header + palette + bytes(colours) + bytes(mask)


def icon_file(pictures):
    images = [image_data(p) for p in pictures]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for picture, data in zip(pictures, images):
        out += struct.pack("<BBBBHHII", picture.size, picture.size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as f:
        f.write(icon_file([draw_small(), draw_large()]))


if __name__ == "__main__":
    main()
