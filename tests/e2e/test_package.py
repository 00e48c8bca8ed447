# SPDX-License-Identifier: MIT
"""The Debian package, installed with apt-get on this machine and purged again at the end.

Builds nothing: it checks the .deb that scripts/package.sh made ($TAVOLO_DEB, else
build-pkg/tavolo_0.1.0_amd64.deb). lintian and the hardening of its binaries are checked on
the file itself. Installing needs root, so the tests that install skip when not root; CI runs
as root on a throwaway machine, where installing and purging is harmless.
"""
import configparser
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from harness import paths

PACKAGE = "tavolo"
DEB = Path(os.environ.get("TAVOLO_DEB") or paths.REPO / "build-pkg" / "tavolo_0.1.0_amd64.deb")
INSTALLED = Path("/usr/bin/tavolo")
DESKTOP_FILE = Path("/usr/share/applications/tavolo.desktop")
METAINFO = Path("/usr/share/metainfo/br.com.tavolo.app.metainfo.xml")
ICONS = {size: Path(f"/usr/share/icons/hicolor/{size}x{size}/apps/tavolo.png")
         for size in (16, 24, 32, 48, 64, 128, 256)}
SCALABLE_ICON = Path("/usr/share/icons/hicolor/scalable/apps/tavolo.svg")
DOCUMENTATION = [Path("/usr/share/man/man1/tavolo.1.gz"), Path("/usr/share/doc/tavolo/copyright"),
                 Path("/usr/share/doc/tavolo/changelog.gz")]


def run(*argv: str, timeout: float = 300) -> str:
    done = subprocess.run(argv, capture_output=True, text=True, timeout=timeout,
                          env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})
    assert done.returncode == 0, f"{' '.join(argv)} failed ({done.returncode}):\n{done.stdout}\n{done.stderr}"
    return done.stdout


def is_installed() -> bool:
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE], capture_output=True, text=True)
    return status.stdout.strip() == "install ok installed"


def package_files() -> list[Path]:
    """The regular files the installed package owns."""
    listed = run("dpkg-query", "-L", PACKAGE).splitlines()
    return [Path(p) for p in listed if Path(p).is_file() and not Path(p).is_symlink()]


def elf_files() -> list[Path]:
    return [p for p in package_files() if p.read_bytes()[:4] == b"\x7fELF"]


def depends() -> set[str]:
    """Package names in Depends, alternatives included, versions dropped."""
    field = run("dpkg-query", "-W", "-f=${Depends}", PACKAGE)
    return {re.sub(r"[ (:].*", "", alt.strip()) for item in field.split(",") for alt in item.split("|")}


def require_deb() -> Path:
    if not DEB.is_file():
        pytest.fail(f"{DEB} is missing: make it with scripts/package.sh", pytrace=False)
    return DEB


@pytest.fixture(scope="module")
def installed():
    require_deb()
    if os.geteuid() != 0:
        pytest.skip("installing the package with apt-get needs root "
                    "(CI runs these as root on a throwaway machine)")
    if is_installed():
        # CI's machine is throwaway, and what is installed there was left by an earlier run that
        # was stopped before it purged; anywhere else it may be somebody's copy, so we stop.
        if os.environ.get("CI") != "true":
            pytest.fail(f"{PACKAGE} is already installed here; purge it before this test "
                        "(the test purges what it installs)", pytrace=False)
        print(f"purging the {PACKAGE} that an earlier run left installed")
        run("apt-get", "purge", "-y", PACKAGE, timeout=300)
    run("apt-get", "install", "-y", "--no-install-recommends", str(DEB.resolve()), timeout=900)
    yield
    if is_installed():
        run("apt-get", "purge", "-y", PACKAGE)


def test_lintian_reports_no_error_or_warning():
    """Debian's package checker, pedantic and with informational tags shown (they may stay)."""
    done = subprocess.run(["lintian", "--pedantic", "--display-info", "--fail-on", "error,warning",
                           str(require_deb())], capture_output=True, text=True, timeout=600)
    problems = [line for line in done.stdout.splitlines() if line.startswith(("E:", "W:"))]
    assert problems == [] and done.returncode == 0, f"lintian ({done.returncode}):\n{done.stdout}{done.stderr}"


def test_binaries_are_hardened(tmp_path):
    """dpkg-buildflags' hardening, read back from each ELF file of the package with readelf:
    position-independent, RELRO with BIND_NOW and the stack protector; fortified C library calls
    in the executable. The module is built with _FORTIFY_SOURCE too, but none of its calls has a
    size known at compile time, so it has no fortified call to show (lintian agrees)."""
    subprocess.run(["dpkg-deb", "-x", str(require_deb()), str(tmp_path)], check=True)
    binaries = [p for p in tmp_path.rglob("*") if p.is_file() and p.read_bytes()[:4] == b"\x7fELF"]
    assert {p.name for p in binaries} == {"tavolo", "libtavolo-webview.so"}
    for binary in binaries:
        headers = run("readelf", "--file-header", "--program-headers", "--dynamic", "--wide", str(binary))
        symbols = run("readelf", "--dyn-syms", "--wide", str(binary))
        found = {
            "position-independent": re.search(r"Type:\s+DYN", headers) is not None,
            "RELRO": "GNU_RELRO" in headers,
            "BIND_NOW": re.search(r"\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b", headers) is not None,
            "stack protector": "__stack_chk_fail" in symbols,
        }
        if binary.name == "tavolo":
            found["PIE flag"] = re.search(r"\(FLAGS_1\).*\bPIE\b", headers) is not None
            found["fortified calls"] = re.search(r"\b__\w+_chk\b", symbols) is not None  # __memcpy_chk, ...
        assert all(found.values()), f"{binary.name} lacks {[k for k, v in found.items() if not v]}"


def test_package_fields_and_installed_files(installed):
    fields = run("dpkg-query", "-W", "-f=${Package} ${Version} ${Architecture}", PACKAGE)
    assert fields.split() == [PACKAGE, "0.1.0", "amd64"]
    for path in (INSTALLED, DESKTOP_FILE, METAINFO, *ICONS.values(), SCALABLE_ICON, *DOCUMENTATION):
        assert path.is_file(), f"{path} not installed"
    assert os.access(INSTALLED, os.X_OK)
    assert shutil.which("tavolo") == str(INSTALLED)
    # The shell's package-type query reads this marker: an installed .deb answers "deb".
    assert INSTALLED.read_bytes().count(b"__TAVOLO_PACKAGE_TYPE__=deb\0") == 1
    # Each icon has the size of the theme folder it sits in (PNG header: width, height).
    for size, icon in ICONS.items():
        header = icon.read_bytes()[:24]
        assert header[:8] == b"\x89PNG\r\n\x1a\n"
        assert (int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")) == (size, size)


def test_depends_cover_every_library_the_program_links(installed):
    """On a clean machine apt-get only brings what Depends names: every shared library the
    package's executables and modules need must come from a package listed there."""
    wanted = depends()
    own = {str(p) for p in package_files()}
    binaries = elf_files()
    assert INSTALLED in binaries
    missing = []
    for binary in binaries:
        resolved = run("ldd", str(binary))
        assert "not found" not in resolved, f"{binary}:\n{resolved}"
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", run("readelf", "-d", str(binary)))
        assert needed, f"{binary} needs no shared library?"
        for soname in needed:
            match = re.search(rf"^\s*{re.escape(soname)} => (\S+) \(", resolved, re.MULTILINE)
            assert match, f"{binary}: {soname} not resolved by ldd"
            library = os.path.realpath(match[1])
            if library in own:
                continue  # a module of ours, shipped in this package
            owner = subprocess.run(["dpkg-query", "-S", library], capture_output=True, text=True)
            if owner.returncode != 0:  # merged /usr: dpkg may know the /lib spelling
                owner = subprocess.run(["dpkg-query", "-S", library.removeprefix("/usr")],
                                       capture_output=True, text=True)
            assert owner.returncode == 0, f"{library} belongs to no package"
            packages = {re.sub(r":.*", "", p.strip()) for p in owner.stdout.split(": ", 1)[0].split(",")}
            if not packages & wanted:
                missing.append(f"{binary.name} needs {soname} from {', '.join(sorted(packages))}")
    assert missing == [], f"Depends ({', '.join(sorted(wanted))}) lacks:\n" + "\n".join(missing)


def test_installed_desktop_entry_and_metainfo(installed):
    run("desktop-file-validate", str(DESKTOP_FILE))
    run("appstreamcli", "validate", "--no-net", str(METAINFO))
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str
    entry.read(DESKTOP_FILE, encoding="utf-8")
    desktop = entry["Desktop Entry"]
    assert shutil.which(desktop["Exec"].split()[0]) == str(INSTALLED)
    assert desktop["Icon"] == "tavolo" and all(icon.stem == "tavolo" for icon in ICONS.values())
    assert desktop["Comment"] and desktop["Comment[pt_BR]"]
    assert "<launchable type=\"desktop-id\">tavolo.desktop</launchable>" in METAINFO.read_text()


def dark_share(window: int, display: str, shot: Path) -> float:
    """The share of dark pixels in the window: the offline page's heading, text and button."""
    subprocess.run(["import", "-display", display, "-window", str(window), str(shot)], check=True, timeout=30)
    light = subprocess.run(["convert", str(shot), "-colorspace", "Gray", "-threshold", "30%",
                            "-format", "%[fx:mean]", "info:"], capture_output=True, text=True, check=True).stdout
    return 1.0 - float(light)


def test_installed_program_opens_the_offline_page_and_closes(installed, app_env, launch, x11, desktop,
                                                              wait_for, tmp_path):
    app_env["TAVOLO_URL"] = ""
    app = launch(app_env, binary=INSTALLED)
    window = x11.find_window(app.pid)
    assert x11.title(window) == "Tavolo"
    # Docks group the window under the desktop entry by this class.
    wm_class = re.findall(r'"([^"]*)"', x11.xprop(window, "WM_CLASS"))
    startup_class = re.search(r"^StartupWMClass=(.*)$", DESKTOP_FILE.read_text(), re.MULTILINE)[1]
    assert wm_class[-1] == startup_class
    # The web engine comes from the module this package installed, not from a build tree.
    modules = {p for p in package_files() if p.suffix == ".so"}
    mapped = {Path(line.split()[-1]) for line in Path(f"/proc/{app.pid}/maps").read_text().splitlines()
              if line.split()[-1].endswith(".so") and "tavolo" in line.split()[-1]}
    assert mapped == modules, f"maps {mapped}, package has {modules}"
    shot = tmp_path / "installed.png"
    print("window screenshot:", shot)
    wait_for(lambda: dark_share(window, desktop.display, shot) > 0.002, timeout=15,
             what="the offline page painted in the window")
    x11.close(window)
    assert app.wait(timeout=15) == 0
    assert app.stderr() == ""


def test_installed_program_serves_its_offline_page(installed, app_env, webdriver, wait_for):
    app_env["TAVOLO_URL"] = ""
    session = webdriver(app_env, binary=INSTALLED)
    wait_for(lambda: session.url() == "tavolo://localhost/index.html", timeout=20, what="the offline page")
    wait_for(lambda: "Sem conexão" in session.execute("return document.body.innerText"), timeout=10,
             what="the offline page's text")
    assert session.title() == "Tavolo"
    assert session.driver.browser_pids(INSTALLED)


def test_purge_leaves_nothing_behind(installed):
    files = package_files()
    run("apt-get", "purge", "-y", PACKAGE)
    assert not is_installed()
    assert [str(p) for p in files if p.exists()] == []
