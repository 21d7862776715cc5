#!/usr/bin/python3
"""The README's pictures, made by the viewer itself: `korvelan --export` writes each picture as
the VGA showed it, and this script only cuts and puts side by side what it wrote (a PNG reader
and writer of a few lines, Python's standard library alone). The captions are pictures the
viewer exports too, so that every pixel is drawn in the VGA font.

  docs/screenshots.py            docs/demo.png, docs/ice.png, docs/pan.png, docs/baud.gif
  docs/screenshots.py --picture demo/CITY.ANS [out.png] [viewer options...]
                                 any one picture, for drawing new ones

It installs console-data (the font) when it is missing and builds the viewer when it is not
built."""
import atexit
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VIEWER = os.path.join(ROOT, "build", "src", "korvelan")
FONT = "/usr/share/consolefonts/default8x16.psf.gz"
GAP = 16
GAP_RGB = (0x20, 0x20, 0x20)


def install():
    if os.path.exists(FONT):
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "console-data"], check=True,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def build():
    if os.access(VIEWER, os.X_OK):
        return
    subprocess.run(["cmake", "-S", ROOT, "-B", os.path.join(ROOT, "build"),
                    "-DCMAKE_BUILD_TYPE=Release"], check=True)
    subprocess.run(["cmake", "--build", os.path.join(ROOT, "build"), "-j6",
                    "--target", "korvelan", "korvelan-cmd"], check=True)


def export(picture, options=(), name=None):
    """The viewer's export of one picture (a file, or bytes given as `picture`): the path of
    its PNG and of its GIF (None when there is none), in a folder of their own."""
    work = tempfile.mkdtemp(prefix="korvelan-shot-")
    atexit.register(shutil.rmtree, work, True)
    if isinstance(picture, bytes):
        base = name or "PICTURE.ANS"
        with open(os.path.join(work, base), "wb") as f:
            f.write(picture)
    else:
        base = os.path.basename(picture)
        shutil.copy(picture, os.path.join(work, base))
    with open(os.path.join(work, "show.txt"), "w", newline="") as f:
        f.write(base + "\r\n")
    subprocess.run([VIEWER, "--export=out", *options, "show.txt"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    png = os.path.join(work, "out", base + ".png")
    gif = os.path.join(work, "out", base + ".gif")
    return png, gif if os.path.exists(gif) else None


def read_png(path):
    """A palette PNG as the viewer writes it (1, 2 or 4 bits, no interlace): width, height and
    its rows as lists of (r, g, b)."""
    data = open(path, "rb").read()
    at, idat, palette = 8, b"", []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert colour == 3, "a palette image"
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, length, 3)]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    rows = []
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        assert line[0] == 0, "rows without a filter, as the viewer writes them"
        row = []
        for x in range(width):
            bit = x * depth
            index = (line[1 + bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
            row.append(palette[index])
        rows.append(row)
    return width, height, rows


def write_png(path, rows):
    """Rows of (r, g, b) as a palette PNG (every picture here has far fewer than 256 colours)."""
    colours = sorted({c for row in rows for c in row})
    index = {c: i for i, c in enumerate(colours)}
    raw = b"".join(b"\0" + bytes(index[c] for c in row) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 3, 0, 0, 0)))
        f.write(chunk(b"PLTE", b"".join(bytes(c) for c in colours)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))
    print("wrote", os.path.relpath(path, ROOT))


def caption(text):
    """One line of text in the VGA font, bright white on black: the first text row of an
    exported screen."""
    png, _ = export(b"\x1b[2J\x1b[1;37m " + text.encode("cp437"), name="CAPTION.ANS")
    _, _, rows = read_png(png)
    return rows[:16]


def side_by_side(columns):
    """Columns (lists of rows of equal width) side by side, GAP pixels apart, bottoms padded."""
    height = max(len(c) for c in columns)
    out = []
    for y in range(height):
        row = []
        for i, column in enumerate(columns):
            if i:
                row += [GAP_RGB] * GAP
            width = len(column[0])
            row += column[y] if y < len(column) else [GAP_RGB] * width
        out.append(row)
    return out


def with_caption(text, rows):
    return caption(text) + [[GAP_RGB] * len(rows[0])] * 4 + rows


def demo(out):
    png, _ = export(os.path.join(ROOT, "demo", "CITY.ANS"))
    shutil.copy(png, out)
    print("wrote", os.path.relpath(out, ROOT))


def ice_pair(out):
    picture = os.path.join(ROOT, "demo", "SUNSET.ANS")
    ice, _ = export(picture, ["--sauce"])
    plain, _ = export(picture)
    write_png(out, side_by_side([
        with_caption("korvelan --sauce: the SAUCE record asks for iCE colour", read_png(ice)[2]),
        with_caption("without options: bit 7 blinks, as on DOS", read_png(plain)[2])]))


def pan_strip(out):
    """The tall picture's three moments of a --pan pause: its top, half-way, the final screen,
    cut from the one image of its whole height."""
    png, _ = export(os.path.join(ROOT, "demo", "DIVE.ANS"))
    _, height, rows = read_png(png)
    screen = 25 * 16
    middle = (height - screen) // 2 // 16 * 16
    moments = (("early in the pause: the top", 0), ("half-way down", middle),
               ("at its end: the final screen", height - screen))
    write_png(out, side_by_side([with_caption("korvelan --pan, " + label, rows[y:y + screen])
                                 for label, y in moments]))


def baud_gif(out):
    _, gif = export(os.path.join(ROOT, "demo", "ROCKET.ANS"), ["--baud=57600"])
    shutil.copy(gif, out)
    print("wrote", os.path.relpath(out, ROOT))


def main(argv):
    install()
    build()
    if argv and argv[0] == "--picture":
        out = argv[2] if len(argv) > 2 else "picture.png"
        png, _ = export(os.path.abspath(argv[1]), argv[3:])
        shutil.copy(png, out)
        print("wrote", out)
        return
    docs = os.path.join(ROOT, "docs")
    demo(os.path.join(docs, "demo.png"))
    ice_pair(os.path.join(docs, "ice.png"))
    pan_strip(os.path.join(docs, "pan.png"))
    baud_gif(os.path.join(docs, "baud.gif"))


if __name__ == "__main__":
    main(sys.argv[1:])
