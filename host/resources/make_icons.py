#!/usr/bin/env python3
"""Draws the application icon (a phone with an arrow out of it, on the teal accent) as PNGs.

Run from anywhere: writes icons/tarvane-<size>.png beside this script. Standard library only.
"""
import pathlib
import struct
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
TEAL = (0, 137, 123)
WHITE = (255, 255, 255)
SUPERSAMPLE = 4


def inside_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(u, v):
    """The icon in unit coordinates (0..1): None for transparent, else an RGB triple."""
    if not inside_rounded_rect(u, v, 0.02, 0.02, 0.98, 0.98, 0.2):
        return None
    # Phone outline.
    outer = inside_rounded_rect(u, v, 0.30, 0.14, 0.70, 0.86, 0.08)
    inner = inside_rounded_rect(u, v, 0.36, 0.22, 0.64, 0.78, 0.03)
    if outer and not inner:
        return WHITE
    # Downward arrow inside the screen: a shaft and a triangular head.
    if 0.465 <= u <= 0.535 and 0.30 <= v <= 0.56:
        return WHITE
    if 0.54 <= v <= 0.70 and abs(u - 0.5) <= (0.70 - v) * 0.9:
        return WHITE
    return TEAL


def render(size):
    rows = []
    n = SUPERSAMPLE
    for y in range(size):
        row = bytearray([0])  # filter type: none
        for x in range(size):
            r = g = b = a = 0
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((x + (sx + 0.5) / n) / size, (y + (sy + 0.5) / n) / size)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            if a:
                row += bytes((r // a, g // a, b // a, 255 * a // (n * n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


def main():
    folder = pathlib.Path(__file__).resolve().parent / "icons"
    folder.mkdir(exist_ok=True)
    for size in SIZES:
        (folder / f"tarvane-{size}.png").write_bytes(png(size, render(size)))


if __name__ == "__main__":
    main()
