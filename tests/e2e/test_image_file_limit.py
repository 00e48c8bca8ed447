# SPDX-License-Identifier: MIT
# image|from_path reads and decodes on the main thread, so an image file above the stated limit
# (16 MiB) is refused before it is read: a sparse file of 768 MiB with a PNG's first bytes
# comes back refused at once, and the page goes on answering.
import time

from harness.pages import call, offline_session, ok
from test_shell_groups import PIXELS, png_of


def test_a_huge_image_file_is_refused_before_it_is_read(app_env, webdriver, wait_for):
    session = offline_session(app_env, webdriver, wait_for)
    huge = app_env.tmp / "huge.png"
    with open(huge, "wb") as file:
        file.write(png_of(2, 2, PIXELS))
        file.truncate(768 << 20)  # sparse: costs no disk
    at_limit = app_env.tmp / "at-limit.png"
    with open(at_limit, "wb") as file:
        file.write(png_of(2, 2, PIXELS))
        file.truncate(16 << 20)

    started = time.monotonic()
    answer = call(session, "plugin:image|from_path", {"path": str(huge)})
    took = time.monotonic() - started
    assert answer == ["refused", f"cannot read an image from {huge}: the file has {768 << 20} bytes, and image "
                                 f"files of more than 16 MiB (16777216 bytes) are refused"]
    assert took < 3, f"the refusal took {took:.1f} s"

    # A file of exactly the limit is read (a PNG ends at its last chunk; the zeros after it are ignored).
    read = ok(session, "plugin:image|from_path", {"path": str(at_limit)})
    assert ok(session, "plugin:image|rgba", {"rid": read}) == PIXELS
