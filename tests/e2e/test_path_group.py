# SPDX-License-Identifier: MIT
"""The shell's path group in the running program: relative paths resolved from the program's
working directory, and refused once that directory has been deleted under it."""
import os

from harness.pages import CALLS, offline_session

GONE = "the working directory cannot be read: No such file or directory (os error 2)"


def test_resolve_follows_the_working_directory_and_refuses_a_deleted_one(app_env, webdriver, wait_for,
                                                                         tmp_path, monkeypatch):
    folder = tmp_path / "started here"
    folder.mkdir()
    monkeypatch.chdir(folder)  # the driver, and so the program it starts, inherit it
    session = offline_session(app_env, webdriver, wait_for)
    monkeypatch.undo()
    here = os.path.realpath(folder)
    calls = [
        ["plugin:path|resolve", {"paths": ["notes.txt"]}],
        ["plugin:path|resolve", {"paths": ["a", "..", "b"]}],
        ["plugin:path|resolve", {"paths": ["/srv", "notes.txt"]}],
    ]
    before = session.execute_async(CALLS, calls)
    assert before == [["ok", f"{here}/notes.txt"], ["ok", f"{here}/b"], ["ok", "/srv/notes.txt"]]

    folder.rmdir()
    after = session.execute_async(CALLS, calls)
    # Not "/notes.txt": a deleted directory is no stand-in for "/". An absolute part needs none.
    assert after == [["refused", GONE], ["refused", GONE], ["ok", "/srv/notes.txt"]]
