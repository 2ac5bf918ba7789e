# The build's module and command: PYTHONPATH names the module's folder, VELTO_BUILD_DIR the build.
import os
import pathlib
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
