# SPDX-License-Identifier: MIT
"""The fixture HTTP server on 127.0.0.1: static pages from tests/e2e/fixtures/pages,
built-in dynamic routes (cookie, title, downloads, beacon) and routes that test
modules register themselves.

A handler takes a Request and returns a Response (or a str / bytes body, served as
text/html). Routes are matched on the path alone; a registered path ending in "*"
matches every path with that prefix. Registered routes win over static files.

    from harness.server import Response, route

    @route("/slow")                       # at import time, for the whole session
    def slow(request):
        time.sleep(float(request.arg("s", "1")))
        return Response(body="<title>late</title>")

    def test_x(fixture_server):
        fixture_server.route("/once", lambda r: "<p>hi</p>")   # removed after the test
        fixture_server.wait_beacon("load", timeout=10)
"""
import html
import json
import mimetypes
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from typing import Callable

from .paths import FILES, PAGES


@dataclass
class Request:
    method: str
    path: str                      # without the query
    query: dict[str, list[str]]
    headers: dict[str, str]        # header names lower-cased
    body: bytes
    time: float                    # time.monotonic() when the request line arrived

    def arg(self, name: str, default: str | None = None) -> str | None:
        values = self.query.get(name)
        return values[0] if values else default

    def header(self, name: str, default: str | None = None) -> str | None:
        return self.headers.get(name.lower(), default)


@dataclass
class Response:
    status: int = 200
    body: bytes | str = b""
    content_type: str = "text/html; charset=utf-8"
    headers: list[tuple[str, str]] = field(default_factory=list)


Handler = Callable[[Request], "Response | str | bytes"]

# Routes registered at import time by test modules; every server consults them.
_GLOBAL_ROUTES: dict[str, Handler] = {}


def route(path: str, handler: Handler | None = None):
    """Register a session-wide route; usable as a decorator or as a plain call."""
    def register(fn: Handler) -> Handler:
        _GLOBAL_ROUTES[path] = fn
        return fn
    return register(handler) if handler is not None else register


def _lookup(table: dict[str, Handler], path: str) -> Handler | None:
    if path in table:
        return table[path]
    best = None
    for key, fn in table.items():
        if key.endswith("*") and path.startswith(key[:-1]):
            if best is None or len(key) > len(best[0]):
                best = (key, fn)
    return best[1] if best else None


class FixtureServer:
    def __init__(self, pages: Path = PAGES):
        self.pages = pages
        self.routes: dict[str, Handler] = {}
        self.requests: list[Request] = []
        self._cond = threading.Condition()
        self._httpd: ThreadingHTTPServer | None = None
        self._thread: threading.Thread | None = None
        self._add_builtin_routes()

    # ---- life cycle -----------------------------------------------------------
    def start(self) -> "FixtureServer":
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):  # quiet: pytest shows failures, not traffic
                pass

            def _serve(self):
                server._dispatch(self)

            do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = _serve

        self._httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._httpd.daemon_threads = True
        self._thread = threading.Thread(target=self._httpd.serve_forever, name="fixture-server",
                                        daemon=True)
        self._thread.start()
        return self

    def stop(self) -> None:
        if self._httpd:
            self._httpd.shutdown()
            self._httpd.server_close()
            self._httpd = None

    @property
    def port(self) -> int:
        return self._httpd.server_address[1]

    @property
    def origin(self) -> str:
        return f"http://127.0.0.1:{self.port}"

    def url(self, path: str = "/") -> str:
        return self.origin + (path if path.startswith("/") else "/" + path)

    # ---- routes ----------------------------------------------------------------
    def route(self, path: str, handler: Handler | None = None):
        """Register a route on this server (the per-test fixture removes it afterwards)."""
        def register(fn: Handler) -> Handler:
            self.routes[path] = fn
            return fn
        return register(handler) if handler is not None else register

    def unroute(self, path: str) -> None:
        self.routes.pop(path, None)

    # ---- what the server saw --------------------------------------------------
    def reset(self) -> None:
        """Forget requests seen so far and routes registered on the instance after start-up."""
        with self._cond:
            self.requests.clear()
        for path in list(self.routes):
            if path not in self._builtin:
                del self.routes[path]

    def seen(self, path: str) -> list[Request]:
        with self._cond:
            return [r for r in self.requests if r.path == path]

    def wait_request(self, path: str, predicate: Callable[[Request], bool] = lambda r: True,
                     timeout: float = 15.0, since: float = 0.0) -> Request:
        """The first request for path (arriving at or after `since`) matching predicate."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for r in self.requests:
                    if r.path == path and r.time >= since and predicate(r):
                        return r
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no request for {path} within {timeout} s")
                self._cond.wait(left)

    def wait_beacon(self, beacon_id: str = "load", timeout: float = 15.0,
                    since: float = 0.0) -> Request:
        """The hit on /beacon?id=<beacon_id>; its .time is when the server saw it."""
        return self.wait_request("/beacon", lambda r: r.arg("id") == beacon_id, timeout, since)

    def beacons(self, beacon_id: str) -> list[Request]:
        return [r for r in self.seen("/beacon") if r.arg("id") == beacon_id]

    # ---- dispatch --------------------------------------------------------------
    def _dispatch(self, h: BaseHTTPRequestHandler) -> None:
        arrived = time.monotonic()
        parts = urllib.parse.urlsplit(h.path)
        length = int(h.headers.get("Content-Length") or 0)
        body = h.rfile.read(length) if length else b""
        request = Request(h.command, urllib.parse.unquote(parts.path),
                          urllib.parse.parse_qs(parts.query, keep_blank_values=True),
                          {k.lower(): v for k, v in h.headers.items()}, body, arrived)
        with self._cond:
            self.requests.append(request)
            self._cond.notify_all()
        handler = _lookup(self.routes, request.path) or _lookup(_GLOBAL_ROUTES, request.path)
        try:
            response = handler(request) if handler else self._static(request)
        except Exception as error:  # a broken handler must show up as a 500, not a hung page
            response = Response(500, f"handler failed: {error!r}", "text/plain; charset=utf-8")
        if not isinstance(response, Response):
            response = Response(body=response)
        payload = response.body.encode() if isinstance(response.body, str) else response.body
        h.send_response(response.status)
        h.send_header("Content-Type", response.content_type)
        h.send_header("Content-Length", str(len(payload)))
        h.send_header("Cache-Control", "no-store")
        for name, value in response.headers:
            h.send_header(name, value)
        h.end_headers()
        if h.command != "HEAD":
            h.wfile.write(payload)

    def _static(self, request: Request) -> Response:
        relative = request.path.lstrip("/") or "index.html"
        target = (self.pages / relative).resolve()
        # Stay inside the pages folder whatever the path says.
        if self.pages.resolve() not in target.parents or not target.is_file():
            return Response(404, f"not found: {request.path}", "text/plain; charset=utf-8")
        kind = mimetypes.guess_type(target.name)[0] or "application/octet-stream"
        if kind.startswith("text/") or kind in ("application/javascript",):
            kind += "; charset=utf-8"
        return Response(body=target.read_bytes(), content_type=kind)

    # ---- built-in routes ------------------------------------------------------
    def _add_builtin_routes(self) -> None:
        self.routes.update({
            "/beacon": _beacon,
            "/cookie": _cookie,
            "/title": _title,
            "/download/*": _download,
            "/echo": _echo,
        })
        self._builtin = set(self.routes)


def _beacon(request: Request) -> Response:
    # Pages call this from their load event; the request itself is the record.
    return Response(204, b"", "text/plain", [("Access-Control-Allow-Origin", "*")])


def _cookie(request: Request) -> Response:
    """Sets name=value (Max-Age, default one day) and shows the Cookie header it received.

    /cookie?name=session&value=abc&max_age=86400 ; the page's #received holds the header
    (empty when none), and its title is "cookie".
    """
    name = request.arg("name", "session")
    value = request.arg("value", "abc123")
    max_age = request.arg("max_age", "86400")
    received = request.header("cookie", "")
    body = ("<!doctype html><html><head><meta charset='utf-8'><title>cookie</title></head><body>"
            f"<pre id='received'>{html.escape(received)}</pre></body></html>")
    return Response(body=body,
                    headers=[("Set-Cookie", f"{name}={value}; Max-Age={max_age}; Path=/")])


def _title(request: Request) -> Response:
    """A page whose script sets document.title to ?text= (default "Fixture title") on load."""
    text = request.arg("text", "Fixture title")
    body = ("<!doctype html><html><head><meta charset='utf-8'><title>before</title></head>"
            "<body><p id='state'>loaded</p><script>"
            f"document.title = {json.dumps(text)};"
            "</script></body></html>")
    return Response(body=body)


def _download(request: Request) -> Response:
    """/download/<name>: an attachment saved as <name>; known files come from fixtures/files.

    ?size=N serves N bytes of generated content instead; ?inline=1 drops the attachment header.
    """
    name = request.path[len("/download/"):]
    source = FILES / name
    if request.arg("size") is not None:
        payload = (b"tavolo-download\n" * (int(request.arg("size")) // 16 + 1))[:int(request.arg("size"))]
    elif source.is_file() and FILES.resolve() in source.resolve().parents:
        payload = source.read_bytes()
    else:
        return Response(404, f"no such download: {name}", "text/plain; charset=utf-8")
    kind = mimetypes.guess_type(name)[0] or "application/octet-stream"
    headers = [] if request.arg("inline") else [
        ("Content-Disposition", f"attachment; filename=\"{name}\"")]
    return Response(body=payload, content_type=kind, headers=headers)


def _echo(request: Request) -> Response:
    """The request as JSON: method, path, query, headers and body text."""
    return Response(body=json.dumps({"method": request.method, "path": request.path,
                                     "query": request.query, "headers": request.headers,
                                     "body": request.body.decode("utf-8", "replace")}),
                    content_type="application/json")
