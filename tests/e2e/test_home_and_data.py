# SPDX-License-Identifier: MIT
"""The home folder and the web data directory: a missing home is made with the data directory,
one that cannot be made or a file in the data directory's way is a clear fatal report, an
unusable XDG_DATA_HOME is ignored, and a data directory that cannot be written still opens the
window."""
import os
import time

import pytest


def test_file_above_the_data_directory_is_a_setup_failure(app_env, launch, tavolo_bin, x11):
    (app_env.home / ".local").write_text("a regular file where a folder should be")
    app = launch(app_env)
    assert app.wait(timeout=30) == 70
    err = app.stderr()
    assert "Failed to setup app: error encountered during setup hook: " in err
    assert "Not a directory" in err
    assert x11.windows_of(app.pid) == []


@pytest.mark.parametrize("data_home", ["", "relative/data"], ids=["empty", "relative"])
def test_unusable_data_home_is_ignored(app_env, launch, tavolo_bin, x11, wait_for, data_home):
    app_env["XDG_DATA_HOME"] = data_home
    app_env["TAVOLO_URL"] = ""
    app = launch(app_env, cwd=str(app_env.tmp))
    x11.find_window(app.pid)
    home_based = app_env.home / ".local" / "share" / "br.com.tavolo.app"
    wait_for(home_based.is_dir, timeout=10, what="the home-based data directory")
    assert not (app_env.tmp / "relative").exists()


def test_missing_home_is_created_with_the_data_directory(app_env, launch, tavolo_bin, x11, wait_for):
    home = app_env.tmp / "gone" / "home"
    app_env["HOME"] = str(home)
    app_env["TAVOLO_URL"] = ""
    app = launch(app_env)
    x11.find_window(app.pid, timeout=30)
    data_dir = home / ".local" / "share" / "br.com.tavolo.app"
    wait_for(data_dir.is_dir, timeout=10, what="the data directory")
    assert app.poll() is None


def test_home_that_cannot_be_created_is_a_clear_fatal_report(app_env, launch, tavolo_bin, x11):
    app_env["HOME"] = "/proc/tavolo-no-such-home"  # nobody may create folders here, root included
    app_env["TAVOLO_URL"] = ""
    app = launch(app_env)
    assert app.wait(timeout=30) == 70
    err = app.stderr()
    assert "Failed to setup app: error encountered during setup hook: " in err
    assert x11.windows_of(app.pid) == []


def test_read_only_data_directory_still_opens_the_window(app_env, launch, tavolo_bin, server, x11):
    data_dir = app_env.web_data_dir()
    data_dir.mkdir(parents=True)
    data_dir.chmod(0o555)
    app_env["TAVOLO_URL"] = server.url("/cookie?name=session&value=1&max_age=600")
    if os.geteuid() == 0:
        # Root writes anywhere; without its capabilities the folder's mode holds.
        app = launch(app_env, binary="/usr/bin/setpriv",
                     args=["--inh-caps=-all", "--bounding-set=-all", "--", str(tavolo_bin)])
    else:
        app = launch(app_env)
    x11.find_window(app.pid, timeout=30)
    server.wait_request("/cookie", lambda request: True, timeout=20)
    time.sleep(2)
    assert app.poll() is None, app.stderr()
    assert list(data_dir.iterdir()) == []
    data_dir.chmod(0o755)
