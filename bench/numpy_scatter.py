#!/usr/bin/python3
"""The same scatter as `velstra2-cli list`, written the way a user might
script it with NumPy: read the BMP mask, draw the Windows CRT rand() sequence,
place the objects and write them with numpy.savetxt.

usage: numpy_scatter.py MASK LANDMASS TYPE DENSITY OUTPUT

It stands in for "a user's own script" in bench/run. Its numbers are %g with
NumPy's two-digit exponents, so the file is not byte-identical to the batch
tool's where a coordinate is below 1e-4; the work done is the same.
"""
import struct
import sys

import numpy as np


def read_bmp(path):
    """Packed RGB rows top to bottom from an uncompressed 24-bit BMP."""
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits, compression = struct.unpack_from("<HI", data, 28)
    if bits != 24 or compression != 0:
        sys.exit("numpy_scatter: only uncompressed 24-bit BMP masks")
    rows = abs(height)
    stride = (width * 3 + 3) & ~3
    pixels = np.frombuffer(data, np.uint8, rows * stride, offset).reshape(rows, stride)[:, : width * 3]
    if height > 0:  # bottom-up
        pixels = pixels[::-1]
    bgr = pixels.reshape(rows, width, 3)
    return bgr[:, :, ::-1], width, rows


def crt_rand(count, state=1):
    """count draws of the Windows CRT rand(), unseeded: state * 214013 +
    2531011 modulo 2^32, value (state >> 16) & 0x7FFF; vectorised in blocks by
    jumping each block ahead by the block length."""
    block = 4096
    states = np.empty(max(count, block), np.uint32)
    s = state
    for i in range(block):
        s = (s * 214013 + 2531011) & 0xFFFFFFFF
        states[i] = s
    a, c = 1, 0
    for _ in range(block):  # the transform of `block` steps
        a, c = (a * 214013) & 0xFFFFFFFF, (c * 214013 + 2531011) & 0xFFFFFFFF
    a, c = np.uint32(a), np.uint32(c)
    with np.errstate(over="ignore"):
        for start in range(block, count, block):
            end = min(start + block, count)
            states[start:end] = states[start - block:end - block] * a + c
    return ((states[:count] >> 16) & 0x7FFF).astype(np.int64)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    mask, landmass, kind, density, output = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5]
    rgb, width, rows = read_bmp(mask)
    rows = min(rows, width)
    red = rgb[:rows, :, 0].astype(np.int64).ravel()
    per_pixel = red * density // 255
    pixel = np.repeat(np.arange(red.size), per_pixel)
    total = pixel.size

    square = np.float32(landmass) / np.float32(width)
    q = int(square)
    column = (pixel % width).astype(np.float32)
    row_number = (width - 1 - pixel // width).astype(np.float32)
    x0 = column * square
    y0 = row_number * square

    draws = crt_rand(3 * total)
    r1, r2, r3 = draws[0::3], draws[1::3], draws[2::3]
    f = (r1.astype(np.float32) / np.float32(32767)).astype(np.float64)
    x = ((r2 % q) + x0.astype(np.float64) + f).astype(np.float32)
    y = ((r3 % q) + y0.astype(np.float64) + f).astype(np.float32)
    direction = (f * 360.0 - 180.0).astype(np.float32)

    np.savetxt(output, np.column_stack([x, y, direction]).astype(np.float64),
               fmt='"' + kind + '";%g;%g;0;%g;', newline="\r\n")
    print(f'Saved {total} object(s) "{kind}" successfully.')


if __name__ == "__main__":
    main()
