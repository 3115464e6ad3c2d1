# SPDX-License-Identifier: GPL-3.0-or-later
# Side-by-side timing for the benchmark scripts: every command once to warm
# up, then all of them in turn within each round, so a change in machine
# load hits each alike. CPU time is that of the child processes. A command
# is an argument list, or a function that runs its own child processes.
import resource, subprocess, time


def timed(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    if callable(command):
        command()
    else:
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def interleaved(commands, runs):
    """Wall and CPU seconds per command name, one value per round."""
    for command in commands.values():
        timed(command)
    wall = {name: [] for name in commands}
    cpu = {name: [] for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            w, c = timed(command)
            wall[name].append(w)
            cpu[name].append(c)
    return wall, cpu
