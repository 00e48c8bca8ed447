# SPDX-License-Identifier: MIT
"""Where the repository, the application and the minimal peer live."""
import os
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
BUILD = REPO / "build"
FIXTURES = REPO / "tests" / "e2e" / "fixtures"
PAGES = FIXTURES / "pages"
FILES = FIXTURES / "files"


def tavolo_bin() -> Path:
    """The application under test: $TAVOLO_BIN, else <repo>/build/tavolo."""
    return Path(os.environ.get("TAVOLO_BIN") or BUILD / "tavolo")


def peer_bin() -> Path:
    """The minimal GTK + WebKitGTK program: $TAVOLO_PEER_BIN, else build/bench/peers/minimal_webview."""
    return Path(os.environ.get("TAVOLO_PEER_BIN") or BUILD / "bench" / "peers" / "minimal_webview")
