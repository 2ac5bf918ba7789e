# The package as pip builds it: "pip install --no-build-isolation ." from a clean copy of the source
# into a fresh virtual environment, as the README says, then a wheel of the same build installed into
# another environment after the source and its build are gone. Each imports veltofilters from a
# folder of its own and exports; the RTF's bytes are fixed, and must be those of the build's command.
import os
import pathlib
import shutil
import subprocess
import sys
import zipfile

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("VELTO_BUILD_DIR", SOURCE / "build")).resolve()
RECORDING = '{"pages": [{"runs": [{"x": 200, "y": 300, "text": "Sales 2026"}]}]}'
EXPORT = f"""
import sys, json, veltofilters
print(veltofilters.__file__)
print(veltofilters.export(json.loads({RECORDING!r}), "rtf"))
"""


def run(*args, cwd, **kwargs):
    # Nothing of the build's own: the module comes from the environment or not at all.
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH", "VIRTUAL_ENV")}
    done = subprocess.run([str(a) for a in args], cwd=cwd, env=env, capture_output=True, text=True, **kwargs)
    assert done.returncode == 0, f"{args}:\n{done.stdout}\n{done.stderr}"
    return done.stdout


def clean_copy(into):
    """The source as a clone holds it: the files git knows, none of the build folders."""
    listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            capture_output=True)
    if listed.returncode != 0:
        shutil.copytree(SOURCE, into, ignore=shutil.ignore_patterns("build*", ".git", "velto-demo"))
        return
    for name in listed.stdout.decode().split("\0"):
        if name and (SOURCE / name).is_file():
            (into / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(SOURCE / name, into / name)


def venv(path):
    run(sys.executable, "-m", "venv", "--system-site-packages", path, cwd=path.parent)
    return path / "bin" / "python"


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    """A venv with the package pip installed from the source, and the wheel of the same build; the
    source copy is gone by then."""
    work = tmp_path_factory.mktemp("pip")
    source = work / "velto-filters"
    source.mkdir()
    clean_copy(source)
    python = venv(work / "venv")
    run(python, "-m", "pip", "install", "--no-build-isolation", ".", cwd=source)
    # The wheel of the same CMake build: only the package is made again.
    run(python, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "-w", work / "dist", ".", cwd=source)
    shutil.rmtree(source)
    (wheel,) = (work / "dist").glob("veltofilters-*.whl")
    return work, python, wheel


def commands_rtf(tmp):
    (tmp / "r.json").write_text(RECORDING)
    subprocess.run([BUILD / "velto-export", "-q", "-f", "rtf", "r.json"], cwd=tmp, check=True)
    return (tmp / "r.rtf").read_bytes()


def check_export(python, work, tmp_path):
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    module, files = run(python, "-c", EXPORT, cwd=elsewhere).splitlines()
    assert pathlib.Path(module).is_relative_to(work) and "site-packages" in module, module
    assert files == "['report.rtf']"
    assert (elsewhere / "report.rtf").read_bytes() == commands_rtf(tmp_path)
    return pathlib.Path(module).parent


def test_pip_install_from_the_source(built, tmp_path):
    work, python, _ = built
    package = check_export(python, work / "venv", tmp_path)
    version = run(python, "-c", "import veltofilters; print(veltofilters.__version__)", cwd=tmp_path).strip()
    assert run(python, "-m", "pip", "show", "veltofilters", cwd=tmp_path).splitlines()[1] == f"Version: {version}"
    assert (package / "py.typed").exists() and (package / "__init__.pyi").exists()


def test_the_wheel_installs_alone(built, tmp_path):
    work, _, wheel = built
    names = sorted(n for n in zipfile.ZipFile(wheel).namelist() if not n.startswith("veltofilters-"))
    module = next(n for n in names if n.startswith("veltofilters/_veltofilters"))
    assert names == sorted(["veltofilters/__init__.py", "veltofilters/__init__.pyi", "veltofilters/py.typed",
                            "veltofilters/libveltofilters.so.0", module])
    assert "-linux_" in wheel.name and f"-cp{sys.version_info[0]}{sys.version_info[1]}-" in wheel.name
    python = venv(tmp_path / "other")
    run(python, "-m", "pip", "install", "--no-index", wheel, cwd=tmp_path)
    package = check_export(python, tmp_path / "other", tmp_path)
    # The module finds the library beside it, wherever the package is.
    dynamic = run("readelf", "-d", next(package.glob("_veltofilters*.so")), cwd=tmp_path)
    assert "Library runpath: [$ORIGIN]" in dynamic and "libveltofilters.so.0" in dynamic
    # mypy finds the installed package's types.
    (tmp_path / "typed.py").write_text('import veltofilters\nn: int = veltofilters.formats()\n')
    done = subprocess.run([sys.executable, "-m", "mypy", "--python-executable", python, "--no-incremental",
                           "--cache-dir", os.devnull, "typed.py"], cwd=tmp_path, capture_output=True, text=True)
    assert 'typed.py:2: error: Incompatible types in assignment (expression has type "List[str]"' in done.stdout, done.stdout
