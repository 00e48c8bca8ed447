# SPDX-License-Identifier: MIT
"""Looking at and acting on windows of the test display, the way a desktop user would:
xdotool, wmctrl, xprop and ImageMagick's import. Window ids are ints.
"""
import re
import subprocess

from .polling import wait_for


def _unescape(text: str) -> str:
    """Undo xprop's C-style escapes (\\" and octal bytes) and read the bytes as UTF-8."""
    raw = bytearray()
    i = 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            octal = re.match(r"[0-7]{1,3}", text[i + 1:])
            if octal:
                raw.append(int(octal.group(0), 8))
                i += 1 + len(octal.group(0))
                continue
            raw.extend(text[i + 1].encode())
            i += 2
            continue
        raw.extend(text[i].encode())
        i += 1
    return raw.decode("utf-8", "replace")


class X11:
    def __init__(self, display: str):
        self.display = display

    def _run(self, argv: list[str], timeout: float = 10.0, check: bool = True) -> str:
        result = subprocess.run(argv, env={"DISPLAY": self.display, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"},
                                capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr.strip()}")
        return result.stdout

    # ---- finding windows -------------------------------------------------------
    def find_window(self, pid: int, timeout: float = 20.0) -> int:
        """The first visible top-level window of pid, waiting up to timeout seconds."""
        def search() -> int | None:
            # Polled rather than `--sync`: xdotool gives up with BadWindow when a window
            # it is looking at disappears mid-search (toolkits make short-lived ones).
            try:
                out = self._run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                                timeout=5, check=False)
            except subprocess.TimeoutExpired:
                return None
            ids = out.split()
            return int(ids[0]) if ids else None
        try:
            return wait_for(search, timeout, 0.05, f"a visible window of pid {pid}")
        except TimeoutError:
            raise TimeoutError(f"no visible window of pid {pid} within {timeout} s") from None

    def windows_of(self, pid: int) -> list[int]:
        """Top-level windows of pid that the window manager manages (minimised ones included)."""
        # wmctrl fails with BadWindow when a window goes away while it lists them: ask again.
        for attempt in range(5):
            try:
                listing = self._run(["wmctrl", "-lp"])
                break
            except RuntimeError:
                if attempt == 4:
                    raise
        ids = []
        for line in listing.splitlines():
            fields = line.split(None, 4)
            if len(fields) >= 3 and fields[2] == str(pid):
                ids.append(int(fields[0], 16))
        return ids

    def count_windows(self, pid: int) -> int:
        return len(self.windows_of(pid))

    def wait_for(self, predicate, timeout: float = 10.0, interval: float = 0.1,
                 what: str = "condition"):
        return wait_for(predicate, timeout, interval, what)

    # ---- properties --------------------------------------------------------------
    def xprop(self, window: int, prop: str) -> str:
        """Raw `xprop -id W PROP` output ("PROP:  not found." when unset)."""
        return self._run(["xprop", "-id", str(window), prop]).strip()

    def title(self, window: int) -> str:
        """_NET_WM_NAME (UTF-8), else WM_NAME."""
        for prop in ("_NET_WM_NAME", "WM_NAME"):
            match = re.search(r'=\s*"(.*)"\s*$', self.xprop(window, prop), re.S)
            if match:
                return _unescape(match.group(1))
        return ""

    def normal_hints(self, window: int) -> dict[str, tuple[int, int]]:
        """WM_NORMAL_HINTS as {"min": (w, h), "max": (w, h), ...} for the sizes it holds."""
        hints = {}
        text = self.xprop(window, "WM_NORMAL_HINTS")
        for key, name in (("min", "minimum size"), ("max", "maximum size"),
                          ("base", "base size"), ("inc", "resize increment")):
            match = re.search(rf"program specified {name}: (\d+) by (\d+)", text)
            if match:
                hints[key] = (int(match.group(1)), int(match.group(2)))
        return hints

    def min_size(self, window: int) -> tuple[int, int] | None:
        return self.normal_hints(window).get("min")

    def state(self, window: int) -> set[str]:
        """_NET_WM_STATE atoms, e.g. {"_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FOCUSED"}."""
        text = self.xprop(window, "_NET_WM_STATE")
        if "=" not in text:
            return set()
        return {atom.strip() for atom in text.split("=", 1)[1].split(",") if atom.strip()}

    def is_minimised(self, window: int) -> bool:
        return "_NET_WM_STATE_HIDDEN" in self.state(window)

    def icon_sizes(self, window: int) -> list[tuple[int, int]]:
        """The (width, height) of each image in _NET_WM_ICON; [] when there is none."""
        text = self._run(["xprop", "-notype", "-id", str(window), "-f", "_NET_WM_ICON", "32c",
                          "_NET_WM_ICON"])
        if "=" not in text:
            return []
        numbers = [int(n) for n in re.findall(r"-?\d+", text.split("=", 1)[1])]
        sizes, i = [], 0
        while i + 1 < len(numbers):
            width, height = numbers[i], numbers[i + 1]
            if width <= 0 or height <= 0:
                break
            sizes.append((width, height))
            i += 2 + width * height
        return sizes

    def icon_pixels(self, window: int) -> list[tuple[int, int, list[int]]]:
        """Each _NET_WM_ICON image as (width, height, ARGB values)."""
        text = self._run(["xprop", "-notype", "-id", str(window), "-f", "_NET_WM_ICON", "32c",
                          "_NET_WM_ICON"])
        if "=" not in text:
            return []
        numbers = [int(n) & 0xFFFFFFFF for n in re.findall(r"-?\d+", text.split("=", 1)[1])]
        images, i = [], 0
        while i + 1 < len(numbers):
            width, height = numbers[i], numbers[i + 1]
            images.append((width, height, numbers[i + 2:i + 2 + width * height]))
            i += 2 + width * height
        return images

    def geometry(self, window: int) -> tuple[int, int, int, int]:
        """(x, y, width, height) of the window's client area."""
        # xdotool's position counts the frame offset twice under a reparenting window
        # manager; xwininfo's absolute corner is the client area's real one.
        out = self._run(["xdotool", "getwindowgeometry", "--shell", str(window)])
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        info = self._run(["xwininfo", "-id", str(window)])
        corner = {}
        for line in info.splitlines():
            name, _, value = line.strip().partition(":")
            if name in ("Absolute upper-left X", "Absolute upper-left Y"):
                corner[name[-1]] = int(value)
        return corner["X"], corner["Y"], int(values["WIDTH"]), int(values["HEIGHT"])

    def size(self, window: int) -> tuple[int, int]:
        return self.geometry(window)[2:]

    def active_window(self) -> int | None:
        out = self._run(["xdotool", "getactivewindow"], check=False).strip()
        return int(out) if out.isdigit() else None

    # ---- actions -----------------------------------------------------------------
    def close(self, window: int) -> None:
        """Ask the window to close, as its title-bar close button does."""
        self._run(["wmctrl", "-i", "-c", hex(window)])

    def minimise(self, window: int) -> None:
        self._run(["xdotool", "windowminimize", str(window)])

    def activate(self, window: int) -> None:
        self._run(["wmctrl", "-i", "-a", hex(window)])

    def resize(self, window: int, width: int, height: int) -> None:
        self._run(["xdotool", "windowsize", str(window), str(width), str(height)])

    def click(self, window: int, x: int, y: int, button: int = 1) -> None:
        """Click at (x, y) inside the window; buttons 8 and 9 are the mouse's back and forward."""
        self._run(["xdotool", "mousemove", "--window", str(window), str(x), str(y),
                   "click", str(button)])

    def key(self, window: int, *keys: str) -> None:
        self._run(["xdotool", "key", "--window", str(window), *keys])

    def picture(self, window: int, path) -> str:
        """The window's picture as a PNG at path."""
        self._run(["import", "-window", str(window), str(path)], timeout=30)
        return str(path)

    def corner_colour(self, window: int, shot) -> str:
        """The colour 10 pixels in from the window's lower left corner, as RRGGBB (upper case);
        the window's picture is left at shot for a person to look at."""
        self.picture(window, shot)
        return self._run(["convert", str(shot), "-gravity", "southwest", "-crop", "1x1+10+10", "+repage",
                          "-format", "%[hex:p{0,0}]", "info:"]).strip().upper()[:6]

    def screenshot(self, path) -> str:
        """The whole screen as a PNG at path (for a person to look at)."""
        self._run(["import", "-window", "root", str(path)], timeout=30)
        return str(path)
