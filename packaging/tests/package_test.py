# What "cmake --install" and the Debian package put where. The package is
# built by CPack into a folder of its own and checked with dpkg and lintian.
# With GLW_TEST_DPKG=1 (as root) it is also installed with dpkg, used as a
# user would (glw, man, pkg-config, the Python module) and removed again:
# that step changes the machine, so it is never part of the default run.
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.path.abspath(sys.argv.pop(1))
SOURCE = os.path.abspath(sys.argv.pop(1))

LIB = "usr/lib/x86_64-linux-gnu"


def cache_says(name, value):
    """Whether the build's CMake cache sets name to value."""
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        return any(line.startswith(name + ":") and line.strip().endswith("=" + value)
                   for line in f)


# The hardening flags are off in the sanitizer's build, whose binaries are
# never packaged for anyone.
HARDENED = cache_says("GLW_HARDEN", "ON") and not cache_says("GLW_SANITIZE", "ON")
VERSION = "0.1.0"


def docs(package):
    return {f"usr/share/doc/{package}/copyright", f"usr/share/doc/{package}/changelog.gz"}


# What each package holds.
PACKAGES = {
    "libglw1": {f"{LIB}/libglw.so.1", f"{LIB}/glyphwright/libglwqtpicture.so",
                f"{LIB}/glyphwright/libglwvideo.so", "usr/share/lintian/overrides/libglw1"}
    | docs("libglw1"),
    "libglw-dev": {"usr/include/glyphwright/glw.h", f"{LIB}/libglw.so",
                   f"{LIB}/pkgconfig/glw.pc", "usr/share/doc/libglw-dev/abi.md"}
    | docs("libglw-dev"),
    "glw": {"usr/bin/glw", "usr/share/man/man1/glw.1.gz",
            "usr/share/bash-completion/completions/glw", "usr/share/zsh/vendor-completions/_glw"}
    | docs("glw"),
    "glyphwright": {
        "usr/bin/folion", "usr/bin/regsvr32", "usr/bin/setup", "usr/bin/tallix",
        "usr/share/glyphwright/Site officiel Tarnwick.url",
        "usr/share/glyphwright/Site officiel de GLW.url",
        "usr/share/glyphwright/aide/aide.css", "usr/share/glyphwright/aide/index.html",
        "usr/share/glyphwright/video_cfg/Defaut.glwcfg",
        "usr/share/glyphwright/video_cfg/Matrix effect.glwcfg",
        "usr/share/icons/hicolor/scalable/apps/glyphwright.svg",
        "usr/share/man/man1/folion.1.gz", "usr/share/man/man1/regsvr32.1.gz",
        "usr/share/man/man1/setup.1.gz", "usr/share/man/man1/tallix.1.gz",
    } | docs("glyphwright"),
    "python3-glyphwright": {"usr/lib/python3/dist-packages/glyphwright/__init__.py",
                            "usr/lib/python3/dist-packages/glyphwright/py.typed"}
    | docs("python3-glyphwright"),
}
# The desktop program, when this build has it.
if os.path.exists(os.path.join(BUILD, "bin", "glyphwright")):
    PACKAGES["glyphwright"] |= {"usr/bin/glyphwright", "usr/share/man/man1/glyphwright.1.gz",
                                "usr/share/applications/glyphwright.desktop",
                                "usr/share/mime/packages/glyphwright.xml"}
EXPECTED = set().union(*PACKAGES.values())


def elf_files(root):
    """The ELF files under root, relative to it."""
    found = []
    for name in sorted(files_under(root)):
        path = os.path.join(root, name)
        if os.path.islink(path):
            continue
        with open(path, "rb") as f:
            if f.read(4) == b"\x7fELF":
                found.append(name)
    return found


def hardening_faults(path):
    """What the hardening of Debian packages would give and this binary
    lacks: read-only relocations bound at start, a position-independent
    executable, the stack protector and fortified libc calls where the
    binary calls libc functions that have fortified forms."""
    faults = []
    headers = run("readelf", "-W", "-h", "-l", "-d", "--dyn-syms", path).stdout
    if "GNU_RELRO" not in headers:
        faults.append("pas de RELRO")
    if "BIND_NOW" not in headers and not re.search(r"\(FLAGS_1\)\s+Flags:.*\bNOW\b", headers):
        faults.append("pas de BIND_NOW")
    if "DYN (" not in headers:
        faults.append("pas PIE")
    if "__stack_chk_fail" not in headers:
        faults.append("pas de protection de pile")
    return faults


def fortified_calls(path):
    """The fortified libc functions (__memcpy_chk...) a binary calls: the
    compiler puts them where it knows a buffer's size, so a binary whose
    calls all have sizes known only at run time has none."""
    calls = set()
    for line in run("readelf", "-W", "--dyn-syms", path).stdout.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[6] == "UND":
            name = fields[7].split("@")[0]
            if name.endswith("_chk") and name != "__stack_chk_fail":
                calls.add(name)
    return calls


def run(*command, **kw):
    return subprocess.run(command, capture_output=True, text=True, check=False, **kw)


def files_under(root):
    found = set()
    for folder, _dirs, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


class SearchPath(unittest.TestCase):
    def test_built_binaries_look_beside_themselves_only(self):
        # An empty entry in the search path ("$ORIGIN:") would make the loader
        # try every library in the working folder first.
        for folder in ["bin", "product"]:
            root = os.path.join(BUILD, folder)
            for name in sorted(os.listdir(root)):
                path = os.path.join(root, name)
                if not os.path.isfile(path):
                    continue
                with open(path, "rb") as f:
                    if f.read(4) != b"\x7fELF":
                        continue
                paths = [line for line in run("readelf", "-d", path).stdout.splitlines()
                         if "RUNPATH" in line or "RPATH" in line]
                for line in paths:
                    self.assertTrue(line.rstrip().endswith("[$ORIGIN]"), f"{path}: {line}")


class Install(unittest.TestCase):
    def test_staged_installation(self):
        stage = tempfile.mkdtemp()
        try:
            done = run("cmake", "--install", BUILD, "--prefix", "/usr",
                       env=dict(os.environ, DESTDIR=stage))
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(files_under(stage), EXPECTED)
            self.assertEqual(os.readlink(os.path.join(stage, LIB, "libglw.so")), "libglw.so.1")
            dynamic = run("readelf", "-d", os.path.join(stage, LIB, "libglw.so.1")).stdout
            self.assertIn("Library soname: [libglw.so.1]", dynamic)
            fortified = {}
            for binary in elf_files(stage):
                path = os.path.join(stage, binary)
                self.assertNotIn("RUNPATH", run("readelf", "-d", path).stdout, binary)
                if HARDENED:
                    self.assertEqual(hardening_faults(path), [], binary)
                fortified[binary] = fortified_calls(path)
            # Fortified calls in the engine and the programs: the flag was
            # in force.
            if HARDENED:
                for binary in [f"{LIB}/libglw.so.1", "usr/bin/glw", "usr/bin/setup"]:
                    self.assertTrue(fortified[binary], binary)
            # No registry: the soname finds the engine.
            self.assertFalse(os.path.exists(os.path.join(stage, "etc")))
            pc = run("pkg-config", "--libs", "--cflags", "glw",
                     env=dict(os.environ, PKG_CONFIG_PATH=os.path.join(stage, LIB, "pkgconfig"),
                              PKG_CONFIG_SYSROOT_DIR=stage))
            self.assertEqual(pc.returncode, 0, pc.stderr)
            self.assertEqual(pc.stdout.split(), [f"-I{stage}/usr/include/glyphwright",
                                                 f"-L{stage}/{LIB}", "-lglw"])
            # Another prefix: the generated files follow it.
            other = os.path.join(stage, "other")
            done = run("cmake", "--install", BUILD, "--prefix", other)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(other, "lib/x86_64-linux-gnu/pkgconfig/glw.pc")) as f:
                self.assertIn(f"libdir={other}/lib/x86_64-linux-gnu\n", f.read())
        finally:
            shutil.rmtree(stage)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp()
        made = run("cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.out)
        if made.returncode != 0:
            raise AssertionError(made.stdout + made.stderr)
        debs = sorted(f for f in os.listdir(cls.out) if f.endswith(".deb"))
        arch = {"python3-glyphwright": "all"}
        assert debs == sorted(f"{p}_{VERSION}_{arch.get(p, 'amd64')}.deb" for p in PACKAGES), debs
        cls.debs = {f.split("_")[0]: os.path.join(cls.out, f) for f in debs}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out)

    def test_each_package_holds_its_files(self):
        for package, deb in self.debs.items():
            listing = run("dpkg", "-c", deb)
            self.assertEqual(listing.returncode, 0, listing.stderr)
            names = set()
            for line in listing.stdout.splitlines():
                name = line.split(None, 5)[5].split(" -> ")[0]
                if not name.endswith("/"):
                    names.add(name[2:])
            self.assertEqual(names, PACKAGES[package], package)

    def test_control_fields(self):
        def fields(package):
            return run("dpkg-deb", "-f", self.debs[package], "Depends", "Recommends").stdout

        # The engine needs a few libraries; Qt and FFmpeg only for its
        # modules, which it runs without.
        engine = fields("libglw1").split("Recommends:")
        self.assertIn("libjpeg62-turbo", engine[0])
        self.assertNotIn("libqt6", engine[0])
        self.assertNotIn("libavcodec", engine[0])
        self.assertIn("libqt6gui6", engine[1])
        self.assertIn("libavcodec", engine[1])
        self.assertIn(f"libglw1 (= {VERSION})", fields("glw"))
        self.assertNotIn("libqt6", fields("glw"))
        window = fields("glyphwright")
        for dependency in ("libqt6widgets6", "libcurl4", f"libglw1 (= {VERSION})",
                           "qt6-image-formats-plugins", "qt6-translations-l10n", "xdg-utils"):
            self.assertIn(dependency, window)
        self.assertIn(f"libglw1 (= {VERSION})", fields("libglw-dev"))
        self.assertIn("python3", fields("python3-glyphwright"))
        control = tempfile.mkdtemp()
        try:
            run("dpkg-deb", "-e", self.debs["libglw1"], control)
            # No conffile: nothing for dpkg to ask about when the installer
            # wrote the system registry.
            self.assertFalse(os.path.exists(os.path.join(control, "conffiles")))
            with open(os.path.join(control, "shlibs")) as f:
                self.assertIn("libglw 1 libglw1", f.read())
            # ldconfig once, by the trigger; the scripts do not call it.
            with open(os.path.join(control, "triggers")) as f:
                self.assertEqual(f.read().split(), ["activate-noawait", "ldconfig"])
            for script in ("postinst", "postrm"):
                with open(os.path.join(control, script)) as f:
                    self.assertNotIn("ldconfig\n", f.read().replace("# ", ""))
        finally:
            shutil.rmtree(control)

    def test_lintian_finds_nothing_of_ours(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian n'est pas installé")
        checked = run("lintian", "--fail-on", "error,warning", *self.debs.values())
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    @unittest.skipUnless(os.environ.get("GLW_TEST_DPKG") == "1" and os.geteuid() == 0,
                         "GLW_TEST_DPKG=1 (root) installe et retire les paquets")
    def test_installs_runs_and_removes(self):
        for package in PACKAGES:
            if run("dpkg-query", "-W", package).returncode == 0:
                self.skipTest(package + " est déjà installé sur cette machine")
        # The system registry as setup run as root leaves it: the packages
        # neither ask about it nor remove it.
        registry = "/etc/xdg/Glyphwright/components.ini"
        if os.path.exists(registry):
            self.skipTest(registry + " existe déjà sur cette machine")
        made_folder = not os.path.isdir(os.path.dirname(registry))
        os.makedirs(os.path.dirname(registry), exist_ok=True)
        with open(registry, "w") as f:
            f.write("[GLW.Application]\nLibrary=/nulle/part/libglw.so\n")
        # The engine and the command line alone first, as a terminal user
        # installs them.
        done = run("dpkg", "-i", self.debs["libglw1"], self.debs["glw"], stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        try:
            # glw as a user with no registry of his own and none of root's.
            home = tempfile.mkdtemp()
            os.chown(home, 65534, 65534)
            sample = os.path.join(home, "sphere.png")
            shutil.copy(os.path.join(SOURCE, "samples/sphere.png"), sample)
            os.chmod(sample, 0o644)
            env = {"PATH": "/usr/bin:/bin", "HOME": home, "LC_ALL": "C.UTF-8"}

            def as_nobody():
                os.setgid(65534)
                os.setuid(65534)

            self.assertEqual(run("glw", "convcoul", "200", "3", env=env,
                                 preexec_fn=as_nobody).stdout, "51200\n")
            art = run("glw", "img2txt", sample, "-", "--width", "40", "--deform", "0.5", env=env,
                      preexec_fn=as_nobody)
            self.assertEqual(art.returncode, 0, art.stderr)
            self.assertEqual(len(art.stdout.splitlines()), 15)
            self.assertEqual(run("man", "-w", "glw", env=env).stdout,
                             "/usr/share/man/man1/glw.1.gz\n")
            done = run("dpkg", "-i", self.debs["libglw-dev"], self.debs["python3-glyphwright"],
                       stdin=subprocess.DEVNULL)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertEqual(run("pkg-config", "--libs", "glw", env=env).stdout.strip(), "-lglw")
            py = run("/usr/bin/python3", "-c", "import glyphwright; "
                     "print(glyphwright.library_path(), glyphwright.Application().ConvCoul(1, 1))",
                     env=env)
            self.assertEqual(py.stdout, "libglw.so.1 65793\n", py.stderr)
            shutil.rmtree(home)
        finally:
            removed = run("dpkg", "--purge", *reversed(list(PACKAGES)))
            self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        for package in PACKAGES:
            for name in PACKAGES[package]:
                self.assertFalse(os.path.exists("/" + name), name)
        with open(registry) as f:
            self.assertEqual(f.read(), "[GLW.Application]\nLibrary=/nulle/part/libglw.so\n")
        os.remove(registry)
        if made_folder:
            os.rmdir(os.path.dirname(registry))


if __name__ == "__main__":
    unittest.main()
