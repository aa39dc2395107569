# Runs a program as "glw ... | less" runs at a terminal: its standard error
# on a pseudo-terminal, its standard output on a pipe. Passes on what came
# through the pipe as its own standard output, what the terminal received as
# its standard error, and the exit status.
#
#   pty_stderr.py PROGRAM [ARGUMENTS...]
import os
import subprocess
import sys
import threading

master, slave = os.openpty()
child = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=slave)
os.close(slave)
terminal = bytearray()


def drain():
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: no writer is left
            return
        if not chunk:
            return
        terminal.extend(chunk)


reader = threading.Thread(target=drain)
reader.start()
out = child.stdout.read()
status = child.wait()
reader.join()
sys.stdout.buffer.write(out)
sys.stderr.buffer.write(bytes(terminal))
sys.exit(status)
