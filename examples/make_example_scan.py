#!/usr/bin/env python3
"""Makes the example scan and its batch file: a small map sheet with a 100 m coordinate grid, scanned
slightly turned and stretched, and the batch commands that calibrate it on the grid's crossings.

Run from anywhere: python3 examples/make_example_scan.py  (writes examples/scan.png and
examples/calibrate.txt; the output is the same on every run).
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 640, 480

# The sheet: northing 5 501 000 .. 5 501 400, easting 6 500 000 .. 6 500 500 (metres).
NORTH0, EAST0 = 5501000.0, 6500000.0
SHEET_N, SHEET_E = 400.0, 500.0
GRID = 100.0

# The scan: 1.1 pixels per metre across, 1.08 down, turned by 1.5 degrees, with a margin.
SCALE_E, SCALE_N = 1.1, 1.08
TURN = math.radians(1.5)
ORIGIN_COL, ORIGIN_ROW = 30.0, 450.0  # pixel position of the sheet's lower-left corner


def to_pixel(north, east):
    """Pixel position (column from the left, row from the top) of a map point."""
    u = (east - EAST0) * SCALE_E
    v = (north - NORTH0) * SCALE_N
    c, s = math.cos(TURN), math.sin(TURN)
    return ORIGIN_COL + u * c - v * s, ORIGIN_ROW - (u * s + v * c)


def to_map(col, row):
    """The inverse of to_pixel."""
    du, dv = col - ORIGIN_COL, ORIGIN_ROW - row
    c, s = math.cos(TURN), math.sin(TURN)
    u = du * c + dv * s
    v = -du * s + dv * c
    return NORTH0 + v / SCALE_N, EAST0 + u / SCALE_E


def draw():
    pixels = bytearray([235] * (WIDTH * HEIGHT))  # paper
    for row in range(HEIGHT):
        for col in range(WIDTH):
            north, east = to_map(col + 0.5, row + 0.5)
            n, e = north - NORTH0, east - EAST0
            if not (0 <= n <= SHEET_N and 0 <= e <= SHEET_E):
                continue
            value = 250
            # A river winding across the sheet and a straight road.
            river = 200 + 60 * math.sin(e / 70.0)
            if abs(n - river) < 5:
                value = 150
            if abs((n - 0.5 * e) - 40) < 3:
                value = 90
            # Grid lines every 100 m, 1.5 m wide; the sheet's frame 3 m wide.
            if min(n % GRID, GRID - n % GRID) < 0.75 or min(e % GRID, GRID - e % GRID) < 0.75:
                value = 20
            if min(n, e, SHEET_N - n, SHEET_E - e) < 3:
                value = 0
            pixels[row * WIDTH + col] = value
    return pixels


def write_png(path, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[r * WIDTH:(r + 1) * WIDTH]) for r in range(HEIGHT))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 0, 0, 0, 0)  # 8-bit grey
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_batch(path):
    lines = [
        "' Calibrates the example scan on its coordinate grid (run from the project's root folder).",
        "' The scan lies at (0, 0) with one drawing unit per pixel: a pixel's raster point is",
        "' northing = image height - row, easting = column.",
        "wczytajraster examples/scan.png",
        "ustawtransformacje afiniczna",
    ]
    for i in range(0, int(SHEET_N / GRID) + 1):
        for j in range(0, int(SHEET_E / GRID) + 1, 2):
            north, east = NORTH0 + i * GRID, EAST0 + j * GRID
            col, row = to_pixel(north, east)
            lines.append("dodajpunktdost %.2f %.2f %.2f %.2f" % (HEIGHT - row, col, north, east))
    lines += [
        "ustawsciezkerastraskalibrowanego build/demo/scan_calibrated.tif",
        "kalibruj",
        "zapiszgeoreferencje skalibrowany",
        "zamknij",
    ]
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    write_png(os.path.join(HERE, "scan.png"), draw())
    write_batch(os.path.join(HERE, "calibrate.txt"))
