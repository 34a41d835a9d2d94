"""The build of the Python module vor for pip: the compiled core is the target
vor_python_core of the project's CMake build, which this runs; everything else
about the package is in pyproject.toml."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def cmake_version():
    """The one version of the project: CMake's project(... VERSION x.y.z)."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*Vor\s+VERSION\s+([0-9][0-9.]*)", text)
    if not match:
        raise RuntimeError("CMakeLists.txt: no project(Vor VERSION ...) found")
    return match.group(1)


class CMakeBuild(build_ext):
    """Configures the project for the module alone (no window program, tests or
    benchmarks) in the build folder setuptools gives, builds the core and puts it
    where setuptools collects the package's files."""

    def build_extension(self, ext):
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        build_dir.mkdir(parents=True, exist_ok=True)
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=" + os.environ.get("VOR_BUILD_TYPE", "Release"),
            "-DVOR_BUILD_GUI=OFF", "-DVOR_BUILD_BENCH=OFF", "-DVOR_BUILD_TESTS=OFF",
            # The interpreter pip runs is the one the module is for (a venv's too).
            "-DPython_EXECUTABLE=" + sys.executable,
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "vor_python_core", "--parallel", jobs],
                       check=True)
        built = sorted((build_dir / "src" / "python" / "vor").glob("_core*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build made {len(built)} modules _core*.so, not one")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


(ROOT / "build" / "python").mkdir(parents=True, exist_ok=True)
setup(
    version=cmake_version(),
    ext_modules=[Extension("vor._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
    # Beside the CMake builds in build/, never in them.
    options={"build": {"build_base": "build/python"}, "egg_info": {"egg_base": "build/python"}},
)
