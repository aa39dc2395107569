# What "cmake --install" and the Debian package put where. The package is
# built by CPack into a folder of its own and checked with dpkg and lintian.
# With GLW_TEST_DPKG=1 (as root) it is also installed with dpkg, used as a
# user would (glw, man, pkg-config, the Python module) and removed again:
# that step changes the machine, so it is never part of the default run.
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.path.abspath(sys.argv.pop(1))
SOURCE = os.path.abspath(sys.argv.pop(1))

EXPECTED = {
    "usr/bin/folion", "usr/bin/glw", "usr/bin/regsvr32", "usr/bin/setup", "usr/bin/tallix",
    "usr/include/glyphwright/glw.h",
    "usr/lib/libglw.so", "usr/lib/libglw.so.1", "usr/lib/libglwqtpicture.so",
    "usr/lib/libglwvideo.so", "usr/lib/pkgconfig/glw.pc",
    "usr/share/bash-completion/completions/glw", "usr/share/zsh/vendor-completions/_glw",
    "usr/share/doc/glyphwright/changelog.gz", "usr/share/doc/glyphwright/copyright",
    "usr/share/glyphwright/Site officiel Tarnwick.url",
    "usr/share/glyphwright/Site officiel de GLW.url",
    "usr/share/glyphwright/aide/aide.css", "usr/share/glyphwright/aide/index.html",
    "usr/share/glyphwright/video_cfg/Defaut.glwcfg",
    "usr/share/glyphwright/video_cfg/Matrix effect.glwcfg",
    "usr/share/icons/hicolor/scalable/apps/glyphwright.svg",
    "usr/share/man/man1/folion.1.gz", "usr/share/man/man1/glw.1.gz",
    "usr/share/man/man1/regsvr32.1.gz", "usr/share/man/man1/setup.1.gz",
    "usr/share/man/man1/tallix.1.gz",
}
# The desktop program, when this build has it.
if os.path.exists(os.path.join(BUILD, "bin", "glyphwright")):
    EXPECTED |= {"usr/bin/glyphwright", "usr/share/man/man1/glyphwright.1.gz",
                 "usr/share/applications/glyphwright.desktop",
                 "usr/share/mime/packages/glyphwright.xml"}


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
            self.assertEqual(os.readlink(os.path.join(stage, "usr/lib/libglw.so")), "libglw.so.1")
            dynamic = run("readelf", "-d", os.path.join(stage, "usr/lib/libglw.so.1")).stdout
            self.assertIn("Library soname: [libglw.so.1]", dynamic)
            for binary in ["usr/bin/glw", "usr/bin/setup", "usr/lib/libglw.so.1",
                           "usr/lib/libglwvideo.so", "usr/lib/libglwqtpicture.so"]:
                self.assertNotIn("RUNPATH", run("readelf", "-d",
                                                os.path.join(stage, binary)).stdout, binary)
            # No registry: the soname finds the engine.
            self.assertFalse(os.path.exists(os.path.join(stage, "etc")))
            pc = run("pkg-config", "--libs", "--cflags", "glw",
                     env=dict(os.environ, PKG_CONFIG_PATH=os.path.join(stage, "usr/lib/pkgconfig"),
                              PKG_CONFIG_SYSROOT_DIR=stage))
            self.assertEqual(pc.returncode, 0, pc.stderr)
            self.assertEqual(pc.stdout.split(), [f"-I{stage}/usr/include/glyphwright",
                                                 f"-L{stage}/usr/lib", "-lglw"])
            # Another prefix: the generated files follow it.
            other = os.path.join(stage, "other")
            done = run("cmake", "--install", BUILD, "--prefix", other)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(other, "lib/pkgconfig/glw.pc")) as f:
                self.assertIn(f"libdir={other}/lib\n", f.read())
        finally:
            shutil.rmtree(stage)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp()
        made = run("cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.out)
        if made.returncode != 0:
            raise AssertionError(made.stdout + made.stderr)
        debs = [f for f in os.listdir(cls.out) if f.endswith(".deb")]
        assert debs == ["glyphwright_0.1.0_amd64.deb"], debs
        cls.deb = os.path.join(cls.out, debs[0])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out)

    def test_lists_the_installed_files(self):
        listing = run("dpkg", "-c", self.deb)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        names = set()
        for line in listing.stdout.splitlines():
            name = line.split(None, 5)[5].split(" -> ")[0]
            if not name.endswith("/"):
                names.add(name[2:])
        self.assertEqual(names, EXPECTED)

    def test_control_fields(self):
        fields = run("dpkg-deb", "-f", self.deb, "Package", "Architecture", "Depends").stdout
        self.assertIn("Package: glyphwright", fields)
        self.assertIn("Architecture: amd64", fields)
        # From dpkg-shlibdeps: what the programs and libraries link.
        for dependency in ("libc6", "libqt6widgets6", "libavcodec", "libcurl4", "libpng16-16"):
            self.assertIn(dependency, fields)
        control = tempfile.mkdtemp()
        try:
            run("dpkg-deb", "-e", self.deb, control)
            # No conffile: nothing for dpkg to ask about when the installer
            # wrote the system registry.
            self.assertFalse(os.path.exists(os.path.join(control, "conffiles")))
            with open(os.path.join(control, "shlibs")) as f:
                self.assertIn("libglw 1 glyphwright", f.read())
        finally:
            shutil.rmtree(control)

    def test_lintian_finds_no_error(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian n'est pas installé")
        checked = run("lintian", "--fail-on", "error", self.deb)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    @unittest.skipUnless(os.environ.get("GLW_TEST_DPKG") == "1" and os.geteuid() == 0,
                         "GLW_TEST_DPKG=1 (root) installe et retire le paquet")
    def test_installs_runs_and_removes(self):
        if run("dpkg-query", "-W", "glyphwright").returncode == 0:
            self.skipTest("glyphwright est déjà installé sur cette machine")
        # The system registry as setup run as root leaves it: the package
        # neither asks about it nor removes it.
        registry = "/etc/xdg/Glyphwright/components.ini"
        if os.path.exists(registry):
            self.skipTest(registry + " existe déjà sur cette machine")
        made_folder = not os.path.isdir(os.path.dirname(registry))
        os.makedirs(os.path.dirname(registry), exist_ok=True)
        with open(registry, "w") as f:
            f.write("[GLW.Application]\nLibrary=/nulle/part/libglw.so\n")
        done = run("dpkg", "-i", self.deb, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        try:
            home = tempfile.mkdtemp()
            env = {"PATH": "/usr/bin:/bin", "HOME": home, "LC_ALL": "C.UTF-8"}
            self.assertEqual(run("glw", "convcoul", "200", "3", env=env).stdout, "51200\n")
            art = run("glw", "img2txt", os.path.join(SOURCE, "samples/sphere.png"), "-",
                      "--width", "40", "--deform", "0.5", env=env)
            self.assertEqual(art.returncode, 0, art.stderr)
            self.assertEqual(len(art.stdout.splitlines()), 15)
            self.assertEqual(run("man", "-w", "glw", env=env).stdout,
                             "/usr/share/man/man1/glw.1.gz\n")
            self.assertEqual(run("pkg-config", "--libs", "glw", env=env).stdout.strip(), "-lglw")
            py = run("/usr/bin/python3", "-c", "import glyphwright; "
                     "print(glyphwright.library_path(), glyphwright.Application().ConvCoul(1, 1))",
                     env=dict(env, PYTHONPATH=os.path.join(SOURCE, "python")))
            self.assertEqual(py.stdout, "libglw.so.1 65793\n", py.stderr)
            shutil.rmtree(home)
        finally:
            removed = run("dpkg", "-r", "glyphwright")
            self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertFalse(os.path.exists("/usr/bin/glw"))
        self.assertFalse(os.path.exists("/usr/lib/libglw.so.1"))
        run("dpkg", "--purge", "glyphwright")
        with open(registry) as f:
            self.assertEqual(f.read(), "[GLW.Application]\nLibrary=/nulle/part/libglw.so\n")
        os.remove(registry)
        if made_folder:
            os.rmdir(os.path.dirname(registry))


if __name__ == "__main__":
    unittest.main()
