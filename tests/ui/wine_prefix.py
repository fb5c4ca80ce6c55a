"""A Wine prefix for a window test of the Windows build."""

import os
import shutil
import subprocess
import tempfile


def own_wine_prefix():
    """A Wine prefix of this test's own, made on this test's X display.

    The run's shared prefix has its services started by the ctest fixture
    with no display at all; a window of a plain `wine program.exe` cannot be
    made there."""
    prefix = tempfile.mkdtemp(prefix="halvex-wine-")
    os.environ["WINEPREFIX"] = prefix
    subprocess.run(["wineboot", "-i"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
    return prefix


def drop_wine_prefix(prefix):
    subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    shutil.rmtree(prefix, ignore_errors=True)
