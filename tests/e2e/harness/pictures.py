# SPDX-License-Identifier: MIT
"""What a picture of the screen or of a window shows, read with ImageMagick's convert: whether
the offline page is drawn in it, whatever took the picture (import on X11, weston's
screenshooter under Wayland)."""
import array
import subprocess
import sys

OFFLINE_BACKGROUND = (0xFA, 0xF7, 0xF2)  # the offline page's body colour
OFFLINE_INK = (0x1D, 0x1B, 0x18)  # its text and button


def colour_counts(picture, colours, area=None) -> tuple[int, list[int]]:
    """The pixels of the picture, or of its area (x, y, width, height), and how many of them
    have each (opaque) colour."""
    crop = ["-crop", "{2}x{3}+{0}+{1}".format(*area)] if area else []
    raw = subprocess.run(["convert", str(picture), *crop, "-depth", "8", "rgba:-"],
                         check=True, capture_output=True).stdout
    pixels = array.array("I", raw)  # one RGBA pixel per item, so counting is done in C
    return len(pixels), [pixels.count(int.from_bytes(bytes([*colour, 255]), sys.byteorder)) for colour in colours]


def offline_page_drawn(picture, area=None) -> bool:
    """The offline page fills the picture (or its area): mostly its background, and its text and
    button in its ink."""
    total, (background, ink) = colour_counts(picture, [OFFLINE_BACKGROUND, OFFLINE_INK], area)
    return background > total // 2 and ink > 100
