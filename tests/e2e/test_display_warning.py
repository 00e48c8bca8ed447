# SPDX-License-Identifier: MIT
# Without a display the toolkit's warning names the displays it tried. GDK_BACKEND holds it to
# the backends it names, so a display of another backend, even a working one, is never tried
# and must not be named.
import re

import pytest


@pytest.mark.parametrize("backend, wayland, x11, named", [
    ("wayland", None, "the session's X display", "none named (GDK_BACKEND=wayland, and WAYLAND_DISPLAY is unset)"),
    ("x11", "wayland-4242", None, "none named (GDK_BACKEND=x11, and DISPLAY is unset)"),
], ids=["wayland with only DISPLAY", "x11 with only WAYLAND_DISPLAY"])
def test_the_warning_names_only_what_the_backend_tried(app_env, launch, tavolo_bin, desktop, backend, wayland, x11,
                                                       named):
    app_env["GDK_BACKEND"] = backend
    app_env.pop("WAYLAND_DISPLAY", None)
    app_env.pop("DISPLAY", None)
    if wayland:
        app_env["WAYLAND_DISPLAY"] = wayland
    if x11:
        app_env["DISPLAY"] = desktop.display  # a display that works, but not for this backend
    app = launch(app_env)
    assert app.wait(timeout=20) == 70
    err = app.stderr()
    warning = re.search(r"Gtk-WARNING \*\*: (?:[0-9:.]+: )?cannot open display: (.*)$", err, re.MULTILINE)
    assert warning, err
    assert warning[1] == named
