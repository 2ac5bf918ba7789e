"""What the benchmark scripts share: messages on standard error and fresh working folders."""
import os
import shutil
import sys


def log(text):
    print(text, file=sys.stderr, flush=True)


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path
