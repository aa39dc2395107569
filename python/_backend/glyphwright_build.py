"""The module's own build backend (PEP 517), so that pip installs it offline
with what a plain venv holds: no setuptools or wheel to fetch.

It builds a pure-Python wheel of the glyphwright package (its .py files and
py.typed), an editable install (a .pth file naming this folder) and a source
archive. The metadata comes from the [project] table of pyproject.toml,
whose fields here are simple strings: name, version, description, readme,
requires-python, and authors as inline tables of name and email.
"""

import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_PACKAGE = "glyphwright"


def _project():
    """The [project] fields of pyproject.toml this backend knows."""
    with open(os.path.join(_ROOT, "pyproject.toml"), encoding="utf-8") as f:
        text = f.read()
    table = re.search(r"^\[project\]\s*$(.*?)(?=^\[|\Z)", text, re.M | re.S)
    if not table:
        raise ValueError("pyproject.toml : table [project] absente")
    fields = dict(re.findall(r'^([A-Za-z-]+)\s*=\s*"([^"]*)"\s*$', table.group(1), re.M))
    for required in ("name", "version"):
        if required not in fields:
            raise ValueError(f"pyproject.toml : champ {required} absent de [project]")
    fields["authors"] = re.findall(r'\{\s*name\s*=\s*"([^"]*)"\s*,\s*email\s*=\s*"([^"]*)"\s*\}',
                                   table.group(1))
    return fields


def _metadata(project):
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}",
             f"Version: {project['version']}"]
    if "description" in project:
        lines.append(f"Summary: {project['description']}")
    for name, email in project["authors"]:
        lines.append(f'Author-email: {name} <{email}>')
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    body = ""
    if "readme" in project:
        lines.append("Description-Content-Type: text/markdown")
        with open(os.path.join(_ROOT, project["readme"]), encoding="utf-8") as f:
            body = "\n" + f.read()
    return ("\n".join(lines) + "\n" + body).encode("utf-8")


def _package_files():
    """(archive name, path) of the package's files, in a stable order."""
    folder = os.path.join(_ROOT, _PACKAGE)
    names = sorted(n for n in os.listdir(folder) if n.endswith(".py") or n == "py.typed")
    return [(f"{_PACKAGE}/{n}", os.path.join(folder, n)) for n in names]


def _dist_name(project):
    return re.sub(r"[-_.]+", "_", project["name"]).lower()


def _write_wheel(wheel_directory, project, files, tag="py3-none-any"):
    """Writes the wheel of files [(archive name, bytes)] and returns its name."""
    dist = _dist_name(project)
    info = f"{dist}-{project['version']}.dist-info"
    files = files + [
        (f"{info}/METADATA", _metadata(project)),
        (f"{info}/WHEEL", (f"Wheel-Version: 1.0\nGenerator: {_PACKAGE}_build\n"
                           f"Root-Is-Purelib: true\nTag: {tag}\n").encode()),
        (f"{info}/top_level.txt", f"{_PACKAGE}\n".encode()),
    ]
    record = []
    for name, data in files:
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record.append(f"{name},sha256={digest},{len(data)}")
    record.append(f"{info}/RECORD,,")
    files.append((f"{info}/RECORD", ("\n".join(record) + "\n").encode()))
    wheel = f"{dist}-{project['version']}-{tag}.whl"
    # Written beside, then renamed: a failed build leaves no half wheel.
    final = os.path.join(wheel_directory, wheel)
    partial = final + ".partial"
    try:
        with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
            for name, data in files:
                entry = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
                entry.external_attr = 0o644 << 16
                entry.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(entry, data)
        os.replace(partial, final)
    finally:
        if os.path.exists(partial):
            os.remove(partial)
    return wheel


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    project = _project()
    return _write_wheel(wheel_directory, project,
                        [(name, _read(path)) for name, path in _package_files()])


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    project = _project()
    pth = (_ROOT + "\n").encode("utf-8")
    return _write_wheel(wheel_directory, project, [(f"{_PACKAGE}_editable.pth", pth)])


def build_sdist(sdist_directory, config_settings=None):
    project = _project()
    base = f"{_dist_name(project)}-{project['version']}"
    members = [("pyproject.toml", os.path.join(_ROOT, "pyproject.toml")),
               ("_backend/glyphwright_build.py", os.path.abspath(__file__))]
    if "readme" in project:
        members.append((project["readme"], os.path.join(_ROOT, project["readme"])))
    members += _package_files()
    archive = f"{base}.tar.gz"
    final = os.path.join(sdist_directory, archive)
    partial = final + ".partial"
    try:
        with tarfile.open(partial, "w:gz", format=tarfile.PAX_FORMAT) as tar:
            for name, data in [("PKG-INFO", _metadata(project))] + [
                    (n, _read(p)) for n, p in members]:
                entry = tarfile.TarInfo(f"{base}/{name}")
                entry.size = len(data)
                entry.mode = 0o644
                tar.addfile(entry, io.BytesIO(data))
        os.replace(partial, final)
    finally:
        if os.path.exists(partial):
            os.remove(partial)
    return archive
