#!/usr/bin/python3
"""Screenshots of the real viewer for the README: the viewer runs on a pseudo-terminal, a
terminal emulator (pyte) reads what it sends, and every cell is drawn with its glyph and
colours, the shades and blocks as the pixel patterns a VGA shows.

  docs/screenshot.py            docs/demo.png: the demo show's city at night
  docs/screenshot.py --extras   also docs/ice.png (the iCE picture with --sauce beside the
                                same picture blinking without), docs/pan.png (the tall
                                picture panned) and docs/baud.gif (the
                                rocket drawn at --baud=57600), for a viewer with those options
  docs/screenshot.py --picture demo/CITY.ANS [out.png] [viewer options...]
                                any one picture, for drawing new ones

It installs the Debian packages it needs and builds the viewer when it is not built."""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VIEWER = os.path.join(ROOT, "build", "src", "korvelan")
PACKAGES = ["python3-pyte", "python3-pil", "fonts-dejavu-core"]
EXTRA_PACKAGES = ["imagemagick"]
CONVERT = "/usr/bin/convert"  # ImageMagick's, as Debian installs it


def install(packages):
    missing = [p for p in packages
               if subprocess.run(["dpkg", "-s", p], capture_output=True).returncode != 0]
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq"] + missing, check=True,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def build():
    if not os.path.exists(VIEWER):
        subprocess.run(["cmake", "-S", ROOT, "-B", os.path.join(ROOT, "build")], check=True)
    subprocess.run(["cmake", "--build", os.path.join(ROOT, "build"), "-j", str(os.cpu_count()),
                    "--target", "korvelan", "korvelan-cmd"], check=True)


class Session:
    """The viewer on a pseudo-terminal of 80 x 25, its screen read back by pyte."""

    def __init__(self, directory, args):
        import pyte
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(directory)
            os.environ.update(COLORTERM="truecolor", TERM="xterm-256color")
            os.environ.pop("COMSPEC", None)
            os.environ.pop("KORVELAN_OPTIONS", None)
            os.execv(VIEWER, [VIEWER] + args)

    def pump(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            r, _, _ = select.select([self.fd], [], [], 0.02)
            if r:
                try:
                    self.stream.feed(os.read(self.fd, 65536))
                except OSError:
                    return

    def shows(self, text):
        return any(text in line for line in self.screen.display)

    def wait_for(self, text, seconds=20):
        deadline = time.time() + seconds
        while not self.shows(text):
            if time.time() > deadline:
                sys.exit("the viewer never showed %r" % text)
            self.pump(0.05)

    def send(self, data):
        os.write(self.fd, data)

    def close(self):
        """ESC ends the show; the output is read meanwhile, so that the viewer never waits
        on a full terminal."""
        for _ in range(50):
            self.send(b"\x1b")
            self.pump(0.2)
            if os.waitpid(self.pid, os.WNOHANG)[0]:
                return
        os.kill(self.pid, 15)
        os.waitpid(self.pid, 0)


def draw(screen):
    from PIL import Image, ImageDraw, ImageFont
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 16)
    cw, ch = 10, 20
    img = Image.new("RGB", (80 * cw, 25 * ch))
    pen = ImageDraw.Draw(img)
    blocks = {"█": (0, 0, 1, 1), "▀": (0, 0, 1, .5), "▄": (0, .5, 1, 1),
              "▌": (0, 0, .5, 1), "▐": (.5, 0, 1, 1)}
    # The shades as dot patterns: a quarter, half and three quarters of the pixels lit.
    shades = {"░": lambda x, y: x % 4 == (0 if y % 4 == 0 else 2) and y % 2 == 0,
              "▒": lambda x, y: (x + y) % 2 == 0,
              "▓": lambda x, y: not (x % 4 == (0 if y % 4 == 0 else 2) and y % 2 == 0)}
    for y in range(25):
        for x in range(80):
            cell = screen.buffer[y][x]
            bg = "#" + cell.bg if len(cell.bg) == 6 else "#000000"
            fg = "#" + cell.fg if len(cell.fg) == 6 else "#aaaaaa"
            if cell.reverse:
                fg, bg = bg, fg
            x0, y0 = x * cw, y * ch
            pen.rectangle([x0, y0, x0 + cw - 1, y0 + ch - 1], fill=bg)
            glyph = cell.data
            if glyph in blocks:
                b = blocks[glyph]
                pen.rectangle([x0 + b[0] * cw, y0 + b[1] * ch,
                               x0 + b[2] * cw - 1, y0 + b[3] * ch - 1], fill=fg)
            elif glyph in shades:
                for py in range(ch):
                    for px in range(cw):
                        if shades[glyph](px, py):
                            pen.point((x0 + px, y0 + py), fill=fg)
            elif glyph.strip():
                pen.text((x0, y0 + 1), glyph, font=font, fill=fg)
    return img


def show_screen(wait_text, out):
    """The demo show up to the picture that shows `wait_text`."""
    s = Session(os.path.join(ROOT, "demo"), ["SHOW.TXT", "8000"])
    s.wait_for("Press ENTER")
    s.send(b"\r")
    s.wait_for(wait_text, 60)
    s.pump(0.5)
    draw(s.screen).save(out)
    s.close()
    print("wrote", out)


def picture_session(path, options, delay="60000"):
    """The viewer showing the one picture `path` (a show of its own in a temporary folder)."""
    work = tempfile.mkdtemp()
    shutil.copy(path, os.path.join(work, "PIC.ANS"))
    with open(os.path.join(work, "SHOW.TXT"), "wb") as f:
        f.write(b"pic.ans\r\n")
    s = Session(work, options + ["SHOW.TXT", delay])
    s.wait_for("Press ENTER")
    s.send(b"\r")
    s.work = work
    return s


def picture_screen(path, out, options, settle=1.5):
    s = picture_session(path, options)
    s.pump(settle)
    img = draw(s.screen)
    s.close()
    shutil.rmtree(s.work)
    if out:
        img.save(out)
        print("wrote", out)
    return img


def ice_pair(out):
    from PIL import Image, ImageDraw
    picture = os.path.join(ROOT, "demo", "SUNSET.ANS")
    left = picture_screen(picture, None, ["--sauce"])
    right = picture_screen(picture, None, [])
    gap = 16
    img = Image.new("RGB", (left.width * 2 + gap, left.height + 28), "#202020")
    img.paste(left, (0, 28))
    img.paste(right, (left.width + gap, 28))
    pen = ImageDraw.Draw(img)
    pen.text((8, 6), "korvelan --sauce: the SAUCE record asks for iCE colour", fill="#ffffff")
    pen.text((left.width + gap + 8, 6), "without options: bit 7 blinks, as on DOS", fill="#ffffff")
    img.save(out)
    print("wrote", out)


def pan_strip(out):
    """The tall picture with --pan: its top early in the pause, its middle, and the final screen
    at the end, side by side."""
    from PIL import Image, ImageDraw
    s = picture_session(os.path.join(ROOT, "demo", "DIVE.ANS"), ["--pan"], delay="9000")
    frames = []  # the pause is 9 s from the start of the picture, typed in a moment
    for wait, label in ((0.7, "early in the pause: the top"), (3.8, "half-way down"),
                        (4.2, "at its end: the final screen")):
        s.pump(wait)
        frames.append((draw(s.screen), label))
    s.close()
    shutil.rmtree(s.work)
    width, height = frames[0][0].width, frames[0][0].height
    gap = 16
    img = Image.new("RGB", (width * 3 + gap * 2, height + 28), "#202020")
    pen = ImageDraw.Draw(img)
    for i, (frame, label) in enumerate(frames):
        img.paste(frame, (i * (width + gap), 28))
        pen.text((i * (width + gap) + 8, 6), "korvelan --pan, " + label, fill="#ffffff")
    img.save(out)
    print("wrote", out)


def baud_gif(out):
    """The rocket drawn at 57,600 bits per second: a screen every 100 ms, made into a GIF."""
    s = picture_session(os.path.join(ROOT, "demo", "ROCKET.ANS"), ["--baud=57600"])
    frames = tempfile.mkdtemp()
    names = []
    end = time.time() + 20
    while time.time() < end:
        s.pump(0.1)
        name = os.path.join(frames, "%04d.png" % len(names))
        draw(s.screen).save(name)
        names.append(name)
        if s.shows("liftoff"):
            break
    s.close()
    for _ in range(15):  # the last frame stays a while before the loop starts again
        names.append(names[-1])
    subprocess.run([CONVERT, "-delay", "10", "-loop", "0"] + names + ["-layers", "Optimize", out],
                   check=True)
    shutil.rmtree(frames)
    shutil.rmtree(s.work)
    print("wrote", out)


def main(argv):
    extras = "--extras" in argv
    install(PACKAGES + (EXTRA_PACKAGES if extras else []))
    build()
    if argv and argv[0] == "--picture":
        out = argv[2] if len(argv) > 2 else "picture.png"
        picture_screen(os.path.abspath(argv[1]), out, argv[3:])
        return
    show_screen("night city", os.path.join(ROOT, "docs", "demo.png"))
    if extras:
        ice_pair(os.path.join(ROOT, "docs", "ice.png"))
        pan_strip(os.path.join(ROOT, "docs", "pan.png"))
        baud_gif(os.path.join(ROOT, "docs", "baud.gif"))


if __name__ == "__main__":
    main(sys.argv[1:])
