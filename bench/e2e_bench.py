#!/usr/bin/env python3
"""End-to-end figures: the real viewer on a pseudo-terminal of 80 x 25 that this program
drains, each next to its anchor measured in the same run (`cat` into the same kind of
pseudo-terminal, or one full frame of the final screen). Every row is five runs of the viewer
and five of its anchor, taken in turns, so that a change in the machine's load falls on both;
the row keeps all of them ("ours" and "anchor", lists of five). Prints one JSON object.

    e2e_bench.py BUILD_DIR CORPUS_DIR
"""
import fcntl
import json
import os
import select
import shutil
import signal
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
RUNS = 5
# A frame is over when nothing more came for this long (the viewer then waits for a key or
# sits in a long pause).
QUIET_S = 0.3
END_MARK = b"KORVELAN-BENCH-END"
# Written last by every generated picture: when it reaches the terminal, so has the picture.
END_BYTES = b"\x1b[0m\x1b[1;1H" + END_MARK


def set_size(fd):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))


def viewer_env(extra=None):
    env = {k: v for k, v in os.environ.items()
           if k not in ("COMSPEC", "KORVELAN_OPTIONS", "KORVELAN_NO_BUILTIN")}
    env.update(TERM="xterm-256color", COLORTERM="truecolor")
    env.update(extra or {})
    return env


class Viewer:
    """The viewer in `cwd` on a new pseudo-terminal (its controlling terminal, in a session of
    its own), started up to its start prompt."""

    def __init__(self, cwd, args, env=None):
        master, slave = os.openpty()
        tty.setraw(slave)
        set_size(slave)
        # posix_spawn (no fork of this program), in `cwd`: entered around the spawn, as
        # Python's posix_spawn has no working directory of its own before 3.13.
        here = os.getcwd()
        os.chdir(cwd)
        try:
            self.started = time.perf_counter()
            self.pid = os.posix_spawn(
                VIEWER, [VIEWER] + args, viewer_env(env), setsid=True,
                file_actions=[(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                              (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2),
                              (os.POSIX_SPAWN_CLOSE, master), (os.POSIX_SPAWN_CLOSE, slave)])
        finally:
            os.chdir(here)
        # Held until the end, so that reading never meets a terminal that nobody has open.
        self.slave, self.fd, self.out, self.seen = slave, master, bytearray(), 0
        self.last_at = self.started  # when the last bytes came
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
        self.last_at = time.perf_counter()
        self.out += data
        return True

    def last_byte(self, quiet_s=QUIET_S):
        """When the last byte of the frame now being sent came: read until nothing more
        comes for `quiet_s`."""
        while self.read(quiet_s):
            pass
        return self.last_at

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
        """The time the key was sent: taken before it goes, since a bench preempted between
        the two would otherwise start its clock after the viewer had begun."""
        self.mark = len(self.out)
        sent = time.perf_counter()
        os.write(self.fd, k)
        return sent

    def close(self):
        os.kill(self.pid, signal.SIGTERM)
        os.close(self.slave)
        try:
            while self.read(5):
                pass
        except EOFError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


# The pause argument is read as a 16-bit number: 65536 is a pause of 0 ms.
NO_PAUSE = 65536


def show(cwd, entries, delay, env=None):
    with open(os.path.join(cwd, "show.txt"), "wb") as f:
        f.write(b"".join(e.encode() + b"\r\n" for e in entries))
    return Viewer(cwd, ["show.txt", str(delay)], env)


def show_time(cwd, entries, pause=1, env=None):
    """Seconds from the key that starts a show with `pause` ms to its closing prompt."""
    v = show(cwd, entries, pause, env)
    start = v.key()
    end = v.wait_for(END_PROMPT)
    v.close()
    return end - start


def pause_for(ms):
    """A pause as the anchor takes it: a sleep to the microsecond."""
    deadline = time.perf_counter() + ms / 1000
    while (left := deadline - time.perf_counter()) > 0:
        time.sleep(left)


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


def cat_in_session_time(path):
    """`cat` of `path` started as the viewer is (a session of its own whose controlling
    terminal is the pseudo-terminal, opened by name), to the end of its output: the anchor of
    the start-up, since taking a terminal as the controlling one costs the spawn a few ms."""
    master, slave = os.openpty()
    tty.setraw(slave)
    set_size(slave)
    start = time.perf_counter()
    pid = os.posix_spawn("/bin/cat", ["cat", path], os.environ, setsid=True,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                                       (os.POSIX_SPAWN_DUP2, 0, 1)])
    end = start
    while True:
        r, _, _ = select.select([master], [], [], QUIET_S)
        if not r:
            break
        try:
            if not os.read(master, 1 << 16):
                break
        except OSError:
            break
        end = time.perf_counter()
    os.waitpid(pid, 0)
    os.close(slave)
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


def paired(ours, anchor, runs=RUNS):
    """`runs` runs of each, taken in turns, so that a change in the machine's load falls on
    both figures of a row."""
    a, b = [], []
    for _ in range(runs):
        a.append(ours())
        b.append(anchor())
    return {"ours": a, "anchor": b}


def per(row, n):
    return {k: [x / n for x in v] if k in ("ours", "anchor") else v for k, v in row.items()}


class BusyLoops:
    """`n` processes that spin without a break, for as long as the block runs."""

    def __init__(self, n):
        self.n = n

    def __enter__(self):
        self.procs = [subprocess.Popen(["/bin/sh", "-c", "while :; do :; done"]) for _ in range(self.n)]
        return self

    def __exit__(self, *exc):
        for p in self.procs:
            p.kill()
            p.wait()


rows = {"load": os.getloadavg()}
work = tempfile.mkdtemp(prefix="korvelan-bench-")
try:
    small = os.path.join(work, "small")
    os.mkdir(small)
    pic30 = write(os.path.join(small, "BIG.ANS"), picture(30000))

    # A 30 KB picture, from the key that starts it to the last byte of its final frame.
    def one_picture():
        v = show(small, ["BIG.ANS"], 60000)
        start = v.key()
        v.wait_for(END_MARK)
        end = v.last_byte()
        v.close()
        return end - start
    rows["picture_30k"] = paired(one_picture, lambda: cat_time(pic30))

    # The same picture 40 times in a show with pause 1 ms, per picture.
    k = 40
    rows["type_30k"] = per(paired(lambda: show_time(small, ["BIG.ANS"] * k),
                                  lambda: sum(cat_time(pic30) for _ in range(k))), k)

    # Start-up: from the start of the viewer to the last byte of its first frame (the start
    # prompt), next to `cat` of a file holding the bytes of that frame, started the same way.
    first_frame = os.path.join(work, "first-frame")

    def start_up():
        v = Viewer(small, ["show.txt", "1"])
        end = v.last_byte()
        write(first_frame, bytes(v.out))
        v.close()
        return end - v.started
    write(os.path.join(small, "show.txt"), b"BIG.ANS\r\n")
    start_up()  # the frame's bytes for the first anchor
    rows["start_up"] = paired(start_up, lambda: cat_in_session_time(first_frame))
    rows["start_up"]["bytes"] = os.path.getsize(first_frame)

    # A picture of 1,000,000 BELs: the time through the viewer (key to closing prompt, pause
    # 1 ms) and the bells that reach the terminal, next to `cat` of the file.
    bells = write(os.path.join(small, "BELLS.ANS"), b"\a" * 1000000)
    rung = []

    def bell_show():
        v = show(small, ["BELLS.ANS"], 1)
        mark = len(v.out)
        start = v.key()
        end = v.wait_for(END_PROMPT)
        rung.append(v.out[mark:].count(b"\a"))
        v.close()
        return end - start
    rows["bells"] = paired(bell_show, lambda: cat_time(bells))
    rows["bells"]["rung"] = rung

    # Bytes sent for one tall picture, next to one full frame of its final screen, with 8
    # busy loops beside the viewer; on the built-in path and through the interpreter.
    def tall_bytes(path, env):
        v = show(small, [os.path.basename(path)], 60000, env)
        mark = len(v.out)
        v.key()
        v.wait_for(END_MARK)
        v.last_byte()
        sent = len(v.out) - mark
        v.close()
        return sent
    with BusyLoops(8):
        for name, size in (("tall_316k", 316 * 1024), ("tall_3m", 3 * 1024 * 1024)):
            path = write(os.path.join(small, name.upper() + ".ANS"), picture(size))
            frame = int(subprocess.check_output([FRAME_BYTES, path]).split()[0])
            for key, env in ((name, None), (name + "_no_builtin", {"KORVELAN_NO_BUILTIN": "1"})):
                rows[key] = {"ours": [tall_bytes(path, env) for _ in range(RUNS)],
                             "anchor": [frame] * RUNS, "size": size}

    # CPU time of the viewer while a foreground tune plays (--music, its samples to a player
    # that throws them away), in ms per second, next to the same seconds of a picture's pause
    # without music.
    def cpu_ns(pid):
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0])

    tune = b"\x1b[MF T120 L4 O2 " + b"CDEFGABC" * 3 + b"\x0e"  # 12 s
    write(os.path.join(small, "TUNE.ANS"), b"\x1b[2JMUSIC" + tune + b"DONE")
    write(os.path.join(small, "QUIET.ANS"), b"\x1b[2JQUIET")

    def cpu_while(name, env, seconds=4):
        v = show(small, [name], 60000, env)
        v.key()
        v.wait_for(b"MUSIC" if name == "TUNE.ANS" else b"QUIET")
        v.drain_quiet(0.5)
        before = cpu_ns(v.pid)
        start = time.perf_counter()
        while time.perf_counter() - start < seconds:
            v.read(0.1)
        used = (cpu_ns(v.pid) - before) / 1e6 / (time.perf_counter() - start)
        v.close()
        return max(used, 1e-3) / 1000  # e2e_row shows thousandths as ms

    music_env = {"KORVELAN_OPTIONS": "--music", "KORVELAN_AUDIO": "cat > /dev/null"}
    rows["music_cpu"] = paired(lambda: cpu_while("TUNE.ANS", music_env),
                               lambda: cpu_while("QUIET.ANS", None))

    # A mixed-case name among 100,000 files, next to the same picture among 10 files.
    dirs = {}
    for name, count in (("among_10", 10), ("among_100k", 100000)):
        d = dirs[name] = os.path.join(work, name)
        os.mkdir(d)
        write(os.path.join(d, "MixedCase.Ans"), picture(30000))
        for i in range(count - 2):  # with the picture and the script: `count` files
            open(os.path.join(d, "f%06d.ans" % i), "wb").close()
    rows["among_100k"] = per(paired(lambda: show_time(dirs["among_100k"], ["MIXEDCASE.ANS"] * k),
                                    lambda: show_time(dirs["among_10"], ["MIXEDCASE.ANS"] * k)), k)
    for d in dirs.values():
        shutil.rmtree(d)

    # Packs. The first picture of a 500 MB ZIP (its other entries are art the viewer passes
    # over, stored as they are), from the key that starts the show to the last byte of the
    # picture's final frame, next to the same picture played from a folder.
    import zipfile
    pack_dir = os.path.join(work, "pack")
    os.mkdir(pack_dir)
    folder = os.path.join(pack_dir, "folder")
    os.mkdir(folder)
    write(os.path.join(folder, "FIRST.ANS"), picture(30000))
    zip_path = os.path.join(pack_dir, "big.zip")
    with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_STORED) as z:
        z.write(os.path.join(folder, "FIRST.ANS"), "FIRST.ANS")
        chunk = os.urandom(1 << 20)
        for i in range(50):
            with z.open("filler/PART%02d.BIN" % i, "w", force_zip64=True) as f:
                for _ in range(10):
                    f.write(chunk)

    # Each figure is the fastest of three starts: the picture takes half a millisecond, as
    # long as a wake-up of the viewer or of this bench takes under load, so that a single
    # start measures the machine's scheduling more than the viewer (see bench/ANCHORS.md).
    def first_of(name, starts=3):
        best = None
        for _ in range(starts):
            v = Viewer(pack_dir, [name, "60000"], {"TMPDIR": pack_dir})
            start = v.key()
            v.wait_for(END_MARK)
            end = v.last_byte()
            v.close()
            best = end - start if best is None else min(best, end - start)
        return best
    rows["zip_500m_first"] = paired(lambda: first_of("big.zip"), lambda: first_of("folder"))
    rows["zip_500m_first"]["bytes"] = os.path.getsize(zip_path)

    # The start prompt of a folder of 10,000 pictures, next to a folder of one.
    for name, count in (("one", 1), ("many", 10000)):
        d = os.path.join(pack_dir, name)
        os.mkdir(d)
        for i in range(count):
            write(os.path.join(d, "P%05d.ANS" % i), b"x\r\n")

    # The folder is listed on while the prompt waits: the clock stops at the prompt's last
    # byte, and nothing may come after it before the key.
    def start_prompt(name):
        v = Viewer(pack_dir, [name, "1"])
        end = v.last_byte()
        tail = bytes(v.out[v.out.rfind(START_PROMPT):])
        if b"ANSI Slides" not in tail or len(tail) > 160:
            raise RuntimeError("the start prompt is not the last thing sent: %r" % tail[:200])
        v.close()
        return end - v.started
    rows["folder_10k_start"] = paired(lambda: start_prompt("many"), lambda: start_prompt("one"))
    shutil.rmtree(pack_dir)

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
        n = len(entries)
        # With no pause, next to `cat` of each picture.
        rows["corpus"] = per(paired(lambda: show_time(corpus, entries, NO_PAUSE),
                                    lambda: sum(cat_time(f) for f in files)), n)
        rows["corpus"]["pictures"] = n

        # With a pause of 1 ms, next to `cat` of each picture followed by the same pause.
        def cat_and_pause():
            total = 0.0
            for f in files:
                total += cat_time(f)
                start = time.perf_counter()
                pause_for(1)
                total += time.perf_counter() - start
            return total
        rows["corpus_pause_1ms"] = per(paired(lambda: show_time(corpus, entries, 1), cat_and_pause), n)
        # The same show on the interpreter's path, for comparison (no goal).
        rows["corpus_no_builtin"] = per(paired(
            lambda: show_time(corpus, entries, NO_PAUSE, {"KORVELAN_NO_BUILTIN": "1"}),
            lambda: sum(cat_time(f) for f in files)), n)
finally:
    shutil.rmtree(work, ignore_errors=True)
rows["load_after"] = os.getloadavg()
json.dump(rows, sys.stdout)
