#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The files of a folder served over https on 127.0.0.1, as a web server serves a published
repository (scripts/rehearse-release.sh: the repository under the real address's form, its host
name mapped to 127.0.0.1 in the clean systems that read it).

  loopback-repository.py --folder DIR --port PORT --cert PEM --key PEM [--log FILE]
"""
import argparse
import functools
import ssl
import sys
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log")
    options = parser.parse_args()
    log = open(options.log, "a", buffering=1, encoding="utf-8") if options.log else None

    class Handler(SimpleHTTPRequestHandler):
        # Connections kept open between requests, as apt uses them.
        protocol_version = "HTTP/1.1"

        def log_message(self, format: str, *args) -> None:
            if log:
                log.write("%s %s\n" % (self.log_date_time_string(), format % args))

    class Server(ThreadingHTTPServer):
        def shutdown_request(self, request) -> None:
            # A TLS connection ends with close_notify, as a web server ends it: apt on Debian 13
            # (OpenSSL) takes a connection closed without it for a truncated answer.
            try:
                request = request.unwrap()
            except (OSError, ValueError):
                pass
            super().shutdown_request(request)

    server = Server(("127.0.0.1", options.port), functools.partial(Handler, directory=options.folder))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("serving", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        sys.exit(0)


if __name__ == "__main__":
    main()
