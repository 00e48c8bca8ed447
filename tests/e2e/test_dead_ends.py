# SPDX-License-Identifier: MIT
"""No dead ends: an unreachable platform gets the offline page, whose retries lead back to the
platform by themselves; a server's own error pages and certificate errors are not "offline";
a crashed or killed web process brings its page back, and a crash loop ends on the offline
page; a page that closed itself leaves a window the close button still closes."""
import os
import signal
import ssl
import subprocess
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pytest

from harness import procs
from harness.pages import OFFLINE_PAGE
from harness.server import Response
from harness.services import free_port

PLATFORM_TITLE = "Plataforma de teste"


def page_text(session) -> str:
    return session.execute("return document.body ? document.body.innerText : ''")


def safely(query, session):
    """The answer of a WebDriver query, or None while a load makes the page unreachable."""
    try:
        return query(session)
    except Exception:
        return None


def showing_offline_page(session) -> bool:
    return safely(lambda s: s.url() == OFFLINE_PAGE and "Sem conexão" in page_text(s), session) is True


def showing(session, title: str) -> bool:
    return safely(lambda s: s.title(), session) == title


class LatePlatform:
    """The platform's server, started only when the test says so, on a port fixed up front."""

    def __init__(self, port: int, tls: tuple[str, str] | None = None):
        self.port, self.tls = port, tls
        self.started_at = None
        self.loaded_at = None
        self.server = None

    def start(self):
        platform = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == "/loaded":
                    platform.loaded_at = platform.loaded_at or time.monotonic()
                    self.send_response(204)
                    self.end_headers()
                    return
                body = (f"<title>{PLATFORM_TITLE}</title><p id=platform>plataforma</p>"
                        "<script>addEventListener('load', () => fetch('/loaded'))</script>").encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", self.port), Handler)
        if self.tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*self.tls)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.started_at = time.monotonic()
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def stop(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()


@pytest.fixture
def late_platform():
    made = []

    def make(port=None, tls=None):
        made.append(LatePlatform(port or free_port(), tls))
        return made[-1]
    yield make
    for platform in made:
        platform.stop()


def test_unreachable_platform_shows_offline_page_until_it_answers(app_env, webdriver, wait_for, late_platform):
    platform = late_platform()
    address = f"http://127.0.0.1:{platform.port}/inicio"
    app_env["TAVOLO_URL"] = address
    session = webdriver(app_env)
    wait_for(lambda: showing_offline_page(session), timeout=20, what="the offline page, not the engine's error page")

    # The real local page: served with its policy (an inline script added now is refused) and
    # local to the bridge (the app commands answer it).
    assert session.execute("""
      const s = document.createElement('script'); s.textContent = 'window.inlineRan = true';
      document.head.appendChild(s); return window.inlineRan === undefined""")
    assert session.execute_async("""
      const done = arguments[0];
      window.casco.invoke('plugin:app|version', {}).then(done, e => done('refused: ' + e));""") == "0.1.0"

    # Still down: each retry fails and the offline page comes back.
    session.execute("window.beforeRetry = true")
    wait_for(lambda: showing_offline_page(session) and session.execute("return window.beforeRetry !== true"),
             timeout=10, what="the offline page again after a failed retry")
    assert session.execute("return history.length") == 1, "the failed loads added history entries"

    platform.start()
    wait_for(lambda: showing(session, PLATFORM_TITLE), timeout=10, what="the platform page, with no click")
    assert session.url() == address
    wait_for(lambda: platform.loaded_at is not None, timeout=5, what="the platform page's load event")
    print(f"server back -> platform page loaded: {platform.loaded_at - platform.started_at:.2f} s")
    # The platform page is remote: refused, as before.
    refused = session.execute_async("""
      const done = arguments[0];
      window.casco.invoke('plugin:app|version', {}).then(v => done('answered ' + v), e => done(String(e)));""")
    assert refused == "Command plugin:app|version not allowed by ACL"


def test_failed_link_from_the_platform_shows_offline_page_and_retries_the_link(app_env, webdriver, server, wait_for,
                                                                                late_platform):
    platform = late_platform()
    server.route("/start", lambda r: f"<title>Início</title><a id=go href='http://127.0.0.1:{platform.port}/x'>ir</a>")
    app_env["TAVOLO_URL"] = server.url("/start")
    session = webdriver(app_env)
    wait_for(lambda: showing(session, "Início"), timeout=20, what="the start page")
    session.click("#go")
    wait_for(lambda: showing_offline_page(session), timeout=10, what="the offline page")
    platform.start()
    wait_for(lambda: showing(session, PLATFORM_TITLE), timeout=10, what="the link's page after a retry")
    assert session.url() == f"http://127.0.0.1:{platform.port}/x"


def test_platform_page_stays_remote_while_the_offline_page_loads(app_env, webdriver, server, wait_for):
    """Between a failed link and the offline page's commit the engine already names the local
    page as the view's address while the platform page still runs and calls: its calls must
    still be refused."""
    unreachable = f"http://127.0.0.1:{free_port()}/x"
    server.route("/calls", lambda r: f"<title>Chamadas</title><a id=go href='{unreachable}'>ir</a>" + """
      <script>
        function call() {
          window.casco.invoke('plugin:app|version', {})
            .then(() => fetch('/beacon?id=granted', {keepalive: true}), () => {}).finally(call);
        }
        window.flood = () => { for (let i = 0; i < 20; i++) call(); };
      </script>""")
    app_env["TAVOLO_URL"] = server.url("/calls")
    session = webdriver(app_env)
    wait_for(lambda: showing(session, "Chamadas"), timeout=20, what="the platform page")
    session.execute("window.flood(); document.getElementById('go').click()")
    wait_for(lambda: showing_offline_page(session), timeout=10, what="the offline page")
    time.sleep(1)
    assert not server.beacons("granted"), "a platform page's call was granted as a local page's"


@pytest.mark.parametrize("status", [404, 500])
def test_server_error_pages_are_shown_as_sent(app_env, webdriver, server, wait_for, status):
    server.route("/broken", lambda r: Response(status=status, body=f"<title>Erro {status}</title><p>quebrou</p>"))
    app_env["TAVOLO_URL"] = server.url("/broken")
    session = webdriver(app_env)
    wait_for(lambda: showing(session, f"Erro {status}"), timeout=20, what="the server's own error page")
    time.sleep(6)  # longer than the offline page's retry: nothing replaces it
    assert session.url() == server.url("/broken")
    assert page_text(session) == "quebrou"


def test_bad_certificate_is_the_engines_error_and_never_accepted(app_env, webdriver, wait_for, late_platform,
                                                                  tmp_path):
    key, cert = tmp_path / "key.pem", tmp_path / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                    "/CN=127.0.0.1", "-keyout", str(key), "-out", str(cert)], check=True, capture_output=True)
    platform = late_platform(tls=(str(cert), str(key))).start()
    address = f"https://127.0.0.1:{platform.port}/inicio"
    app_env["TAVOLO_URL"] = address
    session = webdriver(app_env)
    wait_for(lambda: session.url() == address and bool(safely(page_text, session)),
             timeout=20, what="the engine's page for the failed address")
    time.sleep(6)  # longer than the offline page's retry
    text = page_text(session)
    assert "Sem conexão" not in text and "plataforma" not in text
    assert session.url() == address
    assert platform.loaded_at is None, "the page behind the bad certificate was shown"


def kill_web_processes(app, signum: int) -> None:
    victims = [pid for pid in app.descendants() if procs.command_name(pid).startswith("WebKitWebProces")]
    assert victims, "no web process found under the program"
    for pid in victims:
        os.kill(pid, signum)


# The web process is killed from outside (the engine reports that as a crash; its own fault
# handler would ignore a SIGSEGV sent this way). WebDriver ends its session when the web
# process goes, so these tests watch the fixture page's load beacons and the window instead.
@pytest.mark.parametrize("signum", [signal.SIGKILL, signal.SIGABRT], ids=["SIGKILL", "SIGABRT"])
def test_killed_web_process_brings_the_page_back(app_env, launch, server, x11, wait_for, signum):
    app_env["TAVOLO_URL"] = server.url("/index.html")
    app = launch(app_env)
    x11.find_window(app.pid)
    wait_for(lambda: server.beacons("load"), timeout=20, what="the platform page's load")
    kill_web_processes(app, signum)
    wait_for(lambda: len(server.beacons("load")) == 2, timeout=20, what="the page loaded again in a new web process")
    assert app.poll() is None


def test_crash_loop_ends_on_offline_page_which_retries(app_env, launch, server, x11, wait_for, tmp_path):
    app_env["TAVOLO_URL"] = server.url("/index.html")
    app = launch(app_env)
    window = x11.find_window(app.pid)
    loads = lambda: len(server.beacons("load"))
    wait_for(lambda: loads() == 1, timeout=20, what="the platform page's load")
    for crash in (1, 2):  # reloaded at once
        kill_web_processes(app, signal.SIGKILL)
        wait_for(lambda: loads() == crash + 1, timeout=20, what=f"the page back after crash {crash}")
    kill_web_processes(app, signal.SIGKILL)  # the third within a minute
    shot = tmp_path / "window.png"
    # The offline page's background is FAF7F2.
    wait_for(lambda: x11.corner_colour(window, shot) == "FAF7F2", timeout=15,
             what=f"the offline page after the third crash (see {shot})")
    assert loads() == 3, "the page was reloaded at once after the third crash"
    wait_for(lambda: loads() == 4, timeout=15, what="the platform page again, from the offline page's retry")
    assert app.poll() is None


def test_page_that_closed_itself_leaves_a_window_the_close_button_closes(app_env, webdriver, wait_for, x11,
                                                                          tavolo_bin, tmp_path):
    # The driver starts the program through this wrapper, which records its exit status.
    status_file = tmp_path / "status"
    wrapper = tmp_path / "tavolo-status"
    wrapper.write_text(f'#!/bin/sh\n"{tavolo_bin}" "$@"\necho $? > "{status_file}"\n')
    wrapper.chmod(0o755)
    app_env["TAVOLO_URL"] = ""
    session = webdriver(app_env, binary=wrapper)
    wait_for(lambda: showing_offline_page(session), timeout=20, what="the offline page")
    session.execute("for (let i = 0; i < 10000; i++) clearTimeout(i)")  # no reload under our feet
    assert session.execute_async("""
      const done = arguments[0];
      window.casco.listen('casco://close-requested', () => {}).then(() => done('ok'), e => done(String(e)));""") == "ok"
    program = session.driver.browser_pids(tavolo_bin)[0]
    window = x11.find_window(program)
    session.execute("setTimeout(() => window.close(), 100)")
    time.sleep(1.5)
    # Only the view went: the window stays, empty, and the program runs on.
    assert x11.windows_of(program) and procs.alive(program)
    x11.screenshot(str(tmp_path / "empty-window.png"))

    x11.close(window)
    wait_for(lambda: status_file.exists() and status_file.read_text().strip(), timeout=10,
             what="the program's end after the close button")
    assert status_file.read_text().strip() == "0"
