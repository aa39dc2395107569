# Runs a program on a pseudo-terminal, as a user at a terminal would, and
# passes on what it wrote there and its exit status.
import os
import pty
import sys

status = pty.spawn(sys.argv[1:])
sys.exit(os.waitstatus_to_exitcode(status))
