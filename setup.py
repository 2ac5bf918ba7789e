# Builds the extension module veltofilters._veltofilters with the project's CMake build, for the
# interpreter that runs this (sys.executable), and puts the library it needs beside it in the
# package, where the module finds it ($ORIGIN): the wheel installs on any machine with the library's
# run-time packages. The rest of the package's description is in pyproject.toml.
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(VeltoFilters VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        # The CMake build folder is kept between runs (pip install, then pip wheel, build again only
        # what changed); VELTO_PIP_BUILD_DIR names another.
        build = pathlib.Path(os.environ.get("VELTO_PIP_BUILD_DIR", SOURCE / "build-pip" / "cmake")).resolve()
        build.mkdir(parents=True, exist_ok=True)
        configure = [
            "cmake", "-S", str(SOURCE), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DVELTO_BUILD_TESTS=OFF", "-DVELTO_BUILD_BENCH=OFF",
            "-DVELTO_BUILD_PYTHON=ON", "-DVELTO_PYTHON_WHEEL=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja") and not (build / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        try:
            # pybind11 from the package index, where pip installed it for the build; Debian's
            # pybind11-dev is found by CMake itself.
            import pybind11

            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "velto_python", "-j", jobs], check=True)
        package = build / "python" / "veltofilters"
        module = next(package.glob("_veltofilters*.so"))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(module, target)
        # The library under its soname, the name the module asks for, as a file (a wheel holds no
        # links).
        library = (build / "libveltofilters.so.0").resolve()
        shutil.copyfile(library, target.parent / "libveltofilters.so.0")


setup(
    version=project_version(),
    packages=["veltofilters"],
    package_dir={"veltofilters": "python/veltofilters"},
    package_data={"veltofilters": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("veltofilters._veltofilters", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Out of build/, which is the CMake build folder of make and the README.
    options={"build": {"build_base": "build-pip/setuptools"}},
)
