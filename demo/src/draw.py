#!/usr/bin/python3
"""Draws the demo pictures and writes them into demo/ as DOS ANSI files.

Run it from anywhere: ./demo/src/draw.py. Only the Python 3 standard library is used, and
every random choice comes from a fixed seed, so the same script always writes the same bytes.

The pictures are drawn the way ANSI artists drew them in an editor: cells of code page 437
(the shades B0h-B2h, the blocks DBh-DFh, a few dots and lines), the 16 colours, ESC[...m for
colours and ESC[row;colH for moves. Most shapes are painted on a canvas of "half-block pixels"
(two square pixels to a cell, top and bottom) and then turned into cells of DFh/DCh/DBh.

How a picture reaches the screen of a DOS machine shapes the files:
- each picture turns line wrap off first (ESC[7l), so that a row of 80 cells followed by CR LF
  is one row, as on the screen, and the bottom-right cell never scrolls; it turns wrap on again
  at its end;
- lines end in CR LF; the last row of a picture has none, so nothing scrolls at the end;
- colours are set with the arithmetic of the DOS driver: SGR 1 (bright) and 5 (blink) can only
  be cleared by SGR 0, so a change that drops either starts from 0.
"""
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.dirname(HERE)

# The 16 colours by their attribute numbers.
(BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY, DARK_GREY, LIGHT_BLUE, LIGHT_GREEN,
 LIGHT_CYAN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE) = range(16)

SPACE, LIGHT, MEDIUM, DARK, FULL, LOWER, LEFT, RIGHT, UPPER = (
    0x20, 0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF)
DOT, SMALL_DOT, SQUARE, DEGREE = 0xFA, 0xF9, 0xFE, 0xF8

ESC = b"\x1b["
SGR_COLOUR = [0, 4, 2, 6, 1, 5, 3, 7]  # attribute colour -> ANSI colour number


def attr(fg, bg=BLACK):
    """An attribute byte; a background of 8-15 sets bit 7 (blink, or a bright background in
    iCE colour)."""
    return fg | (bg & 7) << 4 | (0x80 if bg > 7 else 0)


class Cells:
    """A picture as rows of [character, attribute] cells, 80 wide."""

    def __init__(self, rows, fill=attr(GREY)):
        self.rows = rows
        self.grid = [[[SPACE, fill] for _ in range(80)] for _ in range(rows)]

    def put(self, row, col, ch, a):
        if 0 <= row < self.rows and 0 <= col < 80:
            self.grid[row][col] = [ch, a]

    def text(self, row, col, s, a):
        for i, c in enumerate(s):
            self.put(row, col + i, ord(c), a)

    def copy(self):
        other = Cells(self.rows)
        other.grid = [[cell[:] for cell in line] for line in self.grid]
        return other


class Pixels:
    """Square pixels, two to a cell; None is transparent (the cell below shows)."""

    def __init__(self, rows):
        self.h = rows * 2
        self.p = [[None] * 80 for _ in range(self.h)]

    def set(self, x, y, c):
        if 0 <= x < 80 and 0 <= y < self.h:
            self.p[y][x] = c

    def get(self, x, y):
        return self.p[y][x] if 0 <= x < 80 and 0 <= y < self.h else None

    def disc(self, cx, cy, r, colour_at):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                d = math.hypot(x - cx, y - cy)
                if d <= r:
                    self.set(x, y, colour_at(x, y, d))

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def onto(self, cells, ice=False):
        """Paints the pixels over `cells`: a cell whose two pixels are set becomes a block;
        one set pixel keeps the cell's own background for the other half."""
        for row in range(cells.rows):
            for x in range(80):
                top, bottom = self.p[2 * row][x], self.p[2 * row + 1][x]
                if top is None and bottom is None:
                    continue
                under = cells.grid[row][x][1] >> 4 & 7
                top = under if top is None else top
                bottom = under if bottom is None else bottom
                cells.grid[row][x] = list(half_blocks(top, bottom, ice))


def half_blocks(top, bottom, ice):
    """The cell that shows two stacked pixels. Without iCE colour a background can only be
    0-7, so the darker-numbered pixel goes to the background."""
    if top == bottom:
        return (FULL, attr(top)) if top > 7 or not ice else (SPACE, attr(GREY, top))
    if ice or bottom < 8:
        return UPPER, attr(top, bottom)
    if top < 8:
        return LOWER, attr(bottom, top)
    return UPPER, attr(top, bottom & 7)  # both bright: the lower one loses its intensity


def shade(level):
    """A shade between background (0) and foreground (4) as a character."""
    return [SPACE, LIGHT, MEDIUM, DARK, FULL][max(0, min(4, level))]


# --- Writing the bytes --------------------------------------------------------------------


def sgr(current, target):
    """The SGR sequence from attribute `current` to `target` (empty when they are equal)."""
    if current == target:
        return b""
    params = []
    if (current & 0x08 and not target & 0x08) or (current & 0x80 and not target & 0x80):
        params.append(0)
        current = 0x07
    if target & 0x08 and not current & 0x08:
        params.append(1)
    if target & 0x80 and not current & 0x80:
        params.append(5)
    if (target & 7) != (current & 7):
        params.append(30 + SGR_COLOUR[target & 7])
    if (target >> 4 & 7) != (current >> 4 & 7):
        params.append(40 + SGR_COLOUR[target >> 4 & 7])
    return ESC + b";".join(b"%d" % p for p in params) + b"m"


class Writer:
    def __init__(self):
        self.out = bytearray()
        self.attr = 0x07

    def colour(self, a):
        self.out += sgr(self.attr, a)
        self.attr = a

    def cells(self, line):
        """Writes cells; a tail of blanks in one colour becomes an erase to the line's end."""
        end = len(line)
        while end > 0 and line[end - 1][0] == SPACE and line[end - 1][1] == line[-1][1]:
            end -= 1
        for ch, a in line[:end]:
            # A blank only shows its background: it need not change the foreground.
            if ch == SPACE and (a & 0xF0) == (self.attr & 0xF0):
                a = self.attr
            self.colour(a)
            self.out.append(ch)
        if end < len(line):
            self.colour(line[-1][1])
            self.out += ESC + b"K"

    def move(self, row, col):
        self.out += ESC + b"%d;%dH" % (row + 1, col + 1)

    def raw(self, data):
        self.out += data


def start(w):
    w.raw(ESC + b"0m" + ESC + b"2J" + ESC + b"7l")


def finish(w):
    w.raw(ESC + b"0m" + ESC + b"7h")


# The title card's own tune, in the note language of music inside pictures: played in the
# background (MB) while the card draws, with --music; without it the string is drawn on the
# cleared screen and cleared again at once, so it never shows.
TITLE_TUNE = b"MB T168 L8 O2 CEGAGED4C4P8 EG>C4"


def picture(cells, tune=None):
    """A whole picture, row after row, as a DOS file; a tune first, when given."""
    w = Writer()
    start(w)
    if tune:
        w.raw(ESC + tune + b"\x0e" + ESC + b"2J")
    for i, line in enumerate(cells.grid):
        w.cells(line)
        if i + 1 < cells.rows:
            w.raw(b"\r\n")
    finish(w)
    return bytes(w.out)


def frames(first, later):
    """An animation: the first screen whole, then each later screen as cursor moves to what
    changed, so that only a slow line shows the frames between."""
    w = Writer()
    start(w)
    for i, line in enumerate(first.grid):
        w.cells(line)
        if i + 1 < first.rows:
            w.raw(b"\r\n")
    shown = first
    for frame in later:
        for row in range(frame.rows):
            col = 0
            while col < 80:
                if frame.grid[row][col] == shown.grid[row][col]:
                    col += 1
                    continue
                end = col
                same = 0
                # Short runs of unchanged cells are written again: cheaper than a new move.
                while end < 80 and same < 6:
                    same = same + 1 if frame.grid[row][end] == shown.grid[row][end] else 0
                    end += 1
                end -= same
                w.move(row, col)
                for ch, a in frame.grid[row][col:end]:
                    w.colour(a)
                    w.out.append(ch)
                col = end
        shown = frame
    finish(w)
    return bytes(w.out)


# SAUCE, the record that ANSI art carries after its picture: after a Ctrl+Z (so that TYPE
# stops before it) come exactly 128 bytes, little-endian numbers, text padded with spaces:
#   0  "SAUCE" and the version "00"        94  data type, 1 = character stream
#   7  title, 35 characters                95  file type, 1 = ANSi (of the character type)
#   42 author, 20 characters               96  width in columns (two bytes)
#   62 group, 20 characters                98  number of lines (two bytes)
#   82 date as CCYYMMDD, 8 characters      100 two more numbers, unused here (2 + 2 bytes)
#   90 size of the file before the Ctrl+Z  104 number of comment lines (none here)
#      (four bytes)                        105 flags: bit 0 asks for iCE colour (bright
#                                              backgrounds instead of blinking)
#                                          106 font name, 22 bytes, NUL-padded
def sauce(title, author, group, date, size, lines, ice):
    def field(s, n):
        data = s.encode("ascii")[:n]
        return data + b" " * (n - len(data))

    record = (b"SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) +
              field(date, 8) + size.to_bytes(4, "little") + bytes([1, 1]) +
              (80).to_bytes(2, "little") + lines.to_bytes(2, "little") + bytes(4) +
              bytes([0, 1 if ice else 0]) + b"IBM VGA".ljust(22, b"\0"))
    assert len(record) == 128
    return b"\x1a" + record


# --- The pictures --------------------------------------------------------------------------


def stars(cells, rng, rows, count, blinking=0):
    for i in range(count):
        row, col = rng.randrange(rows), rng.randrange(80)
        ch = rng.choice([DOT, DOT, DOT, DOT, SMALL_DOT, SMALL_DOT, ord("+")])
        fg = rng.choice([DARK_GREY, DARK_GREY, GREY, WHITE, LIGHT_CYAN])
        a = cells.grid[row][col][1] & 0x70 | fg
        if i < blinking:
            a |= 0x80  # a star that twinkles (on a DOS screen, bit 7 blinks)
        cells.put(row, col, ch, a)


def sky_bands(cells, rng, bands):
    """Horizontal bands of shade from one colour to the next, the band edges dithered so
    that no straight seam shows. `bands` lists (first row, background, foreground, level)."""
    for i, (row0, bg, fg, level) in enumerate(bands):
        row1 = bands[i + 1][0] if i + 1 < len(bands) else cells.rows
        for row in range(row0, row1):
            for col in range(80):
                lv = level
                if row == row1 - 1 and rng.random() < 0.2:
                    lv += 1
                if row == row0 and rng.random() < 0.2:
                    lv -= 1
                lv = max(0, min(4, lv))
                cells.put(row, col, shade(lv), attr(fg, bg))


LOGO = {
    "K": ["##....##", "##...##.", "##..##..", "##.##...", "####....",
          "#####...", "##.##...", "##..##..", "##...##.", "##....##"],
    "O": ["..####..", ".##..##.", "##....##", "##....##", "##....##",
          "##....##", "##....##", "##....##", ".##..##.", "..####.."],
    "R": ["######..", "##...##.", "##....##", "##...##.", "######..",
          "#####...", "##.##...", "##..##..", "##...##.", "##....##"],
    "V": ["##....##", "##....##", "##....##", "##....##", ".##..##.",
          ".##..##.", "..####..", "..####..", "...##...", "...##..."],
    "E": ["########", "##......", "##......", "##......", "######..",
          "######..", "##......", "##......", "##......", "########"],
    "L": ["##......", "##......", "##......", "##......", "##......",
          "##......", "##......", "##......", "##......", "########"],
    "A": ["...##...", "..####..", ".##..##.", "##....##", "##....##",
          "########", "########", "##....##", "##....##", "##....##"],
    "N": ["##....##", "###...##", "####..##", "##.##.##", "##.##.##",
          "##..####", "##...###", "##....##", "##....##", "##....##"],
}


def title_card():
    rng = random.Random(1)
    c = Cells(25, attr(GREY, BLACK))
    sky_bands(c, rng, [(0, BLACK, BLUE, 0), (15, BLACK, BLUE, 1), (17, BLACK, BLUE, 2),
                       (19, BLACK, BLUE, 3), (21, BLUE, LIGHT_BLUE, 1), (23, BLUE, LIGHT_BLUE, 2)])
    stars(c, rng, 14, 40)
    px = Pixels(25)
    fire = [WHITE, WHITE, YELLOW, YELLOW, LIGHT_RED, LIGHT_RED, LIGHT_RED, RED, RED, MAGENTA]
    x0, y0 = 5, 8
    for layer in ("shadow", "letter"):
        for i, letter in enumerate("KORVELAN"):
            for y, line in enumerate(LOGO[letter]):
                for x, on in enumerate(line):
                    if on != "#":
                        continue
                    if layer == "shadow":
                        px.set(x0 + i * 9 + x + 1, y0 + y + 1, BLUE)
                    else:
                        px.set(x0 + i * 9 + x, y0 + y, fire[y])
    px.onto(c)
    text = "ANSI art slide show, as DOS showed it"
    c.text(13, 40 - len(text) // 2, text, attr(LIGHT_CYAN, BLACK))
    for col in range(20, 60):
        c.put(14, col, 0xC4, attr(BLUE, BLACK))
    text = "press any key to pause the show"
    c.text(22, 40 - len(text) // 2, text, attr(WHITE, BLUE))
    return c


def city():
    rng = random.Random(7)
    c = Cells(25, attr(GREY, BLACK))
    sky_bands(c, rng, [(0, BLACK, BLUE, 0), (2, BLACK, BLUE, 1), (4, BLACK, BLUE, 2),
                       (6, BLACK, BLUE, 3), (8, BLUE, MAGENTA, 1), (10, BLUE, MAGENTA, 2)])
    stars(c, rng, 11, 60, blinking=3)
    # The moon's halo, then the moon.
    mx, my, mr = 64, 9, 6
    for row in range(25):
        for col in range(80):
            d = math.hypot(col - mx, row * 2 + 0.5 - my)
            if d < mr + 4:
                c.put(row, col, shade(1 if d > mr + 2 else 2), attr(LIGHT_BLUE, BLACK))
    px = Pixels(25)
    craters = [(61, 7, 1.6), (66, 11, 1.2), (63, 12, 1.0), (67, 6, 0.9)]

    def moon(x, y, d):
        if any(math.hypot(x - cx, y - cy) <= r for cx, cy, r in craters):
            return GREY
        return GREY if d > mr - 0.8 and x < mx else WHITE
    px.disc(mx, my, mr, moon)
    # Far buildings: dark grey with a few dim windows.
    x = 0
    while x < 80:
        w, top = rng.randrange(4, 9), rng.randrange(12, 24)
        px.rect(x, top, x + w, 40, DARK_GREY)
        for wy in range(top + 2, 38, 2):
            for wx in range(x + 1, x + w - 1, 2):
                if rng.random() < 0.25:
                    px.set(wx, wy, BROWN)
        x += w
    # Near buildings: black, lit windows, a tower with a spire and a red light.
    x = -2
    while x < 80:
        w, top = rng.randrange(5, 11), rng.randrange(20, 32)
        if 20 <= x <= 30:
            w, top = 8, 8  # the tower
        px.rect(x, top, x + w, 40, BLACK)
        lit = rng.choice([YELLOW, YELLOW, LIGHT_CYAN, BROWN])
        for wy in range(top + 2, 38, 2):
            for wx in range(x + 1, x + w - 1, 2):
                if rng.random() < 0.45:
                    px.set(wx, wy, lit if rng.random() < 0.8 else WHITE)
        if top != 8 and rng.random() < 0.5:  # something on the roof
            px.rect(x + 1, top - 2, x + 3, top, BLACK)
            px.set(x + w - 2, top - 3, BLACK)
            px.set(x + w - 2, top - 2, BLACK)
        if top == 8:
            px.rect(x + 2, 4, x + 6, 8, BLACK)
            px.rect(x + 3, 0, x + 5, 4, BLACK)
            spire = x + 3
        x += w + rng.randrange(0, 2)
    px.onto(c)
    for line in c.grid:  # the far buildings fade into the haze
        for cell in line:
            if cell == [FULL, attr(DARK_GREY)]:
                cell[:] = [DARK, attr(DARK_GREY, BLACK)]
    c.put(0, spire, DOT, attr(LIGHT_RED, BLACK) | 0x80)
    # The quay: a row of street lights.
    for col in range(80):
        c.put(20, col, LOWER, attr(DARK_GREY, BLACK))
        if col % 6 == 2:
            c.put(20, col, SMALL_DOT, attr(YELLOW, BLACK))
    # The river: lit windows mirrored in it as broken strokes, the moon's path.
    for row in range(21, 25):
        src = 19 - (row - 21) * 2
        for col in range(80):
            ch, a = c.grid[src][col]
            fg = a & 0x0F
            if fg in (YELLOW, LIGHT_CYAN, WHITE) and ch in (UPPER, LOWER) and rng.random() < 0.6:
                c.put(row, col, 0xC4, attr(BROWN if fg == YELLOW else CYAN))
            elif rng.random() < 0.12:
                c.put(row, col, LIGHT, attr(BLUE, BLACK))
            else:
                c.put(row, col, SPACE, attr(GREY, BLACK))
        width = 1 + (row - 21)
        for col in range(mx - width, mx + width + 1):
            if rng.random() < 0.75:
                c.put(row, col, 0xCD if abs(col - mx) < 2 else 0xC4,
                      attr(WHITE if abs(col - mx) < 2 else GREY, BLACK))
    c.text(24, 69, "night city", attr(DARK_GREY, BLACK))
    return c


FISH = ["..##....", ".####..#", "#o#####.", ".####..#", "..##...."]


def sprite(px, shape, x, y, colour, flip=False):
    for dy, line in enumerate(shape):
        for dx, on in enumerate(line[::-1] if flip else line):
            if on == "#":
                px.set(x + dx, y + dy, colour)
            elif on == "o":
                px.set(x + dx, y + dy, BLACK)


def dive():
    """A tall picture: from the sky down through the sea to its floor, 80 rows."""
    rows = 80
    rng = random.Random(3)
    c = Cells(rows, attr(GREY, BLACK))
    sky_bands(c, rng, [(0, BLUE, LIGHT_BLUE, 0), (3, BLUE, LIGHT_BLUE, 1),
                       (6, BLUE, LIGHT_BLUE, 2), (9, BLUE, LIGHT_CYAN, 1),
                       (12, CYAN, LIGHT_CYAN, 1), (22, CYAN, LIGHT_CYAN, 0),
                       (28, CYAN, BLUE, 1), (34, CYAN, BLUE, 2), (40, BLUE, CYAN, 1),
                       (46, BLUE, BLACK, 0), (52, BLUE, BLACK, 1), (58, BLUE, BLACK, 2),
                       (64, BLACK, BLUE, 1), (70, BLACK, BLUE, 0)])
    px = Pixels(rows)
    # The sun and clouds.
    px.disc(62, 8, 4.5, lambda x, y, d: YELLOW if d < 3.5 else BROWN)
    for cx, cy, w in [(12, 6, 9), (30, 10, 6), (48, 4, 7), (72, 14, 5)]:
        for k in range(w):
            px.disc(cx + k * 1.6 - w * 0.8, cy + math.sin(k) * 0.8, 2.2,
                    lambda x, y, d: WHITE if y < cy else GREY)
    # Waves on the surface.
    for x in range(80):
        crest = 23 + round(math.sin(x / 3.0) * 1.2)
        px.set(x, crest, WHITE)
        for y in range(crest + 1, 26):
            px.set(x, y, LIGHT_CYAN)
    # Light falling into the water.
    for ray in range(6):
        x = 8 + ray * 13
        for y in range(26, 70):
            if rng.random() < 0.5 - y / 160:
                row, col = y // 2, x + (y - 26) // 3
                if col >= 80:
                    continue
                ch, a = c.grid[row][col]
                c.put(row, col, LIGHT, attr(LIGHT_CYAN, a >> 4 & 7))
    # Fish at every depth, a jellyfish, bubbles.
    for x, y, colour in [(10, 34, YELLOW), (22, 38, YELLOW), (16, 42, YELLOW),
                         (50, 54, LIGHT_RED), (58, 58, LIGHT_RED), (34, 80, WHITE),
                         (60, 96, LIGHT_GREEN), (12, 110, LIGHT_MAGENTA), (68, 120, YELLOW)]:
        sprite(px, FISH, x, y, colour, flip=x > 40)
    for y in range(0, 6):
        px.set(40, 70 + y, None)
    px.disc(44, 70, 4, lambda x, y, d: LIGHT_MAGENTA if y < 70 else None)
    for k in range(5):
        for y in range(70, 82 + k % 3 * 3):
            px.set(41 + k * 2 + (y // 3) % 2, y, MAGENTA)
    # Seaweed swaying up from the floor, rocks and sand, a chest.
    for base in range(3, 80, 7):
        height = rng.randrange(14, 34)
        for k in range(height):
            x = base + round(math.sin(k / 3.0 + base) * 1.5)
            px.set(x, 150 - k, GREEN if k % 4 else LIGHT_GREEN)
    for x in range(80):
        top = 150 + round(math.sin(x / 7.0) * 2)
        for y in range(top, 160):
            px.set(x, y, YELLOW if rng.random() < 0.15 else BROWN)
    for cx, r in [(18, 4), (55, 5), (74, 3)]:
        px.disc(cx, 152, r, lambda x, y, d: DARK_GREY if d > r - 1 else GREY)
    px.rect(30, 145, 42, 152, BROWN)
    px.rect(30, 147, 42, 148, YELLOW)
    px.set(36, 149, YELLOW)
    px.onto(c)
    for k in range(40):
        row = rng.randrange(14, 72)
        col = rng.randrange(80)
        ch, a = c.grid[row][col]
        if ch in (SPACE, LIGHT, MEDIUM, DARK):
            c.put(row, col, rng.choice([ord("o"), DEGREE, SMALL_DOT]), attr(WHITE, a >> 4 & 7))
    text = "-- the sea floor, 80 rows down --"
    c.text(rows - 1, 40 - len(text) // 2, text, attr(YELLOW, BROWN))
    return c


def sunset():
    """A picture for iCE colour: its bands use the bright backgrounds (8-15), which a DOS
    screen shows only with blinking turned off."""
    rng = random.Random(5)
    c = Cells(25, attr(GREY, BLACK))
    sky_bands(c, rng, [(0, BLUE, MAGENTA, 0), (2, BLUE, MAGENTA, 1), (4, BLUE, MAGENTA, 2),
                       (6, MAGENTA, LIGHT_MAGENTA, 1), (8, MAGENTA, LIGHT_MAGENTA, 2),
                       (10, LIGHT_MAGENTA, LIGHT_RED, 1), (12, LIGHT_RED, YELLOW, 1),
                       (14, LIGHT_RED, YELLOW, 2), (15, BLUE, LIGHT_BLUE, 1)])
    px = Pixels(25)
    px.disc(40, 29, 10, lambda x, y, d: WHITE if d < 6 else YELLOW)
    for y in range(30, 50):  # the sea hides the lower half of the sun
        for x in range(80):
            px.set(x, y, None)
    # The sun's road on the water.
    for y in range(31, 50):
        half = 12 - (y - 31) // 2 + rng.randrange(0, 3)
        for x in range(40 - half, 40 + half):
            if (x + y * 3) % 5 < 3 and rng.random() < 0.8:
                px.set(x, y, YELLOW if abs(x - 40) < half / 2 else LIGHT_RED)
    # A palm on the left, in silhouette.
    for x in range(0, 30):  # its island
        for y in range(44 + round(abs(x - 12) / 4), 50):
            px.set(x, y, BROWN if y > 45 or rng.random() < 0.7 else YELLOW)
    for k in range(34):
        for dx in range(3 if k < 14 else 2):
            px.set(10 + dx + round((k / 12.0) ** 2), 46 - k, BLACK)
    top_x, top_y = 19, 13
    for angle in [-2.6, -2.0, -1.3, -0.6, 0.1, 0.7]:
        for k in range(16):
            x = top_x + math.cos(angle) * k * 1.3
            y = top_y + math.sin(angle) * k * 0.6 + (k / 6.0) ** 2
            px.set(round(x), round(y), BLACK)
            px.set(round(x), round(y) + 1, BLACK)
    px.onto(c, ice=True)
    for col, row in [(56, 4), (60, 5), (64, 3)]:  # birds, on the sky behind them
        c.put(row, col, ord("v"), BLACK | c.grid[row][col][1] & 0xF0)
    c.text(24, 60, "sunset in iCE colour", attr(LIGHT_CYAN, BLUE))
    return c


DIGITS = {
    3: [".######.", "##....##", "......##", "......##", "..#####.",
        "..#####.", "......##", "......##", "##....##", ".######."],
    2: [".######.", "##....##", "......##", ".....##.", "....##..",
        "...##...", "..##....", ".##.....", "##......", "########"],
    1: ["...##...", "..###...", ".####...", "...##...", "...##...",
        "...##...", "...##...", "...##...", "...##...", ".######."],
}


def rocket_frames():
    """The rocket: a countdown, the launch, its climb out of the picture's top."""
    rng = random.Random(9)
    ground = Cells(25, attr(GREY, BLACK))
    stars(ground, rng, 20, 70)
    px = Pixels(25)
    for x in range(80):
        for y in range(44 + round(math.sin(x / 9.0) * 1.5), 50):
            px.set(x, y, GREEN if y > 46 else LIGHT_GREEN)
    px.rect(26, 14, 28, 44, DARK_GREY)  # the tower
    for y in range(14, 44, 3):
        px.rect(28, y, 33, y + 1, DARK_GREY)
    px.rect(30, 42, 50, 44, GREY)  # the pad
    px.onto(ground)
    ground.put(6, 26, DOT, attr(LIGHT_RED, BLACK) | 0x80)

    body = ["..#..", ".###.", ".#o#.", ".###.", ".###.", ".###.", "##.##", "#...#"]
    colours = {0: LIGHT_RED, 1: LIGHT_RED, 6: LIGHT_RED, 7: LIGHT_RED}
    frames_out = []
    smoke = {}
    y = 34.0  # the rocket's top, in pixels; it stands on the pad at first
    speed = 0.0
    for n in range(70):
        c = ground.copy()
        px = Pixels(25)
        launched = n >= 12
        if launched:
            speed = min(speed + 0.05, 1.2)
            y -= speed
        top = round(y)
        if not launched:  # steam from the pad while the count goes down
            smoke[(34 + 2 * n, 41)] = n - 6
            smoke[(46 - 2 * n, 41)] = n - 6
        elif top + 14 < 46:  # the trail: puffs where the flame was
            smoke[(40 + rng.randrange(-1, 2), min(top + 14, 41))] = n
            smoke[(40 + rng.randrange(-1, 2), min(top + 14 + round(speed / 2), 41))] = n
        for (sx, sy), born in smoke.items():
            age = n - born
            r = min(0.8 + age / 6, 2.4)
            px.disc(sx, sy, r, lambda x, yy, d: GREY if d < r - 1 and age < 20 else DARK_GREY)
        for dy, line in enumerate(body):
            for dx, on in enumerate(line):
                if on == "#":
                    px.set(38 + dx, top + dy, colours.get(dy, WHITE))
                elif on == "o":
                    px.set(38 + dx, top + dy, LIGHT_BLUE)
        if launched:
            flame = rng.randrange(3, 7)
            for k in range(flame):
                colour = [WHITE, YELLOW, YELLOW, LIGHT_RED, RED, RED][k]
                for dx in range(1, 4):
                    if k < 2 or dx == 2 or rng.random() < 0.5:
                        px.set(38 + dx, top + 8 + k, colour)
        if not launched:  # the count, its digit flashing
            for dy, line in enumerate(DIGITS[3 - n // 4]):
                for dx, on in enumerate(line):
                    if on == "#":
                        px.set(62 + dx, 12 + dy, YELLOW if n % 2 else LIGHT_RED)
        px.onto(c)
        if launched:
            c.text(23, 66, "liftoff", attr(YELLOW, GREEN))
        frames_out.append(c)
        if top <= 1:
            break
    return frames_out


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
    print("%-12s %6d bytes" % (name, len(data)))


if __name__ == "__main__":
    # The pictures go to demo/, or to the folder named on the command line (the test that
    # holds the checked-in pictures to the generator writes them elsewhere and compares).
    OUT = sys.argv[1] if len(sys.argv) > 1 else DEMO
    write("TITLE.ANS", picture(title_card(), TITLE_TUNE))
    write("CITY.ANS", picture(city()))
    write("DIVE.ANS", picture(dive()))
    art = picture(sunset())
    write("SUNSET.ANS", art + sauce("Sunset in iCE colour", "KORVELAN developers",
                                      "KORVELAN", "20261221", len(art), 25, ice=True))
    rocket = rocket_frames()
    write("ROCKET.ANS", frames(rocket[0], rocket[1:]))
