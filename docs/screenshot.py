#!/usr/bin/python3
"""Makes docs/demo.png from the real viewer's screen: the demo show runs on a
pseudo-terminal, a terminal emulator (pyte) reads what the viewer sends, and each cell is
drawn with its glyph and colours. Needs Debian's python3-pyte and python3-pil."""
import os, pty, select, sys, time
import pyte
from PIL import Image, ImageDraw, ImageFont

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
viewer = os.path.join(root, "build", "src", "korvelan")
wait_for = sys.argv[1] if len(sys.argv) > 1 else "The 16 colours"
out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "docs", "demo.png")

screen = pyte.Screen(80, 25)
stream = pyte.ByteStream(screen)
pid, fd = pty.fork()
if pid == 0:
    os.chdir(os.path.join(root, "demo"))
    os.environ.update(COLORTERM="truecolor", TERM="xterm-256color")
    os.environ.pop("COMSPEC", None)
    os.execv(viewer, [viewer, "SHOW.TXT", "4000"])

def pump(seconds):
    end = time.time() + seconds
    while time.time() < end:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                stream.feed(os.read(fd, 65536))
            except OSError:
                return

def shows(text):
    return any(text in line for line in screen.display)

deadline = time.time() + 20
pump(0.5)
os.write(fd, b"\r")
while not shows(wait_for) and time.time() < deadline:
    pump(0.1)
pump(0.6)
os.write(fd, b"\x1b")
pump(0.3)

font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 16)
cw, ch = 10, 20
img = Image.new("RGB", (80 * cw, 25 * ch))
draw = ImageDraw.Draw(img)
def colour(c, default):
    if len(c) == 6:
        return "#" + c
    return default
for y in range(25):
    for x in range(80):
        cell = screen.buffer[y][x]
        bg = colour(cell.bg, "#000000")
        fg = colour(cell.fg, "#aaaaaa")
        draw.rectangle([x * cw, y * ch, x * cw + cw - 1, y * ch + ch - 1], fill=bg)
        if cell.data.strip():
            if cell.data in "█▀▄▌▐":
                box = {"█": (0, 0, 1, 1), "▀": (0, 0, 1, .5), "▄": (0, .5, 1, 1), "▌": (0, 0, .5, 1), "▐": (.5, 0, 1, 1)}[cell.data]
                draw.rectangle([x * cw + box[0] * cw, y * ch + box[1] * ch,
                                x * cw + box[2] * cw - 1, y * ch + box[3] * ch - 1], fill=fg)
            else:
                draw.text((x * cw, y * ch + 1), cell.data, font=font, fill=fg)
img.save(out)
print("wrote", out)
