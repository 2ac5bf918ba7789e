# The build's module and command: PYTHONPATH names the module's folder, VELTO_BUILD_DIR the build.
import importlib
import os
import pathlib
import shutil
import subprocess

import pytest


@pytest.fixture(scope="session")
def command():
    """Runs velto-export from the build with ARGS in CWD; returns (status, stdout, stderr)."""
    exe = pathlib.Path(os.environ.get("VELTO_BUILD_DIR", "build")).resolve() / "velto-export"

    def run(*args, cwd):
        p = subprocess.run([str(exe), "-q", *args], cwd=cwd, capture_output=True, text=True)
        return p.returncode, p.stdout, p.stderr

    return run


@pytest.fixture(autouse=True)
def in_tmp(tmp_path, monkeypatch):
    """Each test in a folder of its own, which is also where files without a path go."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


def require_readers(*readers):
    """The rule of every interop test for a reader that is missing: the test fails where
    VELTO_REQUIRE_READERS=1 is set and is skipped otherwise, naming the readers missing. A reader is
    a program on PATH, or "python3:MODULE" for a module of this interpreter."""
    missing = []
    for reader in readers:
        if reader.startswith("python3:"):
            try:
                importlib.import_module(reader[len("python3:"):])
            except ImportError:
                missing.append(reader)
        elif shutil.which(reader) is None:
            missing.append(reader)
    if missing:
        message = "reader not installed: " + ", ".join(missing)
        if os.environ.get("VELTO_REQUIRE_READERS") == "1":
            pytest.fail(message + " (VELTO_REQUIRE_READERS=1 asks for every reader)")
        pytest.skip(message)
