"""Shared pieces of the Python tests: generated images and the built tool."""

import os
import shutil
import subprocess

import numpy as np
import pytest


def photo_like(height, width, seed=12345):
    """Smooth colour fields, rings, hard-edged blobs and fixed-seed noise, RGB uint8: a
    stand-in for a photo, the same image on every run."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    x /= width
    y /= height
    blob = np.where(np.sin(17.0 * x) * np.cos(11.0 * y) > 0.3, 60.0, 0.0)
    ring = np.sin(40.0 * np.hypot(x - 0.3, y - 0.6)) * 30.0
    noise = np.random.default_rng(seed).integers(-8, 9, size=(3, height, width))
    red = 200.0 * (1.0 - x * y) - blob - ring + noise[0]
    green = 160.0 * y + blob + noise[1]
    blue = 255.0 * x + ring + noise[2]
    return np.clip(np.stack([red, green, blue], axis=-1), 0, 255).astype(np.uint8)


@pytest.fixture
def tool():
    """The built command-line tool; skips the test where it was not built."""
    path = os.environ.get("DECOLORIZE_TOOL")
    if not path:
        pytest.skip("the command-line tool was not built")
    return path


def run_tool(tool, image_path):
    """Converts one file with the tool, as a user would, and returns its result path."""
    subprocess.run([tool, str(image_path)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    base, extension = os.path.splitext(str(image_path))
    return base + "_result" + extension


@pytest.fixture
def example_chart(tmp_path):
    """A copy of the example chart that ships with the sources."""
    source = os.path.join(os.environ["DECOLORIZE_SOURCE_DIR"], "examples", "chart.png")
    copy = tmp_path / "chart.png"
    shutil.copyfile(source, copy)
    return copy
