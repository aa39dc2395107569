"""The module's own build backend: what pip gets from it."""
import base64
import csv
import hashlib
import importlib
import io
import os
import shutil
import sys
import tarfile
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def load_backend():
    # The backend's folder, as pyproject.toml's backend-path gives it to pip.
    folder = os.path.join(ROOT, "_backend")
    if folder not in sys.path:
        sys.path.insert(0, folder)
    return importlib.import_module("glyphwright_build")


class BackendTest(unittest.TestCase):
    def setUp(self):
        self.backend = load_backend()
        self.out = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.out)

    def test_it_needs_nothing_to_build(self):
        hooks = {"wheel": self.backend.get_requires_for_build_wheel,
                 "sdist": self.backend.get_requires_for_build_sdist,
                 "editable": self.backend.get_requires_for_build_editable}
        for name, hook in hooks.items():
            with self.subTest(name):
                self.assertEqual(hook(), [])

    def test_the_wheel_holds_the_module_typed_and_a_true_record(self):
        name = self.backend.build_wheel(self.out)
        self.assertEqual(name, "glyphwright-0.1.0-py3-none-any.whl")
        self.assertEqual(os.listdir(self.out), [name])
        with zipfile.ZipFile(os.path.join(self.out, name)) as wheel:
            files = set(wheel.namelist())
            with open(os.path.join(ROOT, "glyphwright", "__init__.py"), "rb") as f:
                self.assertEqual(wheel.read("glyphwright/__init__.py"), f.read())
            self.assertIn("glyphwright/py.typed", files)
            metadata = wheel.read("glyphwright-0.1.0.dist-info/METADATA").decode()
            for line in ("Name: glyphwright", "Version: 0.1.0", "Requires-Python: >=3.9"):
                self.assertIn(line + "\n", metadata)
            record = wheel.read("glyphwright-0.1.0.dist-info/RECORD").decode()
            rows = list(csv.reader(io.StringIO(record)))
            self.assertEqual({row[0] for row in rows}, files)
            for path, digest, size in rows:
                if path.endswith("RECORD"):
                    continue
                with self.subTest(path):
                    data = wheel.read(path)
                    expected = base64.urlsafe_b64encode(
                        hashlib.sha256(data).digest()).rstrip(b"=").decode()
                    self.assertEqual((digest, int(size)), (f"sha256={expected}", len(data)))

    def test_the_editable_wheel_points_at_this_folder(self):
        name = self.backend.build_editable(self.out)
        with zipfile.ZipFile(os.path.join(self.out, name)) as wheel:
            self.assertEqual(wheel.read("glyphwright_editable.pth").decode(), ROOT + "\n")
            self.assertNotIn("glyphwright/__init__.py", wheel.namelist())

    def test_the_source_archive_rebuilds(self):
        name = self.backend.build_sdist(self.out)
        with tarfile.open(os.path.join(self.out, name)) as archive:
            names = set(archive.getnames())
        base = "glyphwright-0.1.0/"
        for member in ("PKG-INFO", "pyproject.toml", "README.md", "_backend/glyphwright_build.py",
                       "glyphwright/__init__.py", "glyphwright/py.typed"):
            with self.subTest(member):
                self.assertIn(base + member, names)

    def test_a_failed_build_leaves_no_file(self):
        def broken(*args, **kwargs):
            raise OSError("disque plein")
        original = self.backend.zipfile.ZipFile.writestr
        self.backend.zipfile.ZipFile.writestr = broken
        try:
            with self.assertRaises(OSError):
                self.backend.build_wheel(self.out)
        finally:
            self.backend.zipfile.ZipFile.writestr = original
        self.assertEqual(os.listdir(self.out), [])


if __name__ == "__main__":
    unittest.main()
