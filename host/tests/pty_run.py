# Runs a program on a pseudo-terminal, as a user at a terminal would, and
# passes on what it wrote there and its exit status.
#
#   pty_run.py [--size COLUMNSxROWS] PROGRAM [ARGUMENTS...]
#
# --size gives the terminal that size before the program starts (a new
# pseudo-terminal has none: 0 x 0).
import fcntl
import os
import pty
import struct
import sys
import termios

args = sys.argv[1:]
size = None
if args[:1] == ["--size"]:
    columns, rows = (int(n) for n in args[1].split("x"))
    size = struct.pack("HHHH", rows, columns, 0, 0)
    args = args[2:]

if size is None:
    status = pty.spawn(args)
else:
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(sys.stdout.fileno(), termios.TIOCSWINSZ, size)
        os.execvp(args[0], args)
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # EIO: the program closed its terminal
            break
        if not chunk:
            break
        sys.stdout.buffer.write(chunk)
    sys.stdout.buffer.flush()
    status = os.waitpid(pid, 0)[1]
sys.exit(os.waitstatus_to_exitcode(status))
