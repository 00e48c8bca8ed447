# SPDX-License-Identifier: MIT
"""A small W3C WebDriver client (urllib + JSON) for Debian's WebKitWebDriver.

The driver starts the program itself (the "binary" capability) and the program
inherits the driver's environment, so the driver is started with the app's env:

    driver = WebDriverProcess(env).start()
    session = driver.new_session(binary="/path/to/app", args=[])
    session.title(); session.execute("return document.body.innerText")
    session.quit(); driver.stop()
"""
import json
import os
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

from . import procs
from .services import free_port

ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(RuntimeError):
    def __init__(self, status: int, error: str, message: str):
        super().__init__(f"{status} {error}: {message}")
        self.status, self.error, self.message = status, error, message


def _request(method: str, url: str, body=None, timeout: float = 60.0):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(url, data=data, method=method,
                                     headers={"Content-Type": "application/json; charset=utf-8"})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as response:
            payload = json.loads(response.read() or b"{}")
    except urllib.error.HTTPError as failure:
        try:
            value = json.loads(failure.read()).get("value", {})
        except ValueError:
            value = {}
        raise WebDriverError(failure.code, value.get("error", "unknown error"),
                             value.get("message", "")) from None
    return payload.get("value")


class Element:
    def __init__(self, session: "Session", element_id: str):
        self.session, self.id = session, element_id

    def _path(self, suffix: str = "") -> str:
        return f"/element/{self.id}{suffix}"

    def click(self) -> None:
        self.session._call("POST", self._path("/click"), {})

    def text(self) -> str:
        return self.session._call("GET", self._path("/text"))

    def attribute(self, name: str):
        return self.session._call("GET", self._path(f"/attribute/{name}"))

    def property(self, name: str):
        return self.session._call("GET", self._path(f"/property/{name}"))

    def send_keys(self, text: str) -> None:
        self.session._call("POST", self._path("/value"), {"text": text})

    def as_argument(self) -> dict:
        """Pass an element into execute(): session.execute("arguments[0]...", el.as_argument())."""
        return {ELEMENT_KEY: self.id}


class Session:
    def __init__(self, base: str, session_id: str, capabilities: dict):
        self.base, self.id, self.capabilities = base, session_id, capabilities
        self.closed = False

    def _call(self, method: str, path: str, body=None, timeout: float = 60.0):
        return _request(method, f"{self.base}/session/{self.id}{path}", body, timeout)

    def execute(self, script: str, *args):
        """Run a function body synchronously in the page; its `return` value comes back."""
        return self._call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script: str, *args):
        """Run a function body whose last argument is the callback that delivers the result."""
        return self._call("POST", "/execute/async", {"script": script, "args": list(args)})

    def set_timeouts(self, script_ms: int | None = None, page_load_ms: int | None = None,
                     implicit_ms: int | None = None) -> None:
        body = {k: v for k, v in (("script", script_ms), ("pageLoad", page_load_ms),
                                  ("implicit", implicit_ms)) if v is not None}
        self._call("POST", "/timeouts", body)

    def title(self) -> str:
        return self._call("GET", "/title")

    def url(self) -> str:
        return self._call("GET", "/url")

    def navigate(self, url: str) -> None:
        self._call("POST", "/url", {"url": url})

    def back(self) -> None:
        self._call("POST", "/back", {})

    def forward(self) -> None:
        self._call("POST", "/forward", {})

    def refresh(self) -> None:
        self._call("POST", "/refresh", {})

    def page_source(self) -> str:
        return self._call("GET", "/source")

    def find(self, css: str) -> Element:
        value = self._call("POST", "/element", {"using": "css selector", "value": css})
        return Element(self, value[ELEMENT_KEY])

    def find_all(self, css: str) -> list[Element]:
        values = self._call("POST", "/elements", {"using": "css selector", "value": css})
        return [Element(self, v[ELEMENT_KEY]) for v in values]

    def click(self, css: str) -> None:
        self.find(css).click()

    def text(self, css: str) -> str:
        return self.find(css).text()

    def window_handles(self) -> list[str]:
        return self._call("GET", "/window/handles")

    def wait_until(self, script: str, timeout: float = 10.0, interval: float = 0.1):
        """Poll a script (a function body returning a value) until it returns something truthy."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                last = self.execute(script)
            except WebDriverError as error:  # e.g. a navigation in progress
                last = error
            else:
                if last:
                    return last
            time.sleep(interval)
        raise TimeoutError(f"script stayed falsy for {timeout} s (last: {last!r}): {script}")

    def quit(self) -> None:
        if not self.closed:
            self.closed = True
            try:
                _request("DELETE", f"{self.base}/session/{self.id}", timeout=20)
            except (WebDriverError, OSError):
                pass


class WebDriverProcess:
    """One WebKitWebDriver on a free port of 127.0.0.1, started with the app's environment."""

    def __init__(self, env: dict[str, str], executable: str = "WebKitWebDriver",
                 logdir: str | None = None):
        self.env = dict(env)
        self.executable = executable
        self.port = 0
        self.popen: subprocess.Popen | None = None
        self.sessions: list[Session] = []
        self.logdir = logdir or tempfile.mkdtemp(prefix="tavolo-e2e-webdriver-")
        self.log_path = os.path.join(self.logdir, f"webdriver-{time.monotonic_ns()}.log")

    @property
    def base(self) -> str:
        return f"http://127.0.0.1:{self.port}"

    def start(self, timeout: float = 20.0) -> "WebDriverProcess":
        self.port = free_port()
        with open(self.log_path, "wb") as log:
            self.popen = subprocess.Popen([self.executable, f"--port={self.port}", "--host=127.0.0.1"],
                                          env=self.env, stdin=subprocess.DEVNULL, stdout=log,
                                          stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.popen.poll() is not None:
                raise RuntimeError(f"WebKitWebDriver exited with {self.popen.returncode}: {self.log()}")
            try:
                if _request("GET", f"{self.base}/status", timeout=2):
                    return self
            except (OSError, WebDriverError):
                time.sleep(0.05)
        raise RuntimeError(f"WebKitWebDriver did not answer within {timeout} s: {self.log()}")

    def log(self) -> str:
        try:
            with open(self.log_path, errors="replace") as log:
                return log.read()[-3000:]
        except OSError:
            return ""

    def new_session(self, binary, args: list[str] = (), extra_capabilities: dict | None = None,
                    timeout: float = 60.0) -> Session:
        """Launch binary through the driver and open a session on its web view."""
        always = {"webkitgtk:browserOptions": {"binary": str(binary), "args": [str(a) for a in args]},
                  **(extra_capabilities or {})}
        value = _request("POST", f"{self.base}/session",
                         {"capabilities": {"alwaysMatch": always}}, timeout=timeout)
        session = Session(self.base, value["sessionId"], value.get("capabilities", {}))
        self.sessions.append(session)
        return session

    def browser_pids(self, binary) -> list[int]:
        """Pids of the program the driver launched (descendants whose executable is binary)."""
        target = os.path.realpath(str(binary))
        found = []
        for pid in procs.descendants(self.popen.pid) if self.popen else []:
            try:
                if os.path.realpath(f"/proc/{pid}/exe") == target:
                    found.append(pid)
            except OSError:
                pass
        return found

    def stop(self) -> None:
        # The driver's tree as it is now: a program that outlives its driver is reparented and
        # no longer found under it, and left running it would still own the single-instance
        # name when the next test starts (whose launch would then hand over and show nothing).
        started = procs.descendants(self.popen.pid) if self.popen else []
        for session in self.sessions:
            session.quit()
        if self.popen is not None:
            procs.end_tree(self.popen.pid)
            try:
                self.popen.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        for pid in started:
            if procs.alive(pid):
                procs.end_tree(pid)
