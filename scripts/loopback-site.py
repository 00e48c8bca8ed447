#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A small web site on 127.0.0.1 for the maintainer's checks of installed packages
(scripts/clean-system-check.sh, scripts/upgrade-check.sh): the program is pointed at /page.

/page signs in as a site does: its first answer sets a long-lived, HttpOnly cookie `login`, and
its script keeps a value in localStorage (set on the first visit, only read later). Each load then
reports to /beacon what it brought along: the cookie the page's request carried and the stored
value.
Every report is a JSON line appended to --log, so a later start shows whether the web data
survived. /page?reload=MS reloads every MS milliseconds (a page that keeps working).

  loopback-site.py --port-file FILE --log FILE [--cert PEM --key PEM] [--token TEXT]
"""
import argparse
import http.cookies
import json
import os
import ssl
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Loopback site</title>
<style>body {{ background: #fff; color: #000; font: bold 64px sans-serif; }}</style></head>
<body><h1>Loopback site</h1><p id="state">loading</p>
<script>
const before = localStorage.getItem("login");
if (before === null) localStorage.setItem("login", {token});
const report = new URLSearchParams({{ cookie: {cookie}, storage: before ?? "",
                                     after: localStorage.getItem("login") ?? "" }});
fetch("/beacon?" + report).then(() => {{ document.getElementById("state").textContent = "reported"; }});
const reload = Number(new URLSearchParams(location.search).get("reload"));
if (reload > 0) setTimeout(() => location.reload(), reload);
</script></body></html>
"""


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--token", default="signed-in")
    options = parser.parse_args()
    lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args) -> None:
            pass

        def do_GET(self) -> None:
            url = urllib.parse.urlsplit(self.path)
            cookies = http.cookies.SimpleCookie(self.headers.get("Cookie", ""))
            cookie = cookies["login"].value if "login" in cookies else ""
            if url.path == "/page":
                # The cookie this load of the page came with (the beacon's own request would
                # carry the one this answer sets).
                body = PAGE.format(token=json.dumps(options.token), cookie=json.dumps(cookie)).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Cache-Control", "no-store")
                if not cookie:
                    secure = "; Secure" if options.cert else ""
                    self.send_header("Set-Cookie", f"login={options.token}; Max-Age=31536000; Path=/; "
                                                   f"HttpOnly; SameSite=Lax{secure}")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            elif url.path == "/beacon":
                query = urllib.parse.parse_qs(url.query)
                entry = {"cookie": query.get("cookie", [""])[0], "storage": query.get("storage", [""])[0],
                         "after": query.get("after", [""])[0],
                         "agent": self.headers.get("User-Agent", "")}
                with lock, open(options.log, "a", encoding="utf-8") as log:
                    log.write(json.dumps(entry) + "\n")
                self.send_response(204)
                self.end_headers()
            else:
                self.send_error(404)

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(options.port_file + ".new", "w") as port_file:
        port_file.write(str(server.server_address[1]))
    os.replace(options.port_file + ".new", options.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        sys.exit(0)


if __name__ == "__main__":
    main()
