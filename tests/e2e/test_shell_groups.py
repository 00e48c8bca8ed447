# SPDX-License-Identifier: MIT
"""The shell's image and menu command groups, called from the offline page: images made,
read back and closed; menus built and changed, shown as a popup and as the window's menu
bar, and a chosen item reaching the page's listener after a real click."""
import struct
import subprocess
import time
import zlib

import pytest

from harness.pages import CALLS, call, offline_session, ok

LISTEN_FOR_MENU = """
const done = arguments[0];
window.chosen = [];
window.casco.listen('casco://menu-activated', e => window.chosen.push(e.payload))
  .then(() => done('ok'), e => done('refused: ' + e));
"""

# 2 × 2: red, half-transparent green / blue, transparent white.
PIXELS = [255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0]


def png_of(width, height, rgba):
    """A PNG file of 8-bit RGBA rows, made here so the test does not depend on an encoder."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def app_window(session, x11, tavolo_bin):
    (pid,) = session.driver.browser_pids(tavolo_bin)
    return x11.find_window(pid)


def test_image_round_trip_and_refusals(app_env, webdriver, wait_for):
    session = offline_session(app_env, webdriver, wait_for)
    png = png_of(2, 2, PIXELS)
    (app_env.tmp / "pixels.png").write_bytes(png)
    (app_env.tmp / "text.png").write_text("not an image")

    made = ok(session, "plugin:image|new", {"rgba": PIXELS, "width": 2, "height": 2})
    assert isinstance(made, int)
    assert ok(session, "plugin:image|size", {"rid": made}) == {"width": 2, "height": 2}
    assert ok(session, "plugin:image|rgba", {"rid": made}) == PIXELS
    assert ok(session, "plugin:resources|close", {"rid": made}) is None
    assert call(session, "plugin:image|size", {"rid": made}) == ["refused", f"image {made} does not exist"]
    assert call(session, "plugin:resources|close", {"rid": made}) == ["refused", f"resource {made} does not exist"]

    decoded = ok(session, "plugin:image|from_bytes", {"bytes": list(png)})
    read = ok(session, "plugin:image|from_path", {"path": str(app_env.tmp / "pixels.png")})
    assert made < decoded < read  # ids go on counting; a closed one is not handed out again
    for rid in (decoded, read):
        assert ok(session, "plugin:image|rgba", {"rid": rid}) == PIXELS

    refusals = [
        ("plugin:image|new", {"rgba": PIXELS[:-1], "width": 2, "height": 2},
         "'rgba' must hold width × height × 4 bytes (16), not 15"),
        ("plugin:image|new", {"rgba": [256], "width": 1, "height": 1},
         "argument 'rgba' must be an array of bytes (0 to 255)"),
        ("plugin:image|new", {"rgba": PIXELS, "width": "2", "height": 2}, "argument 'width' must be a whole number"),
        ("plugin:image|from_bytes", {"bytes": list(b"hello")}, "the bytes are not an image that can be decoded"),
        ("plugin:image|from_path", {"path": "pixels.png"}, "argument 'path' must be an absolute path"),
        ("plugin:image|from_path", {"path": str(app_env.tmp / "missing.png")},
         f"cannot read an image from {app_env.tmp / 'missing.png'}"),
        ("plugin:image|from_path", {"path": str(app_env.tmp / "text.png")},
         f"cannot read an image from {app_env.tmp / 'text.png'}"),
        ("plugin:image|rgba", {}, "argument 'rid' must be a resource id (a whole number)"),
        ("plugin:image|size", {"rid": read + 1000}, f"image {read + 1000} does not exist"),
    ]
    answers = session.execute_async(CALLS, [[key, args] for key, args, _ in refusals])
    for (key, args, text), answer in zip(refusals, answers):
        assert answer[0] == "refused" and answer[1].startswith(text), (key, args, answer)


def test_menu_built_and_changed(app_env, webdriver, wait_for):
    session = offline_session(app_env, webdriver, wait_for)
    icon = ok(session, "plugin:image|new", {"rgba": PIXELS, "width": 2, "height": 2})
    menu = ok(session, "plugin:menu|new", {"kind": "menu", "items": [
        {"id": "open", "text": "Open", "accelerator": "Ctrl+O", "icon": icon},
        {"kind": "check", "id": "wrap", "text": "Wrap", "checked": True},
        {"kind": "submenu", "id": "more", "text": "More", "items": [{"id": "deep", "text": "Deep"}]}]})
    items = ok(session, "plugin:menu|items", {"rid": menu})
    assert [(i["kind"], i["id"], i["text"]) for i in items] == [
        ("item", "open", "Open"), ("check", "wrap", "Wrap"), ("submenu", "more", "More")]
    open_, wrap, more = (i["rid"] for i in items)
    deep = ok(session, "plugin:menu|get", {"rid": menu, "id": "deep"})
    assert isinstance(deep, int)
    assert ok(session, "plugin:menu|get", {"rid": menu, "id": "nothing"}) is None

    ok(session, "plugin:menu|set_text", {"rid": open_, "text": "Open…"})
    assert ok(session, "plugin:menu|text", {"rid": open_}) == "Open…"
    ok(session, "plugin:menu|set_enabled", {"rid": open_, "enabled": False})
    assert ok(session, "plugin:menu|is_enabled", {"rid": open_}) is False
    assert ok(session, "plugin:menu|is_checked", {"rid": wrap}) is True
    ok(session, "plugin:menu|set_checked", {"rid": wrap, "checked": False})
    assert ok(session, "plugin:menu|is_checked", {"rid": wrap}) is False
    ok(session, "plugin:menu|set_accelerator", {"rid": open_, "accelerator": None})
    ok(session, "plugin:menu|set_icon", {"rid": more, "icon": icon})

    first, last = ok(session, "plugin:menu|prepend", {"rid": menu, "items": [{"id": "first"}, {"kind": "separator"}]})
    middle = ok(session, "plugin:menu|new", {"id": "middle", "text": "Middle"})
    assert ok(session, "plugin:menu|insert", {"rid": menu, "items": [middle], "position": 2}) == [middle]
    assert ok(session, "plugin:menu|append", {"rid": more, "items": [{"id": "end"}]})[0] > middle
    assert ok(session, "plugin:menu|remove_at", {"rid": menu, "position": 1}) == last
    ok(session, "plugin:menu|remove", {"rid": menu, "item": first})
    assert [i["id"] for i in ok(session, "plugin:menu|items", {"rid": menu})] == ["middle", "open", "wrap", "more"]
    assert [i["id"] for i in ok(session, "plugin:menu|items", {"rid": more})] == ["deep", "end"]

    refusals = [
        ("plugin:menu|set_as_help_menu_for_nsapp", {"rid": menu},
         "set_as_help_menu_for_nsapp is not supported on this platform"),
        ("plugin:menu|set_as_windows_menu_for_nsapp", {"rid": menu},
         "set_as_windows_menu_for_nsapp is not supported on this platform"),
        ("plugin:menu|is_checked", {"rid": open_}, f"menu item {open_} is not a check item"),
        ("plugin:menu|append", {"rid": open_, "items": []}, f"menu item {open_} is of kind item, not a menu or a submenu"),
        ("plugin:menu|append", {"rid": menu, "items": [middle]}, f"item {middle} is already in a menu"),
        ("plugin:menu|append", {"rid": more, "items": [menu]}, "a menu cannot be an item of another menu"),
        ("plugin:menu|remove_at", {"rid": menu, "position": 4}, f"menu {menu} has 4 items"),
        ("plugin:menu|remove", {"rid": more, "item": open_}, f"item {open_} is not in menu {more}"),
        ("plugin:menu|set_accelerator", {"rid": open_, "accelerator": "Ctrl+Nope"}, "'Ctrl+Nope' is not an accelerator"),
        ("plugin:menu|new", {"kind": "window"}, "'kind' must be one of"),
        ("plugin:menu|set_icon", {"rid": open_, "icon": menu}, f"image {menu} does not exist"),
        ("plugin:menu|set_as_window_menu", {"rid": more}, "only a menu made with kind `menu`"),
        ("plugin:menu|set_as_window_menu", {"rid": menu, "window": "other"},
         "a page can only set the menu of its own window"),
    ]
    answers = session.execute_async(CALLS, [[key, args] for key, args, _ in refusals])
    for (key, args, text), answer in zip(refusals, answers):
        assert answer[0] == "refused" and answer[1].startswith(text), (key, args, answer)
    # A refused append left the submenu as it was.
    assert [i["id"] for i in ok(session, "plugin:menu|items", {"rid": more})] == ["deep", "end"]


def test_menu_bar_item_chosen_by_a_click_reaches_the_page(app_env, webdriver, wait_for, x11, tavolo_bin, tmp_path):
    session = offline_session(app_env, webdriver, wait_for)
    window = app_window(session, x11, tavolo_bin)
    assert session.execute_async(LISTEN_FOR_MENU) == "ok"
    height = session.execute("return window.innerHeight")
    red = ok(session, "plugin:image|new", {"rgba": [220, 30, 30, 255] * 256, "width": 16, "height": 16})
    menu = ok(session, "plugin:menu|new", {"kind": "menu", "items": [
        {"kind": "submenu", "text": "Arquivo", "items": [
            {"id": "novo", "text": "Novo", "accelerator": "Ctrl+N", "icon": red},
            {"kind": "check", "id": "grade", "text": "Grade", "checked": False}]},
        {"kind": "submenu", "text": "Ajuda", "items": [{"id": "sobre", "text": "Sobre"}]}]})
    assert ok(session, "plugin:menu|set_as_window_menu", {"rid": menu}) is None
    bar = wait_for(lambda: height - session.execute("return window.innerHeight"), timeout=10, what="the menu bar")
    assert 10 < bar < 60, bar
    x11.screenshot(tmp_path / "menu-bar.png")

    x11.click(window, 25, bar // 2)  # "Arquivo"
    time.sleep(0.5)
    x11.screenshot(tmp_path / "menu-bar-open.png")
    x11.click(window, 40, bar + 16)  # its first item, "Novo"
    wait_for(lambda: session.execute("return window.chosen.length") == 1, timeout=10, what="the chosen item")
    assert session.execute("return window.chosen") == [{"id": "novo", "rid": ok(session, "plugin:menu|get",
                                                                                  {"rid": menu, "id": "novo"})}]
    # The accelerator works while the menu is the window's menu bar (typed, not sent to a window).
    x11.activate(window)
    subprocess.run(["xdotool", "key", "ctrl+n"], env=app_env, check=True, timeout=10)
    wait_for(lambda: session.execute("return window.chosen.length") == 2, timeout=10, what="the accelerator")

    # A changed bar shows the change; another menu replaces it; closing it takes the bar away.
    other = ok(session, "plugin:menu|create_default")
    assert ok(session, "plugin:menu|set_as_app_menu", {"rid": other}) == menu
    x11.screenshot(tmp_path / "default-menu.png")
    ok(session, "plugin:resources|close", {"rid": other})
    wait_for(lambda: session.execute("return window.innerHeight") == height, timeout=10, what="the bar to go")


# F11 by its key code (the kernel's, as every Xvfb keymap has it). Asked for by name, the xdotool of
# Debian testing finds F11 on a level of its keymap's (xkb-data 2.48) that needs Alt, and sends
# Alt+F11, which is no accelerator.
F11 = "95"


def test_predefined_item_acts_on_its_window_once_the_menu_is_done(app_env, webdriver, wait_for, x11, tavolo_bin):
    session = offline_session(app_env, webdriver, wait_for)
    window = app_window(session, x11, tavolo_bin)
    width = session.execute("return window.innerWidth")
    ok(session, "plugin:menu|set_as_window_menu", {"rid": ok(session, "plugin:menu|create_default")})
    x11.activate(window)
    subprocess.run(["xdotool", "key", F11], env=app_env, check=True, timeout=10)  # View › Fullscreen
    wait_for(lambda: session.execute("return window.innerWidth") > width, timeout=10, what="fullscreen")
    subprocess.run(["xdotool", "key", F11], env=app_env, check=True, timeout=10)
    wait_for(lambda: session.execute("return window.innerWidth") == width, timeout=10, what="fullscreen to end")


def test_popup_item_chosen_by_a_click_reaches_the_page(app_env, webdriver, wait_for, x11, tavolo_bin, tmp_path):
    session = offline_session(app_env, webdriver, wait_for)
    window = app_window(session, x11, tavolo_bin)
    assert session.execute_async(LISTEN_FOR_MENU) == "ok"
    menu = ok(session, "plugin:menu|new", {"kind": "menu", "items": [
        {"kind": "check", "id": "grade", "text": "Mostrar grade"}, {"id": "sair", "text": "Sair"}]})
    assert ok(session, "plugin:menu|popup", {"rid": menu, "x": 300, "y": 200}) is None
    time.sleep(0.5)
    x11.screenshot(tmp_path / "popup.png")
    x11.click(window, 340, 212)  # the first item, just below and right of the point
    wait_for(lambda: session.execute("return window.chosen.length") == 1, timeout=10, what="the chosen item")
    grade = ok(session, "plugin:menu|get", {"rid": menu, "id": "grade"})
    assert session.execute("return window.chosen") == [{"id": "grade", "rid": grade, "checked": True}]
    assert ok(session, "plugin:menu|is_checked", {"rid": grade}) is True
