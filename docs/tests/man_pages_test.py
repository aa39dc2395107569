# The man pages as man shows them: each page built by the build renders with
# "man -l" without a warning, in French, under its own name, and names the
# options its program has.
import os
import re
import subprocess
import sys
import unittest

MAN_DIR = sys.argv.pop(1)

# A piece each page must show once rendered.
PAGES = {
    "glw": ["NOM", "glw - l'atelier d'art ASCII", "img2txt", "--color", "NO_COLOR",
            "CODE DE SORTIE", "folion(1)"],
    "folion": ["folion - l'aperçu avant impression", "[Courier New:8]"],
    "setup": ["setup, uninstall - installe ou désinstalle", "uninstall.ini"],
    "tallix": ["tallix ZZPJPIAA", "LogTallix", "BaseUrl=http://127.0.0.1:8080"],
    "regsvr32": ["regsvr32 [/s] [/u] BIBLIOTHEQUE", "DllRegisterServer"],
    "glyphwright": ["glyphwright [FICHIER]", "OuvrirGLW"],
}


def render(page):
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    shown = subprocess.run(["man", "-l", os.path.join(MAN_DIR, page + ".1")],
                           env=env, capture_output=True, text=True, check=False)
    # Bold and underline are overstruck characters when not on a terminal.
    shown.stdout = re.sub(".\b", "", shown.stdout)
    return shown


class ManPages(unittest.TestCase):
    def test_each_page_renders(self):
        for page, pieces in PAGES.items():
            with self.subTest(page=page):
                shown = render(page)
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertEqual(shown.stderr, "")
                text = shown.stdout
                self.assertTrue(text.startswith(page + "(1)"), text[:80])
                for piece in pieces:
                    self.assertIn(piece, text.replace("\u2010\n", "").replace("‐", "-"))
                # No scdoc markup left over.
                self.assertNotIn("*", text.split("EXEMPLE")[0].replace("*.", ""))

    def test_roff_has_the_header(self):
        for page in PAGES:
            with self.subTest(page=page):
                with open(os.path.join(MAN_DIR, page + ".1"), encoding="utf-8") as f:
                    self.assertIn('.TH "%s" "1"' % page, f.read())


if __name__ == "__main__":
    unittest.main()
