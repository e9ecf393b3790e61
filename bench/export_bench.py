#!/usr/bin/env python3
"""What torv --export of a 256-conference board costs as a whole process, to a file and to
standard output, beside a C program that reads QMMCONF.DAT in one read and writes it out, in
the same run; and the system calls of one run of each under strace, with those that touch
QMMCONF.DAT counted apart. Given a second torv
(a build of another commit), its runs are interleaved with this build's, so the two compare
in one run on the same disk.

Usage: export_bench.py BUILD_DIR [OTHER_TORV]  (bench/run_benchmarks.sh calls it with BUILD_DIR)
BENCH_EXPORT_RUNS (200) changes the number of runs of each.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_process import compile_c, time_process  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
OTHER = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
TORV = os.path.join(BUILD, "torv")
DEMO = os.path.join(BUILD, "tools", "torv-demo-board")
RUNS = int(os.environ.get("BENCH_EXPORT_RUNS", "200"))
CONFERENCES = 256
WORK = tempfile.mkdtemp(prefix="torv-export-bench-")

# The floor: the conference file read whole and written to the export's file.
MINIMAL_COPY = r"""
#include <fcntl.h>
#include <unistd.h>
int main(int argc, char **argv) {
  static char bytes[1 << 20];
  int in = open("QMMCONF.DAT", O_RDONLY);
  if (in < 0) return 1;
  ssize_t n = read(in, bytes, sizeof bytes);
  int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (n < 0 || out < 0 || write(out, bytes, (size_t)n) != n) return 1;
  return close(in) == 0 && close(out) == 0 ? 0 : 1;
}
"""




def syscalls(argv, cwd, env):
    """The calls of one run under strace: all of them, and those on QMMCONF.DAT's descriptors
    or naming it."""
    trace = os.path.join(WORK, "trace.txt")
    subprocess.run(["strace", "-f", "-o", trace, *argv], cwd=cwd, env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    total = 0
    board = 0
    open_fds = set()
    with open(trace) as f:
        for line in f:
            call = re.match(r"(?:\d+ +)?(\w+)\((.*)\) += (-?\d+)", line)
            if not call:
                continue
            total += 1
            name, arguments, result = call.group(1), call.group(2), int(call.group(3))
            first = arguments.split(",", 1)[0].strip()
            if "QMMCONF.DAT" in arguments:
                board += 1
                if name in ("openat", "open") and result >= 0:
                    open_fds.add(str(result))
            elif first in open_fds:
                board += 1
                if name == "close":
                    open_fds.discard(first)
                elif name == "fcntl" and "F_DUPFD" in arguments and result >= 0:
                    open_fds.add(str(result))
    return total, board


def main():
    copy = compile_c(WORK, "minimal_copy", MINIMAL_COPY)
    root = os.path.join(WORK, "board")
    subprocess.run([DEMO, root, "--conferences", str(CONFERENCES)], check=True,
                   stdout=subprocess.DEVNULL)
    home = os.path.join(root, "QUILLMAR")
    env = dict(os.environ, TORV_DRIVE_C=root)
    out = os.path.join(WORK, "areas.json")
    # To a file, which the export first holds against the board's own files (a look at each
    # message-base file), and to standard output, which is the reading of the board alone.
    programs = []
    for who, torv in [("this build", TORV)] + ([("the other torv", OTHER)] if OTHER else []):
        programs.append((who + ", to a file", [torv, "--export", out]))
        programs.append((who + ", to stdout", [torv, "--export"]))
    programs.append(("C read and write of the file", [copy, out]))
    times = {what: [] for what, _ in programs}
    for _ in range(RUNS):
        for what, argv in programs:
            times[what].append(time_process(argv, home, env))
    print("torv --export of %d conferences, whole process, median of %d runs each"
          % (CONFERENCES, RUNS))
    have_strace = shutil.which("strace") is not None
    for what, argv in programs:
        line = "  %-34s %7.3f ms" % (what + ":", statistics.median(times[what]) * 1000)
        if have_strace:
            total, board = syscalls(argv, home, env)
            line += "   %5d syscalls, %5d on QMMCONF.DAT" % (total, board)
        print(line)
    if not have_strace:
        print("  (strace is not installed: no syscall counts)")


if __name__ == "__main__":
    try:
        main()
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
