#!/usr/bin/env python3
"""Writes the README's example of --modern, a picture of our own in the forms it reads: a sky
in the 24-bit sequence ESC[0;R;G;Bt, a sea of blocks in SGR 38;2;r;g;b and a line of text in
xterm's 256 colours (38;5;n). Then, from the folder it is written to:

    korvelan --export=plain show.txt; korvelan --export=modern --modern show.txt

    modern_example.py DIR
"""
import os
import sys

out = bytearray(b"\x1b[0m\x1b[2J")
for row in range(12):
    for col in range(80):
        out += b"\x1b[0;%d;%d;%dt " % (255 - row * 12, 60 + row * 10 + col // 2,
                                        min(90 + row * 13, 255))
    out += b"\x1b[0m"  # 80 cells: the line wraps by itself
for row in range(6):
    for col in range(80):
        out += b"\x1b[38;2;%d;%d;%dm\xdb" % (10 + col, 30 + row * 20, 60 + row * 25)
    out += b"\x1b[0m"
out += b"\r\n   "
for i, ch in enumerate(b"24-bit and xterm colours with --modern"):
    out += b"\x1b[38;5;%dm%c" % (196 + i % 36, ch)
out += b"\x1b[0m\r\n"
with open(os.path.join(sys.argv[1], "modern.ans"), "wb") as f:
    f.write(out)
with open(os.path.join(sys.argv[1], "show.txt"), "wb") as f:
    f.write(b"modern.ans\r\n")
