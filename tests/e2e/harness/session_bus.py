# SPDX-License-Identifier: MIT
"""Session buses that misbehave, and the single-instance service as a client sees it: a socket
that takes connections and never answers (or passes the first few through to a real bus), the
bus programs a launch may have started, and the service's names and calls (Gio). A bus daemon
of a test's own comes from services.start_bus_daemon."""
import contextlib
import socket
import threading
from pathlib import Path

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

BUS_NAME = "br.com.tavolo.app.SingleInstance"
OBJECT_PATH = "/br/com/tavolo/app/SingleInstance"
INTERFACE = "org.SingleInstance.DBus"


def bus_connection(address):
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def execute_callback(connection, argv, cwd="/", timeout_ms=60_000):
    """(True, reply) or (False, error text)."""
    try:
        reply = connection.call_sync(BUS_NAME, OBJECT_PATH, INTERFACE, "ExecuteCallback",
                                     GLib.Variant("(ass)", (argv, cwd)), None,
                                     Gio.DBusCallFlags.NONE, timeout_ms, None)
        return True, reply
    except GLib.Error as error:
        return False, error.message


def has_owner(connection) -> bool:
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "NameHasOwner", GLib.Variant("(s)", (BUS_NAME,)), None,
                                 Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


@contextlib.contextmanager
def bus_socket(app_env, path: Path, upstream: str | None = None, served: int = 0):
    """A socket where a bus would be (app_env points at it) that takes every connection and
    never says a word, except that the first `served` connections are passed through to the
    bus socket `upstream`."""
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(str(path))
    listener.listen(64)
    held = []
    stop = threading.Event()

    def accept():
        listener.settimeout(0.2)
        clients = 0
        while not stop.is_set():
            try:
                client = listener.accept()[0]
            except OSError:
                continue
            held.append(client)
            clients += 1
            if clients <= served:
                bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                bus.connect(upstream)
                held.append(bus)
                for source, target in ((client, bus), (bus, client)):
                    threading.Thread(target=_pump, args=(source, target), daemon=True).start()

    acceptor = threading.Thread(target=accept, daemon=True)
    acceptor.start()
    app_env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={path}"
    try:
        yield path
    finally:
        stop.set()
        acceptor.join()
        for connection in held:
            connection.close()
        listener.close()


def _pump(source: socket.socket, target: socket.socket) -> None:
    try:
        while data := source.recv(65536):
            target.sendall(data)
    except OSError:
        pass
    finally:
        for end in (source, target):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def unix_socket_path(address: str) -> str:
    """The socket of a "unix:path=…" or "unix:abstract=…" bus address, as socket.connect takes it."""
    fields = dict(part.split("=", 1) for part in address.removeprefix("unix:").split(","))
    return fields["path"] if "path" in fields else "\0" + fields["abstract"]


def bus_programs_started_for(home) -> list[str]:
    """Bus daemons, autolaunchers and accessibility-bus launchers whose environment has this
    HOME, wherever they now hang in the process tree (an autolaunched daemon detaches)."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            name = (entry / "comm").read_text().strip()
            if not name.startswith(("dbus-daemon", "dbus-launch", "at-spi")):
                continue
            if f"HOME={home}".encode() in (entry / "environ").read_bytes().split(b"\0"):
                found.append(f"{entry.name} {name}")
        except OSError:
            continue  # gone meanwhile
    return found
