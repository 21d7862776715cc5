#!/usr/bin/env python3
"""End-to-end figures: the real viewer on a pseudo-terminal of 80 x 25 that this program
drains, each next to its anchor measured in the same run (`cat` into the same kind of
pseudo-terminal, or one full frame of the final screen). Prints one JSON object of rows.

    e2e_bench.py BUILD_DIR CORPUS_DIR
"""
import fcntl
import json
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

BUILD, CORPUS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
VIEWER = os.path.join(BUILD, "src", "korvelan")
FRAME_BYTES = os.path.join(BUILD, "bench", "korvelan_frame_bytes")
# The renderer sends only the cells that change, so a prompt reaches the terminal in pieces
# where it shares a cell with what stood there before: one word of each is looked for.
START_PROMPT, END_PROMPT = b"Begin Slides", b"FOLKS"
END_MARK = b"KORVELAN-BENCH-END"
# Written last by every generated picture: when it reaches the terminal, so has the picture.
END_BYTES = b"\x1b[0m\x1b[1;1H" + END_MARK


def set_size(fd):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))


class Viewer:
    """The viewer in `cwd` on a new pseudo-terminal, started up to its start prompt."""

    def __init__(self, cwd, args):
        pid, fd = pty.fork()
        if pid == 0:
            set_size(0)
            os.chdir(cwd)
            env = {k: v for k, v in os.environ.items() if k not in ("COMSPEC", "KORVELAN_OPTIONS")}
            env.update(TERM="xterm-256color", COLORTERM="truecolor")
            os.execve(VIEWER, [VIEWER] + args, env)
        self.pid, self.fd, self.out, self.seen = pid, fd, bytearray(), 0
        self.wait_for(START_PROMPT)

    def read(self, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.fd, 1 << 16)
        except OSError:
            data = b""
        if not data:
            raise EOFError("the viewer ended")
        self.out += data
        return True

    def wait_for(self, marker, timeout=60):
        """The time at which `marker` reached the terminal."""
        deadline = time.perf_counter() + timeout
        while True:
            i = self.out.find(marker, max(0, self.seen - len(marker)))
            if i >= 0:
                self.seen = i + len(marker)
                return time.perf_counter()
            self.seen = len(self.out)
            if not self.read(max(0.0, deadline - time.perf_counter())):
                raise TimeoutError(marker)

    def drain_quiet(self, quiet_s=0.3):
        while self.read(quiet_s):
            pass

    def key(self, k=b"\r"):
        self.mark = len(self.out)
        os.write(self.fd, k)
        return time.perf_counter()

    def close(self):
        os.kill(self.pid, signal.SIGTERM)
        try:
            while self.read(5):
                pass
        except EOFError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def show(cwd, entries, delay):
    with open(os.path.join(cwd, "show.txt"), "wb") as f:
        f.write(b"".join(e.encode() + b"\r\n" for e in entries))
    return Viewer(cwd, ["show.txt", str(delay)])


def show_time(cwd, entries, pause=1):
    """Seconds from the key that starts a show with `pause` ms to its closing prompt."""
    v = show(cwd, entries, pause)
    start = v.key()
    end = v.wait_for(END_PROMPT)
    v.close()
    return end - start


def cat_time(path):
    """Seconds for `cat` of `path` into a raw 80 x 25 pseudo-terminal that is drained."""
    master, slave = os.openpty()
    tty.setraw(slave)
    set_size(slave)
    start = time.perf_counter()
    pid = os.posix_spawn("/bin/cat", ["cat", path], os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, slave, 1)])
    os.close(slave)
    while True:
        try:
            if not os.read(master, 1 << 16):
                break
        except OSError:
            break
    os.waitpid(pid, 0)
    end = time.perf_counter()
    os.close(master)
    return end - start


def picture(size):
    """Generated art of about `size` bytes: rows of shaded blocks in changing colours."""
    rows, n = [], 0
    while n < size:
        row = b"".join(b"\x1b[%d;3%dm\xdb\xb2\xb1\xb0" % (n % 2, (n + i) % 8) for i in range(20))
        rows.append(row + b"\r\n")
        n += len(rows[-1])
    return b"".join(rows) + END_BYTES


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def paired(ours, anchor, runs):
    """The medians of `runs` runs of each, taken in turns, so that a change in the machine's
    load falls on both figures of a row."""
    a, b = [], []
    for _ in range(runs):
        a.append(ours())
        b.append(anchor())
    return statistics.median(a), statistics.median(b)


rows = {}
work = tempfile.mkdtemp(prefix="korvelan-bench-")
try:
    small = os.path.join(work, "small")
    os.mkdir(small)
    pic30 = write(os.path.join(small, "BIG.ANS"), picture(30000))

    # A 30 KB picture, from the key that starts it to its last byte on the terminal.
    def one_picture():
        v = show(small, ["BIG.ANS"], 60000)
        start = v.key()
        end = v.wait_for(END_MARK)
        v.close()
        return end - start
    ours, anchor = paired(one_picture, lambda: cat_time(pic30), 15)
    rows["picture_30k"] = {"ours": ours, "anchor": anchor}

    # The same picture 40 times in a show with pause 1 ms, per picture.
    k = 40
    ours, anchor = paired(lambda: show_time(small, ["BIG.ANS"] * k),
                          lambda: sum(cat_time(pic30) for _ in range(k)), 5)
    rows["type_30k"] = {"ours": ours / k, "anchor": anchor / k}

    # A picture of 1,000,000 BELs: the time through the viewer (key to closing prompt, pause
    # 1 ms) and the bells that reach the terminal, next to `cat` of the file.
    bells = write(os.path.join(small, "BELLS.ANS"), b"\a" * 1000000)
    v = show(small, ["BELLS.ANS"], 1)
    mark = len(v.out)
    start = v.key()
    end = v.wait_for(END_PROMPT)
    rung = v.out[mark:].count(b"\a")
    v.close()
    rows["bells"] = {"ours": end - start, "anchor": cat_time(bells), "rung": rung}

    # Bytes sent for one tall picture, next to one full frame of its final screen.
    for name, size in (("tall_316k", 316 * 1024), ("tall_3m", 3 * 1024 * 1024)):
        path = write(os.path.join(small, name.upper() + ".ANS"), picture(size))
        v = show(small, [os.path.basename(path)], 60000)
        mark = len(v.out)
        v.key()
        v.wait_for(END_MARK)
        v.drain_quiet()
        sent = len(v.out) - mark
        v.close()
        frame = int(subprocess.check_output([FRAME_BYTES, path]).split()[0])
        rows[name] = {"ours": sent, "anchor": frame, "size": size}

    # A mixed-case name among 100,000 files, next to the same picture among 10 files.
    dirs = {}
    for name, count in (("among_10", 10), ("among_100k", 100000)):
        d = dirs[name] = os.path.join(work, name)
        os.mkdir(d)
        write(os.path.join(d, "MixedCase.Ans"), picture(30000))
        for i in range(count - 2):  # with the picture and the script: `count` files
            open(os.path.join(d, "f%06d.ans" % i), "wb").close()
    big, few = paired(lambda: show_time(dirs["among_100k"], ["MIXEDCASE.ANS"] * k),
                      lambda: show_time(dirs["among_10"], ["MIXEDCASE.ANS"] * k), 5)
    rows["among_100k"], rows["among_10"] = big / k, few / k
    for d in dirs.values():
        shutil.rmtree(d)

    # The corpus: every picture of its manifest, under a name that a script can hold.
    manifest = os.path.join(CORPUS, "MANIFEST.tsv")
    if os.path.exists(manifest):
        corpus = os.path.join(work, "corpus")
        os.mkdir(corpus)
        names = [l.split("\t")[0] for l in open(manifest, encoding="utf-8").read().splitlines()[1:] if l.split("\t")[0]]
        entries = []
        for i, n in enumerate(names):
            os.symlink(os.path.abspath(os.path.join(CORPUS, n)), os.path.join(corpus, "P%03d.ANS" % i))
            entries.append("P%03d.ANS" % i)
        files = [os.path.join(CORPUS, n) for n in names]
        ours, anchor = paired(lambda: show_time(corpus, entries),
                              lambda: sum(cat_time(f) for f in files), 5)
        rows["corpus"] = {"ours": ours / len(entries), "anchor": anchor / len(files),
                          "pictures": len(entries)}
        # What one more millisecond of pause costs (a show with pause 2 ms next to 1 ms), and
        # so the show's time per picture beyond its pause, next to the same anchor.
        one, two = paired(lambda: show_time(corpus, entries, 1),
                          lambda: show_time(corpus, entries, 2), 5)
        pause = (two - one) / len(entries)
        rows["corpus_beyond_pause"] = {"ours": ours / len(entries) - pause,
                                       "anchor": anchor / len(files), "pause": pause}
finally:
    shutil.rmtree(work, ignore_errors=True)
json.dump(rows, sys.stdout)
