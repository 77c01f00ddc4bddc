#!/usr/bin/env python3
"""cputime.py ROUNDS < COMMANDS: time commands, interleaved, by the clock and
by the processor.

Each line of COMMANDS is a name, a tab and a command (split as the shell
splits words, run without a shell, its output thrown away). Every command
runs once per round, in the order given, so that a burst of load on the
machine spreads over all of them. Prints one line per name: the medians of
its wall time and of its processor time (user + system, its children's
included) in microseconds, then the user and system medians alone:

    NAME WALL_US CPU_US USER_US SYSTEM_US

Processor time does not count the time a command waits for the disk or for
another process, so it moves far less than wall time on a busy machine.
"""
import os
import shlex
import sys
import time


def run(argv):
    """Wall, user and system microseconds of one run of argv."""
    start = time.perf_counter_ns()
    pid = os.fork()
    if pid == 0:
        try:
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, 1)
            os.dup2(null, 2)
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = (time.perf_counter_ns() - start) // 1000
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("cputime.py: %s failed" % " ".join(argv))
    return wall, round(usage.ru_utime * 1e6), round(usage.ru_stime * 1e6)


def median(values):
    values = sorted(values)
    return values[(len(values) - 1) // 2]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rounds = int(sys.argv[1])
    commands = []
    for line in sys.stdin:
        if line.strip():
            name, command = line.rstrip("\n").split("\t", 1)
            commands.append((name, shlex.split(command)))
    times = {name: [] for name, _ in commands}
    for _ in range(rounds):
        for name, argv in commands:
            times[name].append(run(argv))
    for name, _ in commands:
        runs = times[name]
        print(name, median(w for w, _, _ in runs), median(u + s for _, u, s in runs),
              median(u for _, u, _ in runs), median(s for _, _, s in runs))


if __name__ == "__main__":
    main()
