#!/usr/bin/env python3
"""The whole-process and pseudo-terminal figures of torv, each printed beside what it is
compared with in the same run: idle CPU and bytes, key-to-frame latency, command-line edit,
insert and delete at 256 conferences, peak memory and start-up time.

Usage: pty_bench.py BUILD_DIR  (bench/run_benchmarks.sh builds BUILD_DIR and calls this)
"""
import fcntl
import os
import pty
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_process import compile_c, time_process  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
TORV = os.path.join(BUILD, "torv")
DEMO = os.path.join(BUILD, "tools", "torv-demo-board")
IDLE_BENCH = os.path.join(BUILD, "bench", "idle_cpu_bench")
IDLE_SECONDS = float(os.environ.get("BENCH_IDLE_SECONDS", "10"))
LATENCY_RUNS = int(os.environ.get("BENCH_LATENCY_RUNS", "200"))
START_RUNS = int(os.environ.get("BENCH_START_RUNS", "20"))
PROCESS_RUNS = int(os.environ.get("BENCH_PROCESS_RUNS", "200"))
INSDEL_RUNS = int(os.environ.get("BENCH_INSDEL_RUNS", "5"))
WORK = tempfile.mkdtemp(prefix="torv-bench-")
ROWS = []  # (what, measured, compared with, ratio, target)

MINIMAL_CURSES = r"""
#include <curses.h>
#include <locale.h>
int main(void) {
  setlocale(LC_ALL, "");
  initscr(); raw(); noecho(); keypad(stdscr, TRUE);
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      mvaddch(row, column, (chtype)('A' + (row + column) % 26));
    }
  }
  mvaddstr(24, 0, "END OF THE ONE SCREEN");
  refresh();
  getch();
  endwin();
  return 0;
}
"""

MINIMAL_PWRITE = r"""
#include <fcntl.h>
#include <unistd.h>
int main(void) {
  int fd = open("QMMCONF.DAT", O_RDWR);
  if (fd < 0) return 1;
  unsigned char byte = 0;
  if (pread(fd, &byte, 1, 2 * 128 + 2) != 1) return 1;
  byte = byte ? 0 : 1;
  if (pwrite(fd, &byte, 1, 2 * 128 + 2) != 1) return 1;
  return close(fd) == 0 ? 0 : 1;
}
"""

# The floor of the rename phase: the same renames in the same directory, from the highest
# conference down (as insert makes them) or from the lowest up (as delete does), without any
# sharing check. Prints the milliseconds they took.
MINIMAL_RENAMES = r"""
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
int main(int argc, char **argv) {
  int count = atoi(argv[1]), down = argv[2][0] == 'd';
  const char *ext[] = {"DAT", "IDX", "LMR", "PTR"};
  char from[32], to[32];
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  for (int n = 0; n < count; ++n) {
    int k = down ? count - n : n + 2;
    for (int e = 0; e < 4; ++e) {
      snprintf(from, sizeof from, "QMMSG%02d.%s", k, ext[e]);
      snprintf(to, sizeof to, "QMMSG%02d.%s", down ? k + 1 : k - 1, ext[e]);
      if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) return 1;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  printf("%.6f\n", (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6);
  return 0;
}
"""



def demo_board(name, conferences):
    root = os.path.join(WORK, name)
    shutil.rmtree(root, ignore_errors=True)
    subprocess.run([DEMO, root, "--conferences", str(conferences)], check=True,
                   stdout=subprocess.DEVNULL)
    return root, os.path.join(root, "QUILLMAR")


# The clock's own updates: a cursor move into columns 66 to 80 of row 25 and a few cells.
CLOCK_CHUNK = re.compile(rb"^\x1b\[25;(6[6-9]|7[0-9]|80)H")


class Pty:
    def __init__(self, argv, cwd, env_extra=None):
        env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8", LANG="C.UTF-8")
        env.pop("LINES", None)
        env.pop("COLUMNS", None)
        env.update(env_extra or {})
        self.started = time.perf_counter()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
                os.chdir(cwd)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.bytes = 0
        self.output = b""

    def read_chunk(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if not ready:
            return None
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            return b""
        now = time.perf_counter()
        self.bytes += len(chunk)
        self.output += chunk
        return now, chunk

    def wait_frame(self, marker=None, quiet=0.005, limit=30.0, since=None):
        """Reads until marker has arrived and then no output but the clock's for quiet
        seconds; gives the time the last such output arrived."""
        since = len(self.output) if since is None else since
        end = time.perf_counter() + limit
        last = None
        while time.perf_counter() < end:
            seen = marker is None or marker in self.output[since:]
            wait = quiet if (seen and last is not None) else end - time.perf_counter()
            got = self.read_chunk(wait)
            if got is None:
                if seen and last is not None:
                    return last
                continue
            if got[1] == b"":
                return last
            if not CLOCK_CHUNK.match(got[1]) or len(got[1]) > 80:
                last = got[0]
        raise RuntimeError("no frame with %r; last output %r" % (marker, self.output[-300:]))

    def send(self, data):
        os.write(self.fd, data)
        return time.perf_counter()

    def drain(self, seconds):
        end = time.perf_counter() + seconds
        while time.perf_counter() < end:
            self.read_chunk(end - time.perf_counter())

    def finish(self, keys=b"q"):
        self.drain(0.05)
        os.write(self.fd, keys)
        while self.read_chunk(2.0) not in (None, b""):
            pass
        _, status, usage = os.wait4(self.pid, 0)
        os.close(self.fd)
        return status, usage


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def vm_hwm_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def row(what, measured, compared, ratio, target):
    ROWS.append((what, measured, compared, ratio, target))
    print("  %-58s %s | vs %s | %s | target %s" % (what, measured, compared, ratio, target),
          flush=True)


def ms(seconds):
    return "%.3f ms" % (seconds * 1000)


def torv_env(root):
    return {"TORV_DRIVE_C": root}


def idle_figures():
    root, home = demo_board("idle", 12)
    torv = Pty([TORV], home, torv_env(root))
    torv.wait_frame(b"Quit", quiet=0.05)
    full_redraw = torv.bytes
    torv.drain(1.5)  # the first clock updates settle
    bytes_before = torv.bytes
    ticks_before = cpu_ticks(torv.pid)
    wall_before = time.perf_counter()
    torv.drain(IDLE_SECONDS)
    wall = time.perf_counter() - wall_before
    ticks = cpu_ticks(torv.pid) - ticks_before
    idle_bytes = torv.bytes - bytes_before
    hwm = vm_hwm_kib(torv.pid)
    torv.finish()
    cpu = 100.0 * ticks / os.sysconf("SC_CLK_TCK") / wall

    busy = None
    if os.path.exists(IDLE_BENCH):
        out = subprocess.run([IDLE_BENCH, "3"], capture_output=True, text=True).stdout
        found = re.search(r"without waiting\s+([0-9.]+) %", out)
        busy = float(found.group(1)) if found else None
    row("CPU while waiting for a key, %.0f s, clock running" % wall, "%.3f %%" % cpu,
        "busy hook loop %s" % ("%.1f %%" % busy if busy is not None else "n/a"),
        "%.5f" % (cpu / busy) if busy else "-", "< 0.1 %")
    per_second = idle_bytes / wall
    row("Bytes written per idle second", "%.1f B/s" % per_second,
        "one full redraw %d B" % full_redraw, "%.4f" % (per_second / full_redraw), "<= 40")
    return hwm


def latency_figures():
    root, home = demo_board("latency", 12)
    torv = Pty([TORV], home, torv_env(root))
    torv.wait_frame(b"Quit", quiet=0.05)
    toggle, ignored_then_toggle = [], []
    for i in range(LATENCY_RUNS):
        # A clock update between key and frame would be mistaken for part of it: wait for
        # one to pass and start well inside the second.
        torv.drain(0.02)
        since = len(torv.output)
        if i % 2 == 0:
            sent = torv.send(b"n")
            toggle.append(torv.wait_frame(b"\x1b[9;", quiet=0.003, since=since) - sent)
        else:
            sent = torv.send(b"zn")
            ignored_then_toggle.append(torv.wait_frame(b"\x1b[9;", quiet=0.003, since=since) - sent)
    torv.finish()
    t = statistics.median(toggle)
    z = statistics.median(ignored_then_toggle)
    row("Key to finished frame, N (toggle and file write), median of %d" % len(toggle), ms(t),
        "ignored key z then N: %s" % ms(z), "z costs %s" % ms(z - t), "< 1 ms")
    return t



def command_line_figures(pwrite):
    root, home = demo_board("cmdline", 12)
    env = dict(os.environ, **torv_env(root))
    torv, minimal = [], []
    for _ in range(PROCESS_RUNS):
        torv.append(time_process([TORV, "/a:3", "/n"], home, env))
        minimal.append(time_process([pwrite], home, env))
    t, m = statistics.median(torv), statistics.median(minimal)
    row("Command-line edit torv /a:3 /n, whole process, median of %d" % len(torv), ms(t),
        "C pread+pwrite of the byte %s" % ms(m), "%.2fx" % (t / m), "<= 2x")


def strace_counts(argv, home, env, keys_driver):
    """Runs a session under strace -f -c; gives the total calls and the chief ones."""
    out = os.path.join(WORK, "strace.txt")
    torv = Pty(["/usr/bin/strace", "-f", "-c", "-o", out, *argv], home, env)
    keys_driver(torv)
    torv.finish()
    calls, chief = 0, {}
    with open(out) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
                n = int(parts[3])
                calls += n
                chief[parts[-1]] = chief.get(parts[-1], 0) + n
    return calls, chief


def run_delete(torv):
    steps = []
    torv.wait_frame(b"Quit", quiet=0.05)
    for key, marker, quiet in ((b"d", b"Conference to Delete?", 0.05),
                               (b"1\r", b"DELETE THIS", 0.05),
                               (b"y", b"Rename associated", 0.05),
                               (b"\r", None, 0.5)):
        since = len(torv.output)
        sent = torv.send(key)
        steps.append(torv.wait_frame(marker, quiet=quiet, since=since) - sent)
    return steps


def run_insert(torv):
    steps = []
    torv.wait_frame(b"Quit", quiet=0.05)
    for key, marker, quiet in ((b"i", b"Insert Before", 0.05),
                               (b"1\r", b"Description for New", 0.05),
                               (b"Bench\r", b"Security Level for New", 0.05),
                               (b"10\r", b"Rename associated", 0.05),
                               (b"\r", None, 0.5)):
        since = len(torv.output)
        sent = torv.send(key)
        steps.append(torv.wait_frame(marker, quiet=quiet, since=since) - sent)
    return steps


def rename_floor(renames, conferences, down):
    """The milliseconds of the bare renames of one rename phase, on a fresh board."""
    root, home = demo_board("floor", conferences)
    msgs = os.path.join(home, "MSGS")
    if not down:
        # Delete has erased conference 1's files before it renames the rest down.
        for ext in ("DAT", "IDX", "LMR", "PTR"):
            os.unlink(os.path.join(msgs, "QMMSG01." + ext))
    out = subprocess.run([renames, str(conferences if down else conferences - 1),
                          "d" if down else "u"], cwd=msgs, check=True, capture_output=True)
    return float(out.stdout) / 1000


def insert_delete_figures(renames):
    for name, count, driver, least, down in (
            ("Delete conference 1 at 256 conferences (1,024 message files)", 256, run_delete,
             # copy the file (read 32 KiB, write 32 KiB), each of 255 records locked,
             # written and unlocked, 1,020 renames
             2 + 255 * 3 + 1020, False),
            ("Insert before conference 1 at 255 conferences (1,020 message files)", 255,
             run_insert, 2 + 256 * 3 + 1020, True)):
        steps_by_run, floors = [], []
        for i in range(INSDEL_RUNS):
            root, home = demo_board("insdel", count)
            torv = Pty([TORV], home, torv_env(root))
            steps_by_run.append(driver(torv))
            torv.finish()
            floors.append(rename_floor(renames, count, down))
        if shutil.which("strace"):
            root, home = demo_board("insdel", count)
            calls, chief = strace_counts([TORV], home, torv_env(root), driver)
            top = ", ".join("%s %d" % kv for kv in sorted(chief.items(), key=lambda kv: -kv[1])[:6])
            compared = "%d syscalls (%s); least about %d" % (calls, top, least)
            ratio = "%.1fx the least" % (calls / least)
        else:
            compared, ratio = "strace not installed", "-"
        totals = [sum(steps) for steps in steps_by_run]
        lasts = [steps[-1] for steps in steps_by_run]
        floor = statistics.median(floors)
        row(name + ", median of %d: all steps" % len(totals), ms(statistics.median(totals)),
            compared, ratio, "< 25 ms")
        if driver is run_delete:
            # The confirmation comes after two two-tone beeps that the program waits out.
            confirm = statistics.median(steps[1] for steps in steps_by_run)
            row("  of which the number to the confirmation (two two-tone beeps)", ms(confirm),
                "-", "-", "-")
            after = statistics.median(steps[2] + steps[3] for steps in steps_by_run)
            row("  of which the confirmation on (copy, rebuild, renames)", ms(after), "-", "-",
                "-")
        row("  of which the last answer (renames) to the redraw", ms(statistics.median(lasts)),
            "bare renameat2 of the same files %s" % ms(floor),
            "%.2fx" % (statistics.median(lasts) / floor), "-")


def start_figures(curses_program):
    torv_start, curses_start = [], []
    root, home = demo_board("start", 12)
    hwm_curses = 0
    for _ in range(START_RUNS):
        torv = Pty([TORV], home, torv_env(root))
        torv_start.append(torv.wait_frame(b"Quit", quiet=0.05) - torv.started)
        torv.finish()
        minimal = Pty([curses_program], WORK)
        curses_start.append(minimal.wait_frame(b"END OF THE ONE SCREEN", quiet=0.05) -
                            minimal.started)
        hwm_curses = max(hwm_curses, vm_hwm_kib(minimal.pid))
        minimal.finish(b"x")
    t, c = statistics.median(torv_start), statistics.median(curses_start)
    row("Start to first full frame, median of %d" % len(torv_start), ms(t),
        "minimal ncurses screen %s" % ms(c), "%.2fx" % (t / c), "< 10 ms")
    return hwm_curses


def memory_figures(torv_idle_hwm, curses_hwm):
    root, home = demo_board("memory", 256)
    torv = Pty([TORV], home, torv_env(root))
    torv.wait_frame(b"Quit", quiet=0.05)
    for key in (b"n", b"+", b"+", b"-", b"n"):
        torv.send(key)
        torv.drain(0.05)
    hwm = max(vm_hwm_kib(torv.pid), torv_idle_hwm)
    torv.finish()
    pid = os.fork()
    if pid == 0:
        null = os.open("/dev/null", os.O_RDWR)
        os.dup2(null, 1)
        os.execve("/usr/bin/tput", ["tput", "-T", "xterm-256color", "clear"], os.environ)
    _, _, usage = os.wait4(pid, 0)
    row("Peak resident memory of the editor (VmHWM)", "%.2f MiB" % (hwm / 1024),
        "minimal ncurses %.2f MiB, tput %.2f MiB" % (curses_hwm / 1024, usage.ru_maxrss / 1024),
        "%.2fx ncurses" % (hwm / curses_hwm) if curses_hwm else "-", "<= 8 MiB")


def main():
    print("torv benchmarks on %d CPUs (%s), build %s" % (os.cpu_count(), cpu_model(), BUILD))
    curses_program = compile_c(WORK, "minimal_curses", MINIMAL_CURSES, ["-lncursesw"])
    pwrite = compile_c(WORK, "minimal_pwrite", MINIMAL_PWRITE)
    renames = compile_c(WORK, "minimal_renames", MINIMAL_RENAMES)
    try:
        hwm = idle_figures()
        latency_figures()
        command_line_figures(pwrite)
        insert_delete_figures(renames)
        curses_hwm = start_figures(curses_program)
        memory_figures(hwm, curses_hwm)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
    print()
    print("| What | Measured | Compared with | Ratio | Target |")
    print("|---|---|---|---|---|")
    for r in ROWS:
        print("| " + " | ".join(r) + " |")


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown CPU"


if __name__ == "__main__":
    main()
