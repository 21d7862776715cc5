#!/usr/bin/env python3
"""From a key to the picture's last frame in a real xterm (as a VT340, on a virtual X
display): --pixels (sixel) beside the text mode in the same xterm, five runs of each taken in
turns. xterm runs a relay of ours, which runs the viewer on a pseudo-terminal of its own,
types ENTER at the start prompt and passes the viewer's output on; after each piece it asks
xterm for its device attributes, which xterm answers only once it has drawn everything before
the question. The time of the answer to the last piece is when the last frame was drawn.
Prints one JSON object: {"text": [s, ...], "pixels": [s, ...]}.

    pixels_bench.py BUILD_DIR
"""
import json
import os
import pty
import select
import subprocess
import sys
import tempfile
import time

RUNS = 5
QUIET_S = 0.5  # nothing more from the viewer for this long: the start prompt is up
# After the key: the picture blinks (the demo's city has blinking stars), so it is over at
# the first gap this long, shorter than a blink's half period (228 ms).
DRAWN_S = 0.15


def relay(viewer, args, cwd, result_path):
    """The program xterm runs: the viewer on a pty, its output to xterm, timed."""
    import fcntl
    import termios
    import tty
    tty.setraw(0)
    size = fcntl.ioctl(1, termios.TIOCGWINSZ, b"\0" * 8)
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.environ.pop("COMSPEC", None)
        os.execv(viewer, [viewer] + args)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, size)  # the viewer's terminal is as large as xterm's
    log = open(result_path + ".log", "w") if os.environ.get("PIXELS_BENCH_LOG") else None
    answers = b""
    asked = 0
    last_answer = None
    started = None
    last_output = time.monotonic()
    prompt = b""
    while True:
        r, _, _ = select.select([fd, 0], [], [], 0.05)
        now = time.monotonic()
        if fd in r:
            try:
                data = os.read(fd, 1 << 16)
            except OSError:
                break
            if not data:
                break
            os.write(1, data)
            last_output = now
            if log:
                log.write(f"{now:.3f} out {len(data)} started={started is not None}\n")
            if started is None:
                prompt += data
            else:
                os.write(1, b"\x1b[c")
                asked += 1
        if 0 in r:
            got = os.read(0, 4096)
            if log:
                log.write(f"{now:.3f} in {got!r} asked={asked}\n")
                log.flush()
            # The viewer's own queries (--pixels) are answered by xterm and passed back; the
            # answers to ours are counted and kept from the viewer.
            if started is not None:
                answers += got
                while b"c" in answers and b"\x1b[?" in answers:
                    end = answers.index(b"c", answers.index(b"\x1b[?")) + 1
                    answers = answers[end:]
                    asked -= 1
                    last_answer = time.monotonic()
            else:
                os.write(fd, got)
        if started is None and (b"Begin" in prompt or b"\x1bP" in prompt or b"\x1b_G" in prompt) \
                and now - last_output > QUIET_S:
            started = time.monotonic()
            os.write(fd, b"\r")
        if started is not None and now - last_output > DRAWN_S and asked <= 0 and last_answer:
            break
    with open(result_path, "w") as f:
        f.write(str(last_answer - started if started and last_answer else -1))
    os.kill(pid, 9)


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "--relay":
        relay(sys.argv[2], json.loads(sys.argv[3]), sys.argv[4], sys.argv[5])
        return
    build = os.path.abspath(sys.argv[1])
    viewer = os.path.join(build, "src", "korvelan")
    demo = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demo")
    work = tempfile.mkdtemp()
    with open(os.path.join(demo, "CITY.ANS"), "rb") as f:
        picture = f.read()
    with open(os.path.join(work, "city.ans"), "wb") as f:
        f.write(picture)
    with open(os.path.join(work, "show.txt"), "wb") as f:
        f.write(b"city.ans\r\n")
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0",
                             "1600x1000x24"], pass_fds=[write], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write)
    display = ":" + os.read(read, 16).decode().strip()
    env = dict(os.environ, DISPLAY=display)
    figures = {"text": [], "pixels": []}
    try:
        for _ in range(RUNS):
            for mode in ("text", "pixels"):
                args = (["--pixels=sixel"] if mode == "pixels" else []) + ["show.txt", "3000"]
                out = os.path.join(work, "result")
                if os.path.exists(out):
                    os.remove(out)
                cmd = [sys.executable, os.path.abspath(__file__), "--relay", viewer,
                       json.dumps(args), work, out]
                subprocess.run(["xterm", "-ti", "vt340", "-geometry", "130x36+0+0", "-e"] + cmd,
                               env=env, timeout=60, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                with open(out) as f:
                    figures[mode].append(float(f.read()))
    finally:
        xvfb.kill()
    print(json.dumps(figures))


if __name__ == "__main__":
    main()
