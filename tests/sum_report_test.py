#!/usr/bin/env python3
"""Runs sum_report on a table of cases, on a sweep of limits and on random inputs, and compares
every byte of its standard output, its exit status and its standard error with what is expected.

The expected reports come from closed forms computed here with Python's exact integers, never from
the program's own loop, and the limit read from random input from a model of the reading rule.

    sum_report_test.py SUITE [--seed N] -- [EMULATOR ...] PROGRAM

The suite strace holds the faults that only strace can make; without it that suite alone is
skipped. The suite no-stdout starts a Windows program with no standard output handle, through
--launcher.
"""

import argparse
import concurrent.futures
import errno
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

from oracle import report as oracle

INT32_MAX = 2**31 - 1
INT32_MIN = -(2**31)


@dataclass
class Case:
    name: str
    data: bytes  # standard input
    out: bytes | None  # exact standard output; None where no output can be read
    status: int = 0  # exit status; negative for death by that signal
    error: tuple[str, int] | None = None  # (read or write, errno) of the one diagnostic line
    # data, directory, closed, open-pipe, shared-file, nonblocking-empty, proc-file (PROC_FILE,
    # whose data is what it held when the driver started); observed-file: a shared
    # file that the driver reads on from as soon as the report has come, before the program ends;
    # with strace: seek-fails, a file whose seek back fails
    stdin: str = "data"
    # pipe, full, closed, broken, broken-ignored, nonblocking-full; with strace: close-fails,
    # terminal-write-fails, terminal-slow-close; on Windows, started by the launcher with no handle:
    # no-handle-invalid, no-handle-null
    stdout: str = "pipe"
    args: list[str] = field(default_factory=list)
    left: bytes = b""  # what a later reader of the shared-file standard input then reads
    # The reason in the diagnostic under Wine; None where only its prefix can be checked there.
    windows_reason: str | None = None
    unix_only: bool = False  # the fault can be made only for a Unix program
    windows_only: bool = False  # the fault is made only for a Windows program

    @property
    def by_strace(self):
        """Whether strace makes the case's fault."""
        return self.stdout.startswith(("close-fails", "terminal-")) or self.stdin == "seek-fails"


# A file of Linux's /proc: its size is 0 whatever it holds. Under Wine, msvcrt counts a stream's
# place in such a file from before the file's start, so the program's seek back fails there.
PROC_FILE = "/proc/sys/kernel/pid_max"
try:
    with open(PROC_FILE, "rb") as f:
        PROC_DATA = f.read()
except OSError:
    PROC_DATA = b""


CASES = [
    # The edge cases given with the program's definition, written out by hand.
    Case("limit 1", b"1\n", b"0 0 0\n"),
    Case("limit 0", b"0\n", b"0 0 0\n"),
    Case("limit -1", b"-1\n", b"0 0 0\n"),
    Case("limit -7", b"-7\n", b"0 0 0\n"),
    Case("most negative limit", b"-2147483648\n", b"0 0 0\n"),
    Case("limit 2", b"2\n", b"1 0 0\n1"),
    Case("limit 3", b"3\n", b"1 2 0\n2"),
    Case("limit 6", b"6\n", b"9 6 5\n9"),
    Case("limit 10", b"10\n", b"25 20 5\n25"),
    Case("limit 11 visits 10, not 11", b"11\n", b"25 30 15\n30"),
    Case("limit 16 visits 15, not a five-not-three", b"16\n", b"64 56 15\n64"),
    Case("limit 21", b"21\n", b"100 110 35\n110"),
    # White space, signs and what follows the number.
    Case("no line end", b"10", oracle(10)),
    Case("every C white space first", b" \t\n\v\f\r 10\n", oracle(10)),
    Case("CR LF line ends", b"\r\n10\r\n", oracle(10)),
    Case("plus sign", b"+10\n", oracle(10)),
    Case("minus zero", b"-0\n", oracle(0)),
    Case("leading zeros", b"0010\n", oracle(10)),
    Case("a second number is ignored", b"10 20\n", oracle(10)),
    Case("a second line is ignored", b"10\n999999\n", oracle(10)),
    Case("letters after the number", b"10abc", oracle(10)),
    Case("a decimal point ends the number", b"10.9\n", oracle(10)),
    Case("an exponent is not read", b"1e3\n", oracle(1)),
    Case("hexadecimal is not read", b"0x10\n", oracle(0)),
    Case("NUL after the number", b"10\x00\n", oracle(10)),
    Case("a sign then a space is no number", b"- 5\n", oracle(0)),
    Case("white space after a sign is no number", b"+\t5\n", oracle(0)),
    # No integer at all: limit 0.
    Case("empty input", b"", b"0 0 0\n"),
    Case("only white space", b" \n\t\r\n", b"0 0 0\n"),
    Case("letters", b"abc\n", b"0 0 0\n"),
    Case("letters before a number", b"x10\n", b"0 0 0\n"),
    Case("lone minus", b"-", b"0 0 0\n"),
    Case("lone plus", b"+\n", b"0 0 0\n"),
    Case("two signs", b"+-5\n", b"0 0 0\n"),
    Case("double minus", b"--5\n", b"0 0 0\n"),
    Case("NUL first", b"\x0010\n", b"0 0 0\n"),
    Case("non-breaking space is not white space", b"\xa010\n", b"0 0 0\n"),
    Case("high byte", b"\xff\n", b"0 0 0\n"),
    # Beyond 32 bits the number saturates.
    Case("largest limit", b"2147483647\n", oracle(INT32_MAX)),
    Case("one past the largest", b"2147483648\n", oracle(INT32_MAX)),
    Case("twenty digits", b"99999999999999999999\n", oracle(INT32_MAX)),
    Case("a thousand nines saturate", b"9" * 1000, oracle(INT32_MAX)),
    Case("many leading zeros do not overflow", b"0" * 5000 + b"21\n", oracle(21)),
    Case("one below the most negative", b"-2147483649\n", b"0 0 0\n"),
    Case("far below the most negative", b"-" + b"9" * 40 + b"\n", b"0 0 0\n"),
    # Where odd_sum leaves the 32-bit range, 46341 squared being the first sum past 2^31 - 1.
    Case("last limit whose sums fit 32 bits", b"92681\n", b"2147395600 2147441940 572700615\n2147441940"),
    Case("first limit past 32 bits", b"92682\n", b"2147488281 2147441940 572700615\n2147488281"),
    Case("limit 92683", b"92683\n", oracle(92683)),
    # Arguments are accepted and ignored, even ones that look like options.
    Case("arguments are ignored", b"10\n", oracle(10), args=["--help", "-x", "3"]),
    # Standard input that stays open once the number has ended.
    Case("answer without waiting for the end of input", b"10\n", oracle(10), stdin="open-pipe"),
    Case("a lone CR ends the number at once", b"10\r", oracle(10), stdin="open-pipe"),
    # A file shared with a later reader, as in { sum_report; cat; } < file: scanf("%d") pushes back
    # the character that ends the number and a sign it has taken stays taken; the rest is cat's.
    Case("a second number is left to the next reader", b"10 20\n", oracle(10), stdin="shared-file",
         left=b" 20\n"),
    Case("no integer leaves the letter to the next reader", b"abc\n", b"0 0 0\n", stdin="shared-file",
         left=b"abc\n"),
    Case("a sign is taken and the next sign left to the next reader", b"+-5\n", b"0 0 0\n", stdin="shared-file", left=b"-5\n"),
    Case("the rest is left after more than a buffer of white space", b" " * 10000 + b"7 8\n", oracle(7),
         stdin="shared-file", left=b" 8\n"),
    # Failed streams.
    # Under Wine a Windows error has Wine's words, and a reader gone away is error 233 there; Windows
    # itself may give 232, "The pipe is being closed", or 109, "The pipe has been ended".
    Case("standard output on a full device", b"10\n", None, 1, ("write", errno.ENOSPC), stdout="full",
         windows_reason="Disk full"),
    Case("standard output closed", b"10\n", None, 1, ("write", errno.EBADF), stdout="closed"),
    # Only the next reader writes to the pipe.
    Case("a failed write still leaves the rest to the next reader", b"10 20\n", b"", 1,
         ("write", errno.EBADF), stdin="shared-file", stdout="closed", left=b" 20\n", unix_only=True),
    Case("reader gone: killed by SIGPIPE", b"10\n", None, -signal.SIGPIPE, stdout="broken",
         windows_reason="Pipe not connected"),
    Case("reader gone, SIGPIPE ignored", b"10\n", None, 1, ("write", errno.EPIPE), stdout="broken-ignored",
         windows_reason="Pipe not connected"),
    Case("standard input a directory", b"", b"", 1, ("read", errno.EISDIR), stdin="directory",
         windows_reason="Invalid function"),
    Case("standard input closed", b"", b"", 1, ("read", errno.EBADF), stdin="closed"),
    # A seek back that fails, without strace (ERROR_NEGATIVE_SEEK): a read error, and no report.
    Case("the seek back of a file of /proc fails on Windows", PROC_DATA, b"", 1, ("read", errno.EINVAL),
         stdin="proc-file", windows_reason="Negative seek", windows_only=True),
    # A non-blocking stream that would block is an error, as it is for cat. Wine waits on such a
    # descriptor as on a Windows handle, so these are for Unix only.
    Case("standard input a non-blocking empty pipe", b"", b"", 1, ("read", errno.EAGAIN),
         stdin="nonblocking-empty", unix_only=True),
    Case("standard output a non-blocking full pipe", b"10\n", None, 1, ("write", errno.EAGAIN),
         stdout="nonblocking-full", unix_only=True),
]


# Faults that strace makes: a failed close, and a first write that fails on a terminal, which is
# line-buffered and so is written before the maximum is formed; nothing may follow the failed line.
STRACE_CASES = [
    Case("the close of standard output fails", b"10\n", oracle(10), 1, ("write", errno.EIO),
         stdout="close-fails", unix_only=True),
    Case("the first write to a terminal fails", b"10\n", b"", 1, ("write", errno.EIO),
         stdout="terminal-write-fails", unix_only=True),
    # The close of standard output held back: the report has come and the program has not ended,
    # so the offset must have been put back already, not by exit. The terminal makes LF CR LF.
    Case("the rest is left before the program ends", b"10 20\n", b"25 20 5\r\n25", stdin="observed-file",
         stdout="terminal-slow-close", left=b" 20\n", unix_only=True),
    # The offset is put back before the report is written: once that fails, nothing is written.
    # strace makes the seek fail with the case's errno. glibc's fflush takes ESPIPE for a stream
    # that cannot seek and says nothing, but a regular file always can.
    Case("the seek back of a shared file fails", b"10 20\n", b"", 1, ("read", errno.EIO),
         stdin="seek-fails", unix_only=True),
    Case("the seek back of a shared file fails as if it were a pipe", b"10 20\n", b"", 1,
         ("read", errno.ESPIPE), stdin="seek-fails", unix_only=True),
]


# Windows programs started by the launcher with stdin a pipe and no standard output handle. The
# error is of the handle itself: none from an earlier call may stand in for it.
NO_STDOUT_CASES = [
    Case("no standard output handle: INVALID_HANDLE_VALUE", b"10\n", b"", 1, ("write", errno.EBADF),
         stdout="no-handle-invalid", windows_reason="Bad file descriptor"),
    Case("no standard output handle: NULL", b"10\n", b"", 1, ("write", errno.EBADF),
         stdout="no-handle-null", windows_reason="Bad file descriptor"),
]


def refuse_shared_names(cases):
    """A failure is reported by its case's name, and memcheck picks cases by name: each must be one."""
    names = [c.name for c in cases]
    twice = {name for name in names if names.count(name) > 1}
    if twice:
        raise ValueError("case names used more than once: %s" % ", ".join(sorted(twice)))


refuse_shared_names(CASES + STRACE_CASES + NO_STDOUT_CASES)


def shown(data, most=200):
    if len(data) <= most:
        return repr(data)
    return "%r ... (%d bytes in all)" % (data[:most], len(data))


# From its fork to its exec a child holds a copy of every descriptor its parent has, another
# thread's too: a pipe's read end closed here can still be open there, and the write succeed.
# So children start one at a time, and a pipe without a reader is made while none is starting.
SPAWN = threading.Lock()


def spawn(command, **kwargs):
    """Popen returns once the child has run exec, and so has closed the copies it held."""
    with SPAWN:
        return subprocess.Popen(command, **kwargs)


class Runner:
    def __init__(self, command, windows, launcher=None):
        self.command = command
        self.windows = windows
        self.launcher = launcher

    def expected(self, case):
        """(standard output, exit status, error) that the case expects on this platform."""
        if not self.windows:
            return case.out + case.left if case.out is not None else None, case.status, case.error
        # Text-mode output ends the line in CR LF, and with no SIGPIPE a write to a pipe
        # without a reader is an ordinary write error.
        out = case.out.replace(b"\n", b"\r\n") + case.left if case.out is not None else None
        if case.stdout == "broken":
            return out, 1, ("write", errno.EPIPE)
        return out, case.status, case.error

    def unavailable(self, case):
        """Why the case cannot be run here, or None."""
        if case.by_strace and shutil.which("strace") is None:
            return "strace is not installed"
        return None

    def run(self, case):
        """Runs one case; returns (stdout, status, stderr)."""
        command = self.command + case.args
        if case.stdout.startswith("no-handle-"):
            # Under Wine, CreateProcess takes the program by its Windows path: / is drive Z:.
            *emulator, program = self.command
            program = "Z:" + os.path.abspath(program).replace("/", "\\")
            command = [*emulator, self.launcher, case.stdout.removeprefix("no-handle-"), program]
        # Redirections the driver cannot set up itself are made by a shell, for the program alone.
        redirect = {"closed": " >&-"}.get(case.stdout, "") + {"closed": " <&-"}.get(case.stdin, "")
        trap = "trap '' PIPE; " if case.stdout == "broken-ignored" else ""
        script = None
        if case.stdin == "shared-file":
            script = '"$@"%s; status=$?; cat; exit $status' % redirect
        elif redirect or trap:
            script = '%sexec "$@"%s' % (trap, redirect)
        if script:
            command = ["sh", "-c", script, "sh", *command]

        stdin, keep = subprocess.PIPE, None
        if case.stdin == "directory":
            stdin = os.open(os.path.dirname(os.path.abspath(__file__)), os.O_RDONLY)
        elif case.stdin == "closed":
            stdin = subprocess.DEVNULL
        elif case.stdin == "proc-file":
            stdin = os.open(PROC_FILE, os.O_RDONLY)
        elif case.stdin == "nonblocking-empty":
            # The write end stays open, so that a read would wait rather than find the end.
            stdin, keep = os.pipe()
            os.set_blocking(stdin, False)
        elif case.stdin in ("shared-file", "observed-file"):
            with tempfile.TemporaryFile() as f:
                f.write(case.data)
                stdin = os.dup(f.fileno())
            os.lseek(stdin, 0, os.SEEK_SET)
        stdout, out_file, in_file, env, terminal = subprocess.PIPE, None, None, None, None
        if case.stdout == "full":
            stdout = os.open("/dev/full", os.O_WRONLY)
        elif case.stdout.startswith("broken"):
            with SPAWN:
                read_end, stdout = os.pipe()
                os.close(read_end)
        elif case.stdout == "nonblocking-full":
            keep, stdout = os.pipe()
            os.set_blocking(stdout, False)
            for size in (1 << 16, 1):
                try:
                    while True:
                        os.write(stdout, b"x" * size)
                except BlockingIOError:
                    pass
        if case.by_strace:
            if case.stdin == "seek-fails":
                # strace fails the first seek of this file with the case's errno,
                stdin, in_file = tempfile.mkstemp()
                os.write(stdin, case.data)
                os.lseek(stdin, 0, os.SEEK_SET)
                path = os.path.realpath(in_file)
                call = "lseek:error=%s:when=1" % errno.errorcode[case.error[1]]
            elif case.stdout == "close-fails":
                # strace fails the close of this file, and of no other, with EIO,
                stdout, out_file = tempfile.mkstemp()
                path, call = os.path.realpath(out_file), "close:error=EIO"
            else:
                # the first write to this terminal, or holds its close back for 2 s.
                terminal, stdout = os.openpty()
                path = os.ttyname(stdout)
                call = {"terminal-write-fails": "write:error=EIO:when=1",
                        "terminal-slow-close": "close:delay_enter=2000000"}[case.stdout]
            command = ["strace", "-f", "-qq", "-o", "/dev/null", "-P", path, "-e",
                       "trace=" + call.partition(":")[0], "-e", "inject=" + call, *command]
            # LeakSanitizer looks for leaks by attaching with ptrace, which strace holds already.
            options = [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]
            env = dict(os.environ, ASAN_OPTIONS=":".join(o for o in options if o))
        try:
            if case.stdin == "open-pipe":
                return self.run_open(command, case.data)
            if case.stdin == "observed-file":
                return self.run_observed(command, stdin, terminal, stdout, len(case.out), env)
            p = spawn(command, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE, env=env)
            try:
                out, err = p.communicate(case.data if stdin is subprocess.PIPE else None, timeout=300)
            except subprocess.TimeoutExpired:
                p.kill()
                out, err = p.communicate()
                return out or b"", "no end after 300 s", err or b""
            if out_file is not None:
                out = os.pread(stdout, 1 << 20, 0)
            elif terminal is not None:
                out = self.read_terminal(terminal, stdout)
                stdout = None
            return out, p.returncode, err
        finally:
            if case.stdin == "observed-file":
                stdout = None  # closed by run_observed
            for fd in (stdin, stdout, keep, terminal):
                if isinstance(fd, int) and fd >= 0:
                    os.close(fd)
            for name in (out_file, in_file):
                if name is not None:
                    os.unlink(name)

    @staticmethod
    def read_terminal(master, slave):
        """What reached the terminal; its line discipline makes a line feed CR LF."""
        os.close(slave)
        out = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # EIO once the terminal has no other side
                break
            if not chunk:
                break
            out += chunk
        return out

    @staticmethod
    def run_observed(command, shared, master, slave, size, env):
        """Reads the report from the terminal, then the rest of the shared file while the program
        is still closing its standard output; returns the two together."""
        p = spawn(command, stdin=shared, stdout=slave, stderr=subprocess.PIPE, env=env)
        os.close(slave)
        out, deadline = b"", time.monotonic() + 60
        while len(out) < size and time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 1)
            if ready:
                try:
                    out += os.read(master, 4096)
                except OSError:  # the program has ended and closed the terminal
                    break
        still_running = p.poll() is None
        out += os.read(shared, 1 << 16)
        err = p.stderr.read()
        p.stderr.close()
        status = p.wait(timeout=60)
        if not still_running:
            status = "ended before its standard output was closed, so the test proves nothing"
        return out, status, err

    def run_open(self, command, data):
        """Writes data and keeps the pipe open: the report must come without end of input."""
        p = spawn(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            p.stdin.write(data)
            p.stdin.flush()
        except BrokenPipeError:
            pass  # it may end without reading all of it
        try:
            status = p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            status = "still waiting for input after 60 s"
        try:
            p.stdin.close()
        except BrokenPipeError:
            pass
        out, err = p.stdout.read(), p.stderr.read()
        p.stdout.close()
        p.stderr.close()
        return out, status, err

    def check(self, case):
        """Returns a description of every difference, or an empty list."""
        why = self.unavailable(case)
        if why:
            return ["SKIP %s: %s" % (case.name, why)]
        out, status, err = self.run(case)
        problems = []
        want, want_status, want_error = self.expected(case)
        if want is not None and out != want:
            problems.append("standard output: expected %r, got %r" % (want, out))
        if status != want_status:
            problems.append("exit status: expected %r, got %r" % (want_status, status))
        if want_error is None:
            if err != b"":
                problems.append("standard error: expected nothing, got %r" % err)
        else:
            what, code = want_error
            prefix = b"sum_report: %s error: " % what.encode()
            if not self.windows:
                line = prefix + os.strerror(code).encode() + b"\n"
            elif case.windows_reason is not None:
                line = prefix + case.windows_reason.encode() + b"\r\n"
            else:
                # Wine starts with the descriptor closed, and its own start-up takes the number
                # (Wine 8: the current directory for 0, its server's socket for 1): the error the
                # program then meets is of that, not of a closed handle, and changes with Wine.
                line = None
                if not (err.startswith(prefix) and err.count(b"\n") == 1 and err.endswith(b"\r\n")):
                    problems.append("standard error: expected one line starting %r, got %r" % (prefix, err))
            if line is not None and err != line:
                problems.append("standard error: expected %r, got %r" % (line, err))
        if problems:
            return ["FAIL %s\n  input: %s\n  %s" % (case.name, shown(case.data), "\n  ".join(problems))]
        return []


# The exit status of a run in which nothing failed but some case could not be run; CTest is told.
SKIPPED = 77


# A long suite says how far it has got at least this often, in seconds.
PROGRESS = 10


def check_all(runner, cases, jobs):
    left_out = [c for c in cases if (c.unix_only if runner.windows else c.windows_only)]
    cases = [c for c in cases if c not in left_out]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = [pool.submit(runner.check, c) for c in cases]
        pending, start = futures, time.monotonic()
        while pending:
            _, pending = concurrent.futures.wait(pending, timeout=PROGRESS)
            if pending:
                print("%d of %d cases done after %.0f s" % (len(cases) - len(pending), len(cases),
                                                            time.monotonic() - start), flush=True)
        reports = [r for f in futures for r in f.result()]
    failures = [r for r in reports if r.startswith("FAIL ")]
    skips = [r for r in reports if r.startswith("SKIP ")]
    for r in reports:
        print(r)
    for c in left_out:
        print("not for %s: %s" % ("Windows" if runner.windows else "Unix", c.name))
    print("%d passed, %d failed, %d skipped" % (len(cases) - len(reports), len(failures), len(skips)))
    return 1 if failures else SKIPPED if skips else 0


def cases_largest_once():
    """The cases, of which only one reports the largest limit: "largest limit" itself."""
    largest = oracle(INT32_MAX)
    return [c for c in CASES if c.out != largest or c.name == "largest limit"]


def sweep_cases(seed, largest):
    """The sweep's limits; those above largest, if given, are left out."""
    limits = list(range(-3, 301))
    limits += [92680, 92681, 92682, 92683, 92684, 131071, 131072, 10**6, 10**7, 10**8]
    limits += [INT32_MIN, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX]
    rng = random.Random(seed)
    # Log-uniform up to ten million: every scale is tried and the run stays short.
    limits += [int(10 ** rng.uniform(0, 7)) for _ in range(300)]
    if largest is not None:
        limits = [n for n in limits if n <= largest]
    return [Case("limit %d" % n, b"%d\n" % n, oracle(n)) for n in limits]


READ_RULE = re.compile(rb"[ \t\n\v\f\r]*([+-]?[0-9]+)")


def model_limit(data):
    """The limit that input is read as: optional C white space, a sign, digits; else 0. Any
    number of digits: past ten significant ones the number saturates, and Python refuses int()
    of more than 4300."""
    m = READ_RULE.match(data)
    if not m:
        return 0
    number = m.group(1)
    negative = number.startswith(b"-")
    digits = number.lstrip(b"+-").lstrip(b"0")
    if len(digits) > 10:
        return INT32_MIN if negative else INT32_MAX
    value = int(digits or b"0")
    return max(-value, INT32_MIN) if negative else min(value, INT32_MAX)


WHITE = b" \t\n\v\f\r"
JUNK = [b"a", b"Z", b"x", b"e", b".", b",", b"\x00", b"\x1a", b"\x1b", b"\x7f", b"\x80", b"\xa0", b"\xc2\xa0",
        b"\xff", b"+", b"-", b"_", b"0x", b"\xef\xbb\xbf"]


def random_input(rng):
    """One input from a grammar: white space, junk, signs, digits, junk after."""
    parts = []
    if rng.random() < 0.003:
        parts.append(bytes(rng.choices(WHITE, k=4096)) * rng.randint(512, 1024))
    else:
        parts.append(bytes(rng.choices(WHITE, k=rng.choice([0, 0, 1, 2, 5, 40]))))
    if rng.random() < 0.1:
        parts.append(rng.choice(JUNK))
    if rng.random() < 0.1:
        parts.append(rng.choice([b"+-", b"--", b"++", b"-+", b"- ", b"+\t", b"-\n"]))
    else:
        parts.append(rng.choice([b"", b"", b"+", b"-", b"-"]))
    kind = rng.random()
    if kind < 0.45:
        digits = b"%d" % rng.randint(0, 3_000_000)
    elif kind < 0.65:
        bound = rng.choice([2**31, 2**31 - 1, 2**31 + 1, 2**32, 2**63, 2**64])
        digits = b"%d" % (bound + rng.randint(-3, 3))
    elif kind < 0.75:
        digits = bytes(rng.choices(b"0123456789", k=rng.randint(10, 2000)))
    elif kind < 0.85:
        digits = b"0" * rng.randint(1, 3000) + b"%d" % rng.randint(0, 99999)
    elif kind < 0.92:
        digits = bytes(rng.choices(b"0123456789", k=rng.randint(1, 7)))
    else:
        digits = b""
    parts.append(digits)
    for _ in range(rng.choice([0, 1, 1, 2, 4])):
        parts.append(rng.choice(JUNK + [bytes([rng.choice(WHITE)]), b"%d" % rng.randint(0, 999)]))
    return b"".join(parts)


# Above this a run takes long (a quarter of a second at the largest limit, natively); the grammar
# draws such limits often, mostly the saturated largest one, whose path the cases test already.
COSTLY = 5_000_000


def fuzz_cases(seed, count, largest, costly):
    """count random inputs; of those read as limits above largest, the first costly are kept and
    the others drawn again."""
    rng = random.Random(seed)
    cases, kept, left = [], 0, 0
    while len(cases) < count:
        data = random_input(rng)
        limit = model_limit(data)
        if limit > largest:
            if kept == costly:
                left += 1
                continue
            kept += 1
        cases.append(Case("random input %d (limit %d)" % (len(cases), limit), data, oracle(limit)))
    print("%d inputs read as limits above %d kept, %d drawn again" % (kept, largest, left))
    return cases


# A handful that passes through every path of the program once; each must name a case.
MEMCHECK = ["limit 10", "empty input", "letters", "first limit past 32 bits", "a thousand nines saturate",
            "many leading zeros do not overflow", "far below the most negative", "standard output on a full device",
            "standard input a directory", "a second number is left to the next reader"]


def main():
    parser = argparse.ArgumentParser(usage="%(prog)s SUITE [options] -- [EMULATOR ...] PROGRAM",
                                     description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("suite", choices=["cases", "strace", "sweep", "fuzz", "memcheck", "no-stdout"])
    parser.add_argument("--windows", action="store_true",
                        help="the program is a Windows one: CR LF line ends, no SIGPIPE")
    parser.add_argument("--launcher", help="no-stdout: the program that starts PROGRAM with no "
                        "standard output handle (tests/no_stdout_launcher.cpp)")
    parser.add_argument("--seed", type=int, default=20261220)
    parser.add_argument("--count", type=int, default=3000, help="random inputs for fuzz")
    # Each case is a process of its own, and the driver's threads only wait for them: one a
    # processor keeps them busy whether CTest runs other tests beside this one or not.
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)),
                        help="cases run at once; by default one a processor")
    parser.add_argument("--largest", type=int,
                        help="sweep: leave out limits above this; fuzz: see --costly")
    parser.add_argument("--costly", type=int, default=10,
                        help="fuzz: how many inputs read as limits above --largest (by default "
                             "%d) are kept; the others are drawn again" % COSTLY)
    parser.add_argument("--largest-once", action="store_true",
                        help="cases: run the largest limit once, without the other inputs that "
                             "saturate to it (for emulators)")
    argv = sys.argv[1:]
    # The program's own words may look like options: only those before -- are the driver's.
    split = argv.index("--") if "--" in argv else len(argv)
    args = parser.parse_args(argv[:split])
    # An empty emulator comes through as an empty word.
    command = [word for word in argv[split + 1:] if word]
    if not command:
        parser.error("no program given after --")
    if shutil.which(command[0]) is None:
        print("%s: cannot run %s: no such program, or not executable" % (parser.prog, command[0]),
              file=sys.stderr)
        return 2

    runner = Runner(command, args.windows, args.launcher)
    if args.suite == "cases":
        return check_all(runner, cases_largest_once() if args.largest_once else CASES, args.jobs)
    if args.suite == "strace":
        return check_all(runner, STRACE_CASES, args.jobs)
    if args.suite == "no-stdout":
        if not (args.windows and args.launcher):
            parser.error("no-stdout is for a Windows program, with --windows and --launcher")
        return check_all(runner, NO_STDOUT_CASES, args.jobs)
    if args.suite == "memcheck":
        unknown = set(MEMCHECK) - {c.name for c in CASES}
        if unknown:
            print("FAIL memcheck: no case named %s" % ", ".join(sorted(unknown)))
            return 1
        return check_all(runner, [c for c in CASES if c.name in MEMCHECK], args.jobs)
    print("seed %d (set with --seed)" % args.seed)
    if args.suite == "sweep":
        return check_all(runner, sweep_cases(args.seed, args.largest), args.jobs)
    largest = COSTLY if args.largest is None else args.largest
    return check_all(runner, fuzz_cases(args.seed, args.count, largest, args.costly), args.jobs)


if __name__ == "__main__":
    sys.exit(main())
