"""What the benchmark scripts share: messages on standard error, fresh working folders and one
timed run of a command."""
import os
import shutil
import subprocess
import sys
import time


def log(text):
    print(text, file=sys.stderr, flush=True)


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def run_once(args, cwd):
    """The wall time and the peak resident memory (MB) of one run of a command."""
    start = time.perf_counter()
    child = subprocess.Popen(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{' '.join(args)} failed with status {status}")
    return elapsed, usage.ru_maxrss / 1024
