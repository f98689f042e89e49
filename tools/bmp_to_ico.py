#!/usr/bin/env python3
"""Wraps an uncompressed BMP (at most 256 x 256, 24 or 32 bits) into a one-image ICO file, fully opaque.

usage: bmp_to_ico.py input.bmp output.ico
The Windows resource compiler takes icons only as ICO files; the program's icon is kept as a BMP.
"""
import struct
import sys


def main(source, target):
    data = open(source, 'rb').read()
    if data[:2] != b'BM':
        sys.exit('bmp_to_ico: %s is not a BMP file' % source)
    pixels_at = struct.unpack_from('<I', data, 10)[0]
    header_size, width, height, planes, bits, compression = struct.unpack_from('<IiiHHI', data, 14)
    if header_size < 40 or compression != 0 or bits not in (24, 32) or not 0 < width <= 256 or not 0 < height <= 256:
        sys.exit('bmp_to_ico: %s must be an uncompressed 24- or 32-bit BMP of at most 256 x 256' % source)
    row = (width * bits // 8 + 3) & ~3
    colour = data[pixels_at:pixels_at + row * height]
    mask = bytes(((width + 31) // 32 * 4) * height)  # all zero: every pixel opaque
    # The icon's image is the info header with the height doubled (colour plus mask), then both.
    info = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, bits, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = info + colour + mask
    directory = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', width % 256, height % 256, 0, 0, 1, bits,
                                                           len(image), 6 + 16)
    with open(target, 'wb') as out:
        out.write(directory + image)


if __name__ == '__main__':
    if len(sys.argv) != 3 or sys.argv[1] in ('-h', '--help'):
        print(__doc__.strip())
        sys.exit(0 if len(sys.argv) == 2 else 2)
    main(sys.argv[1], sys.argv[2])
