#!/usr/bin/env python3
"""A scripted ANSI caller for scripts/screenshots.sh.

Starts the door on one end of a socket pair (GAZETTE_LINK=fd:3) in a node
folder, answers its terminal probe the way an ANSI terminal does, goes to the
category menu, opens one category and quits. It writes the bytes the door sent
for each screen, from the screen's last clear up to the prompt that ends it,
into OUTDIR/menu.ans and OUTDIR/reader.ans.

usage: screenshot_caller.py DOOR NODE_DIR OUTDIR
"""
import os
import socket
import subprocess
import sys
import time

CLEAR = b"\x1b[2J"
DEADLINE_S = int(os.environ.get("SCREENSHOT_DEADLINE_S", "60"))


class Line:
    def __init__(self, sock):
        self.sock = sock
        self.received = b""
        self.mark = 0

    def wait_for(self, text):
        """Reads until `text` arrives after the mark; the bytes up to it."""
        end = time.monotonic() + DEADLINE_S
        while text not in self.received[self.mark:]:
            left = end - time.monotonic()
            if left <= 0:
                sys.exit("screenshots: no %r from the door; it sent:\n%r"
                         % (text, self.received[self.mark:][-400:]))
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                sys.exit("screenshots: the door hung up waiting for %r" % text)
            self.received += chunk
        at = self.received.index(text, self.mark) + len(text)
        shown = self.received[self.mark:at]
        self.mark = at
        return shown

    def send(self, data):
        self.sock.sendall(data)


def last_screen(shown):
    """The bytes from the last screen clear on (the whole text without one)."""
    at = shown.rfind(CLEAR)
    return shown if at < 0 else shown[at:]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    door, node, outdir = sys.argv[1:]
    ours, theirs = socket.socketpair()
    environment = {
        "PATH": "/usr/local/bin:/usr/bin:/bin",
        "HOME": node,
        "LANG": "C",
        "GAZETTE_LINK": "fd:3",
        "GAZETTE_CONSOLE": "none",
    }
    door_end = theirs.fileno()
    process = subprocess.Popen([door, "gazette.cfg"], cwd=node, env=environment,
                               preexec_fn=lambda: os.dup2(door_end, 3),
                               pass_fds=(3,), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL)
    theirs.close()
    line = Line(ours)
    try:
        line.wait_for(b"\x1b[6n")
        line.send(b"\x1b[24;80R")
        line.wait_for(b") to Continue ")
        line.send(b"\r")
        menu = last_screen(line.wait_for(b"Your Selection? "))
        line.send(b"13\r")
        reader = last_screen(line.wait_for(b") to Exit "))
        with open(os.path.join(outdir, "menu.ans"), "wb") as out:
            out.write(menu)
        with open(os.path.join(outdir, "reader.ans"), "wb") as out:
            out.write(reader)
        line.send(b"E\r")
        line.wait_for(b"Your Selection? ")
        line.send(b"Q\r")
        process.wait(timeout=DEADLINE_S)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


if __name__ == "__main__":
    main()
