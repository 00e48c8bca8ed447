# SPDX-License-Identifier: MIT
"""The Debian package, installed with apt-get on this machine and purged again at the end.

Checks the .deb that scripts/package.sh made ($TAVOLO_DEB, else the one in build-pkg/). lintian
and the hardening of its binaries are checked on the file itself. Installing needs root, so the
tests that install skip when not root; CI runs as root on a throwaway machine, where installing
and purging is harmless. The update channel is tried by packaging the same build tree again with
a throwaway key and publishing it with scripts/publish-repository.sh into a folder that this
machine's apt reads with the package's own APT source and keyring (nothing of the machine's apt
configuration is touched).
"""
import configparser
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from harness import paths
from harness.pictures import offline_page_drawn

PACKAGE = "tavolo"


def default_deb() -> Path:
    """The package scripts/package.sh makes without the repository key."""
    folder = paths.REPO / "build-pkg" / "no-channel"
    found = sorted(folder.glob("tavolo_*.deb"))
    return found[-1] if found else folder / "tavolo_<version>_amd64.deb"


DEB = Path(os.environ.get("TAVOLO_DEB") or default_deb())


def os_release() -> dict[str, str]:
    fields = {}
    for line in Path("/etc/os-release").read_text().splitlines():
        name, _, value = line.partition("=")
        fields[name] = value.strip('"')
    return fields


def project_version(cmakelists: Path) -> str:
    return re.search(r"^project\(tavolo VERSION (\S+)", cmakelists.read_text(), re.MULTILINE)[1]


def raised(version: str) -> str:
    """The next patch version: 0.1.0 -> 0.1.1."""
    major_minor, _, patch = version.rpartition(".")
    return f"{major_minor}.{int(patch) + 1}"


def release_suffix(release: dict[str, str]) -> str:
    """The package is built for this release, and its version says which: +deb12 on Debian 12; on
    Debian testing, which has no number in its os-release yet, +debNN~ with the number
    scripts/debian-releases.txt gives it (sorting before the released Debian's +debNN)."""
    if release.get("VERSION_ID", "").isdigit():
        return f"+deb{release['VERSION_ID']}"
    for line in (paths.REPO / "scripts" / "debian-releases.txt").read_text().splitlines():
        codename, number, status = (line.split() + ["", "", ""])[:3]
        if codename == release.get("VERSION_CODENAME") and status == "testing":
            return f"+deb{number}~"
    return ""


RELEASE = os_release()
UPSTREAM = project_version(paths.REPO / "CMakeLists.txt")
SUFFIX = release_suffix(RELEASE)
VERSION = f"{UPSTREAM}{SUFFIX}"
NEWER = f"{raised(UPSTREAM)}{SUFFIX}"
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
            # The compiler's version string, which Debian's packages strip with the symbols.
            "no .comment section": ".comment" not in run("readelf", "--section-headers", "--wide", str(binary)),
        }
        if binary.name == "tavolo":
            found["PIE flag"] = re.search(r"\(FLAGS_1\).*\bPIE\b", headers) is not None
            found["fortified calls"] = re.search(r"\b__\w+_chk\b", symbols) is not None  # __memcpy_chk, ...
        assert all(found.values()), f"{binary.name} lacks {[k for k, v in found.items() if not v]}"


def test_package_fields_and_installed_files(installed):
    fields = run("dpkg-query", "-W", "-f=${Package} ${Version} ${Architecture}", PACKAGE)
    assert fields.split() == [PACKAGE, VERSION, "amd64"]
    assert DEB.name == f"{PACKAGE}_{VERSION}_amd64.deb"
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


def test_installed_program_opens_the_offline_page_and_closes(installed, app_env, launch, x11,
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
    wait_for(lambda: offline_page_drawn(x11.picture(window, shot)), timeout=15,
             what="the offline page drawn in the window")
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


# The update channel. The build tree is the one the package under test came from (packages
# without the channel sit in its no-channel/ folder).
BUILD_TREE = DEB.parent.parent if DEB.parent.name == "no-channel" else DEB.parent
PACKAGE_SH = paths.REPO / "scripts" / "package.sh"
PUBLISH_SH = paths.REPO / "scripts" / "publish-repository.sh"


class Signer:
    """A throwaway OpenPGP key in a gpg home of its own."""

    def __init__(self, home: Path, name: str):
        self.home = home
        home.mkdir(mode=0o700)
        self.env = {**os.environ, "GNUPGHOME": str(home)}
        self.gpg("--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key",
                 f"{name} <{name}@localhost>", "ed25519", "sign", "1d")
        listing = self.gpg("--with-colons", "--list-secret-keys")
        self.fingerprint = re.search(r"^fpr:+([0-9A-F]+):", listing, re.MULTILINE)[1]
        self.public = home / "public.asc"
        self.public.write_text(self.gpg("--armor", "--export", self.fingerprint))
        self.secret = home / "secret.asc"
        self.secret.write_text(self.gpg("--pinentry-mode", "loopback", "--passphrase", "", "--armor",
                                        "--export-secret-keys", self.fingerprint))

    def gpg(self, *args: str) -> str:
        done = subprocess.run(["gpg", "--batch", *args], capture_output=True, text=True, env=self.env, timeout=60)
        assert done.returncode == 0, f"gpg {' '.join(args)}: {done.stderr}"
        return done.stdout

    def close(self) -> None:
        subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=self.env, capture_output=True)


@pytest.fixture(scope="module")
def signers(tmp_path_factory):
    folder = tmp_path_factory.mktemp("keys")
    made = {name: Signer(folder / name, name) for name in ("maintainer", "stranger")}
    yield made
    for signer in made.values():
        signer.close()


def package_with(out: Path, key: Path | None, uri: str = "", version: str = "",
                 home: Path | None = None) -> subprocess.CompletedProcess:
    """scripts/package.sh on the build tree; with HOME, as a maintainer's shell runs it (gpg's
    default home under it, no GNUPGHOME)."""
    env = {**os.environ, "TAVOLO_PACKAGE_OUT": str(out), "TAVOLO_REPOSITORY_URI": uri,
           "TAVOLO_PACKAGE_VERSION": version, "TAVOLO_REPOSITORY_KEY": str(key) if key else ""}
    if home:
        env.pop("GNUPGHOME", None)
        env["HOME"] = str(home)
    return subprocess.run([str(PACKAGE_SH), "--from", str(BUILD_TREE)], capture_output=True, text=True,
                          env=env, timeout=600)


def publish(repo: Path, signer: Signer, *debs: Path, cwd: Path | None = None) -> subprocess.CompletedProcess:
    return subprocess.run([str(PUBLISH_SH), str(repo), *map(str, debs)], capture_output=True, text=True,
                          env={**signer.env, "TAVOLO_SIGNING_KEY": signer.fingerprint}, timeout=300, cwd=cwd)


def made(out: Path, pattern: str) -> Path:
    found = list(out.glob(pattern))
    assert len(found) == 1, f"{out}: {found}"
    return found[0]


@pytest.fixture(scope="module")
def channel_packages(signers, tmp_path_factory):
    """The build tree packaged with the maintainer's throwaway key for a repository in a local
    folder: tavolo and tavolo-apt-source of the version under test, and of a raised one. Run as
    a maintainer's shell would, with a home of its own and no GNUPGHOME."""
    folder = tmp_path_factory.mktemp("channel")
    uri = f"file://{folder / 'repo'}"
    (folder / "home").mkdir()
    debs = {}
    for name, version in (("old", ""), ("new", NEWER)):
        done = package_with(folder / name, signers["maintainer"].public, uri, version, home=folder / "home")
        assert done.returncode == 0, done.stdout + done.stderr
        debs[name] = made(folder / name, "tavolo_*.deb")
        debs[f"{name} source"] = made(folder / name, "tavolo-apt-source_*_all.deb")
    return folder, debs


def test_apt_source_package_ships_the_key_and_a_signed_by_source(channel_packages, signers, tmp_path):
    folder, debs = channel_packages
    assert debs["old source"].name == f"tavolo-apt-source_{VERSION}_all.deb"
    assert "tavolo-apt-source" in run("dpkg-deb", "--field", str(debs["old"]), "Depends")
    subprocess.run(["dpkg-deb", "-x", str(debs["old source"]), str(tmp_path)], check=True)
    source = (tmp_path / "etc/apt/sources.list.d/tavolo.sources").read_text()
    fields = dict(line.split(": ", 1) for line in source.splitlines())
    assert fields == {"Types": "deb", "URIs": f"file://{folder / 'repo'}", "Suites": RELEASE["VERSION_CODENAME"],
                      "Components": "main", "Signed-By": "/usr/share/keyrings/tavolo-archive-keyring.gpg"}
    keyring = tmp_path / "usr/share/keyrings/tavolo-archive-keyring.gpg"
    # A binary keyring (APT reads no armour under .gpg) with the public key alone.
    assert not keyring.read_bytes().startswith(b"-----BEGIN")
    listing = run("gpg", "--batch", "--show-keys", "--with-colons", str(keyring))
    assert re.findall(r"^fpr:+([0-9A-F]+):", listing, re.MULTILINE) == [signers["maintainer"].fingerprint]
    assert not re.search(r"^sec", listing, re.MULTILINE)
    conffiles = run("dpkg-deb", "--info", str(debs["old source"]), "conffiles").split()
    assert conffiles == ["/etc/apt/sources.list.d/tavolo.sources"]
    # apt checks the https repository against the system's CA bundle, which nothing else brings
    # before tavolo (itself fetched through this source) is installed.
    assert "ca-certificates" in re.split(r"[\s,]+", run("dpkg-deb", "--field", str(debs["old source"]), "Depends"))


def test_apt_source_changelog_follows_the_version(channel_packages, tmp_path):
    """Each release's tavolo-apt-source has a changelog entry of its own version."""
    debs = channel_packages[1]
    for name, upstream in (("old source", UPSTREAM), ("new source", raised(UPSTREAM))):
        subprocess.run(["dpkg-deb", "-x", str(debs[name]), str(tmp_path / name)], check=True)
        changelog = subprocess.run(["zcat", str(tmp_path / name / "usr/share/doc/tavolo-apt-source/changelog.gz")],
                                   capture_output=True, text=True, check=True).stdout
        assert changelog.splitlines()[0].startswith(f"tavolo-apt-source ({upstream}) "), changelog


def test_packaging_with_a_key_leaves_no_gpg_home_or_agent(channel_packages):
    """The key is read in a gpg home of the script's own: the maintainer's ~/.gnupg is neither
    made nor used, and no gpg-agent is left running for any home."""
    home = channel_packages[0] / "home"
    assert list(home.iterdir()) == []
    agents = []
    for proc in Path("/proc").glob("[0-9]*"):
        try:
            argv = (proc / "cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if argv and argv[0].endswith(b"gpg-agent") and any(str(home).encode() in a for a in argv):
            agents.append(b" ".join(argv).decode())
    assert agents == []


@pytest.mark.parametrize("which", ["old", "old source", "new source"])
def test_lintian_on_the_channel_packages(channel_packages, which):
    done = subprocess.run(["lintian", "--pedantic", "--display-info", "--fail-on", "error,warning",
                           str(channel_packages[1][which])], capture_output=True, text=True, timeout=600)
    problems = [line for line in done.stdout.splitlines() if line.startswith(("E:", "W:"))]
    assert problems == [] and done.returncode == 0, f"lintian ({done.returncode}):\n{done.stdout}{done.stderr}"


def apt_of(root: Path, contents: Path) -> list[str]:
    """Options of an apt with a private configuration: the APT source tavolo-apt-source ships
    (its Signed-By pointing at the keyring as shipped), nothing of this machine's sources."""
    for folder in ("lists/partial", "archives/partial", "etc/sources.list.d", "etc/preferences.d"):
        (root / folder).mkdir(parents=True, exist_ok=True)
    keyring = "/usr/share/keyrings/tavolo-archive-keyring.gpg"
    source = (contents / "etc/apt/sources.list.d/tavolo.sources").read_text()
    (root / "etc/sources.list.d/tavolo.sources").write_text(source.replace(keyring, str(contents) + keyring))
    (root / "status").write_text("")
    return ["-o", f"Dir::Etc::SourceList={root / 'none.list'}",
            "-o", f"Dir::Etc::SourceParts={root / 'etc/sources.list.d'}",
            "-o", f"Dir::Etc::Preferences={root / 'none.pref'}",
            "-o", f"Dir::Etc::PreferencesParts={root / 'etc/preferences.d'}",
            "-o", f"Dir::State::Lists={root / 'lists'}", "-o", f"Dir::State::status={root / 'status'}",
            "-o", f"Dir::Cache={root}", "-o", f"Dir::Cache::Archives={root / 'archives'}",
            "-o", "APT::Sandbox::User=root", "-o", "Debug::NoLocking=1"]


@pytest.mark.parametrize("signer, accepted", [("maintainer", True), ("stranger", False)])
def test_apt_takes_updates_only_from_the_repository_the_package_trusts(channel_packages, signers, tmp_path,
                                                                      signer, accepted):
    """The APT source and keyring tavolo-apt-source installs read a repository that
    publish-repository.sh made: signed by the maintainer's key, apt offers the newer tavolo;
    signed by any other key, apt refuses the repository."""
    folder, debs = channel_packages
    contents = tmp_path / "contents"
    subprocess.run(["dpkg-deb", "-x", str(debs["old source"]), str(contents)], check=True)
    repo = folder / "repo"
    shutil.rmtree(repo, ignore_errors=True)
    for name in ("old", "old source", "new", "new source"):
        done = publish(repo, signers["maintainer"], debs[name])
        assert done.returncode == 0, done.stdout + done.stderr
    if signer == "stranger":
        # publish-repository.sh refuses to sign packages that do not trust its key, so the
        # stranger's repository is the maintainer's, signed again by the stranger.
        stranger = signers[signer]
        dists = repo / "dists" / RELEASE["VERSION_CODENAME"]
        (dists / "InRelease").write_text(stranger.gpg("--local-user", stranger.fingerprint, "--clearsign",
                                                      "--output", "-", str(dists / "Release")))
        (dists / "Release.gpg").unlink()
    options = apt_of(tmp_path / "apt", contents)
    update = subprocess.run(["apt-get", *options, "update"], capture_output=True, text=True, timeout=120)
    policy = subprocess.run(["apt-cache", *options, "policy", PACKAGE], capture_output=True, text=True, timeout=60)
    candidate = re.search(r"Candidate: (\S+)", policy.stdout)
    if accepted:
        assert update.returncode == 0 and not re.search(r"^(W|E):", update.stdout + update.stderr, re.MULTILINE), \
            update.stdout + update.stderr
        assert candidate and candidate[1] == NEWER, policy.stdout
        latest = repo / "latest" / f"tavolo-apt-source_{RELEASE['VERSION_CODENAME']}_all.deb"
        assert latest.read_bytes() == debs["new source"].read_bytes()
    else:
        assert update.returncode != 0 and "is not signed" in update.stderr, update.stdout + update.stderr
        assert not candidate or candidate[1] == "(none)", policy.stdout


@pytest.mark.parametrize("case", ["secret key given as the repository's key", "tavolo without update channel",
                                  "apt source trusting another key", "version naming no release",
                                  "published version changed", "no channel into a release's folder"])
def test_channel_refuses(case, channel_packages, signers, tmp_path):
    """What the scripts refuse, each with a message: a secret key would be published inside
    every package; a repository its own systems cannot check, or whose published file changed
    under the same version, breaks every installed copy's updates."""
    folder, debs = channel_packages
    maintainer = signers["maintainer"]
    repo = tmp_path / "repo"
    out = tmp_path / "out"
    if case == "secret key given as the repository's key":
        done = package_with(out, maintainer.secret, "file:///nowhere")
        expected = "holds a secret key"
        assert not list(out.glob("*.deb"))
    elif case == "tavolo without update channel":
        done = package_with(out, None)
        assert done.returncode == 0, done.stdout + done.stderr
        assert "none: TAVOLO_REPOSITORY_KEY is not set" in done.stdout and not list(out.glob("tavolo-apt-source_*"))
        done = publish(repo, maintainer, made(out, "tavolo_*.deb"))
        expected = "has no update channel"
    elif case == "apt source trusting another key":
        done = publish(repo, signers["stranger"], debs["old source"])
        expected = "ships a keyring without the signing key"
    elif case == "version naming no release":
        # No suffix, and a testing suffix (~) on a released Debian's number.
        for version in ("0.1.0", "0.1.0+deb13~"):
            done = package_with(out / version, maintainer.public, "file:///nowhere", version)
            assert done.returncode == 0, done.stdout + done.stderr
            done = publish(repo, maintainer, made(out / version, "tavolo-apt-source_*.deb"))
            assert done.returncode != 0 and "names no Debian release" in done.stderr, done.stderr
        expected = "names no Debian release"
    elif case == "no channel into a release's folder":
        # Packaging without the key (to try the package alone) where a release's packages are:
        # refused, and the release's packages stay as they were.
        out.mkdir()
        release = [shutil.copy(debs[name], out) for name in ("old", "old source")]
        done = package_with(out, None)
        expected = "holds the packages of a run with the repository key"
        assert sorted(out.iterdir()) == sorted(map(Path, release))
        assert all(Path(copy).read_bytes() == debs[name].read_bytes()
                   for copy, name in zip(release, ("old", "old source")))
    else:
        assert publish(repo, maintainer, debs["old source"]).returncode == 0
        # The same version again, with other contents (another address in its APT source).
        done = package_with(out, maintainer.public, "file:///elsewhere", VERSION)
        assert done.returncode == 0, done.stdout + done.stderr
        done = publish(repo, maintainer, made(out, "tavolo-apt-source_*.deb"))
        expected = "already published with other contents"
    assert done.returncode != 0, done.stdout + done.stderr
    assert expected in done.stderr, done.stderr


def test_publish_takes_paths_relative_to_the_callers_folder(channel_packages, signers, tmp_path):
    """As "Publishing a release" writes it: the repository and the packages named from the
    maintainer's folder, not by absolute paths."""
    debs = channel_packages[1]
    (tmp_path / "build-pkg").mkdir()
    for name in ("old", "old source"):
        shutil.copy(debs[name], tmp_path / "build-pkg")
    done = publish(Path("repo"), signers["maintainer"],
                   *(Path("build-pkg") / debs[name].name for name in ("old", "old source")), cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    suite = RELEASE["VERSION_CODENAME"]
    published = tmp_path / "repo" / "pool" / suite / "main" / "t"
    assert {p.name for p in published.rglob("*.deb")} == {debs["old"].name, debs["old source"].name}
    assert (tmp_path / "repo" / "dists" / suite / "InRelease").is_file()


def source_tree_copy(into: Path) -> Path:
    """The project's files, copied: those git tracks or would track or, in a copy of the tree
    without its .git (scripts/release-chroot.sh brings one to another release), every file outside
    the build folders."""
    if (paths.REPO / ".git").exists():
        listed = subprocess.run(["git", "-C", str(paths.REPO), "ls-files", "-z", "--cached", "--others",
                                 "--exclude-standard"], capture_output=True, check=True).stdout
        names = listed.decode().split("\0")
    else:
        tops = [top for top in paths.REPO.iterdir() if not top.name.startswith("build")]
        names = [str(p.relative_to(paths.REPO)) for top in tops for p in [top, *top.rglob("*")]]
    for name in filter(None, names):
        source = paths.REPO / name
        if source.is_file():
            (into / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, into / name)
    return into


def test_raised_version_reaches_the_package_of_an_existing_build_tree(tmp_path):
    """Step 1 of a release in a clone that has released before: the version raised in
    CMakeLists.txt, then scripts/package.sh in its existing build tree. The package's version
    must follow (cpack reads it from the configured tree), and the version must have its
    changelog entry."""
    tree = source_tree_copy(tmp_path / "tree")
    build = tmp_path / "build"
    configure = ["cmake", "-S", str(tree), "-B", str(build), "-DCMAKE_INSTALL_PREFIX=/usr",
                 "-DTAVOLO_DPKG_BUILDFLAGS=ON", "-DTAVOLO_BUILD_TESTS=OFF", "-DTAVOLO_BUILD_BENCH=OFF"]
    run(*configure)

    def configured_version() -> str:
        config = (build / "CPackConfig.cmake").read_text()
        return re.search(r'^set\(CPACK_DEBIAN_PACKAGE_VERSION "([^"]*)"\)', config, re.MULTILINE)[1]

    assert configured_version() == VERSION
    cmakelists = tree / "CMakeLists.txt"
    cmakelists.write_text(cmakelists.read_text().replace(f"project(tavolo VERSION {UPSTREAM} ",
                                                         f"project(tavolo VERSION {raised(UPSTREAM)} ", 1))
    run(*configure)
    assert configured_version() == NEWER

    # Without its changelog entry the package is refused before anything is packed.
    done = subprocess.run([str(tree / "scripts" / "package.sh"), "--from", str(build)], capture_output=True,
                          text=True, timeout=300, env={**os.environ, "TAVOLO_REPOSITORY_KEY": ""})
    assert done.returncode != 0 and f"newest entry is {UPSTREAM}, the project's version {raised(UPSTREAM)}" \
        in done.stderr, done.stdout + done.stderr
    assert not list(build.rglob("*.deb"))


def test_package_script_tools_come_with_its_packages():
    """scripts/package.sh installs the "build" and "package" roles of scripts/debian-packages.txt
    and nothing else (as in a clean chroot of another release): every tool it calls must come
    from those packages or from what every minimal Debian has (priority required)."""
    script = (paths.REPO / "scripts" / "package.sh").read_text()
    tools = set(re.search(r"^for tool in ([^;]+);", script, re.MULTILINE)[1].split())
    tools |= {"gpg", "gpgconf", "gzip", "md5sum", "file", "dpkg-architecture", "objcopy"}
    roles = set(run(str(paths.REPO / "scripts" / "install-deps.sh"), "--list", "build", "package").split())
    brought = run("apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests", "--no-conflicts",
                  "--no-breaks", "--no-replaces", "--no-enhances", "--installed", *sorted(roles))
    missing = []
    for tool in sorted(tools):
        found = shutil.which(tool)
        assert found, f"{tool} is not installed here"
        owner = subprocess.run(["dpkg-query", "-S", os.path.realpath(found)], capture_output=True, text=True)
        if owner.returncode != 0:  # merged /usr: dpkg may know the /bin spelling
            owner = subprocess.run(["dpkg-query", "-S", os.path.realpath(found).removeprefix("/usr")],
                                   capture_output=True, text=True)
        assert owner.returncode == 0, f"{found} belongs to no package"
        package = re.sub(r":.*", "", owner.stdout.split(": ", 1)[0])
        priority = run("dpkg-query", "-W", "-f=${Priority}", package)
        # Brought by a listed package (directly or as its dependency), or on every minimal Debian.
        if priority != "required" and package not in roles and not re.search(rf"^{re.escape(package)}$", brought,
                                                                              re.MULTILINE):
            missing.append(f"{tool} (from {package})")
    assert missing == [], f"package.sh calls tools its packages do not bring: {missing}"
