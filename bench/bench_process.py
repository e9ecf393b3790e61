"""What the benchmark scripts share: building a small C comparison program and timing one
whole process with its output thrown away."""

import os
import subprocess
import time


def compile_c(work, name, source, libs=()):
    path = os.path.join(work, name)
    with open(path + ".c", "w") as f:
        f.write(source)
    subprocess.run(["cc", "-O2", "-o", path, path + ".c", *libs], check=True)
    return path


def time_process(argv, cwd, env=None):
    start = time.perf_counter()
    # A fork rather than posix_spawn, which cannot change directory before Python 3.13.
    pid = os.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            null = os.open("/dev/null", os.O_RDWR)
            for fd in (0, 1, 2):
                os.dup2(null, fd)
            os.execve(argv[0], argv, env or os.environ)
        finally:
            os._exit(127)
    _, status, _ = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        raise RuntimeError("%s ended with status %d" % (argv, status))
    return elapsed
