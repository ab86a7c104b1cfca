#!/usr/bin/env python3
"""Writes client_background.png, the picture behind the MDI windows: a pale band with a smart
card (contact plate and a few text lines) drawn from plain shapes. Run it again after a change;
it needs only the standard library."""
import struct
import zlib

W, H = 480, 160


def blend(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def inside_round_rect(x, y, left, top, right, bottom, r):
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + r), right - 1 - r)
    cy = min(max(y, top + r), bottom - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def pixel(x, y):
    # Background: white fading into a pale blue band at the bottom.
    colour = blend((255, 255, 255), (214, 229, 245), (y / (H - 1)) ** 2)
    # The card, with a darker edge.
    card = (40, 24, 200, 128, 12)
    if inside_round_rect(x, y, *card):
        colour = (52, 101, 164)
        if inside_round_rect(x, y, 42, 26, 198, 126, 10):
            colour = blend((94, 146, 206), (52, 101, 164), (y - 26) / 100)
        # Contact plate with its separating lines.
        if 62 <= x < 94 and 56 <= y < 82:
            colour = (232, 196, 96)
            if x in (72, 83) or y == 69:
                colour = (176, 140, 52)
        # Embossed lines.
        for top, length in ((96, 110), (106, 70)):
            if top <= y < top + 4 and 62 <= x < 62 + length:
                colour = (222, 232, 246)
    # A signal arc beside the card.
    for radius in (18, 30, 42):
        d = ((x - 210) ** 2 + (y - 76) ** 2) ** 0.5
        if abs(d - radius) < 2.2 and x > 214 and abs(y - 76) < (x - 210):
            colour = (52, 101, 164)
    # The word mark as blocks: a bar under the arcs.
    if 270 <= x < 440 and 66 <= y < 74:
        colour = (52, 101, 164)
    if 270 <= x < 400 and 84 <= y < 89:
        colour = (120, 154, 196)
    return colour


def main():
    rows = bytearray()
    for y in range(H):
        rows.append(0)
        for x in range(W):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open("client_background.png", "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
