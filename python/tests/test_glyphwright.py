"""The Python client against the engine the build made (GLW_LIBRARY)."""
import os
import shutil
import struct
import tempfile
import unittest

import glyphwright


def bitmap24(width, height, colours):
    """A 24-bit BMP of colours 0x00BBGGRR, rows top first."""
    stride = (width * 3 + 3) // 4 * 4
    rows = b""
    for y in reversed(range(height)):
        row = b"".join(bytes(((c >> 16) & 255, (c >> 8) & 255, c & 255))
                       for c in colours[y * width:(y + 1) * width])
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + len(rows), 0, 0, 54, 40, width,
                         height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return header + rows


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.boxes = []
        glyphwright.set_message_handler(
            lambda icon, buttons, title, text: self.boxes.append((icon, title, text)) or 1)

    def tearDown(self):
        glyphwright.set_message_handler(None)
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)


class ApplicationTest(Folder):
    def test_converts_a_picture_with_progress_events(self):
        with open(self.path("p.bmp"), "wb") as f:
            f.write(bitmap24(4, 3, [0x000000, 0x0000FF, 0xFFFFFF, 0x808080] * 3))
        self.assertEqual(glyphwright.picture_size(self.path("p.bmp")), (4, 3))
        events = []
        with glyphwright.Application() as app:
            app.Progression = events.append
            self.assertEqual(app.Progression, events.append)
            self.assertTrue(app.ConvImgVersASCII(self.path("p.bmp"), self.path("p.txt"), 1, -1, ""))
        with open(self.path("p.txt"), "rb") as f:
            self.assertEqual(f.read(), b"MH :\r\n" * 3)
        # Single precision, as the event passes it.
        self.assertEqual(len(events), 3)
        for got, wanted in zip(events, [0.0, 100 / 3, 200 / 3]):
            self.assertAlmostEqual(got, wanted, places=4)
        self.assertEqual(self.boxes, [])

    def test_a_handler_cancels_and_its_failure_reaches_the_caller(self):
        with open(self.path("p.bmp"), "wb") as f:
            f.write(bitmap24(2, 5, [0] * 10))
        app = glyphwright.Application()
        app.Progression = lambda percent: app.Annule()
        self.assertFalse(app.ConvImgVersASCII(self.path("p.bmp"), self.path("p.txt"), 1, 1))
        with open(self.path("p.txt"), "rb") as f:
            self.assertEqual(f.read(), b"MM\r\n")

        def broken(percent):
            raise KeyError("dans le gestionnaire")
        app.Progression = broken
        with self.assertRaises(KeyError):
            app.ConvImgVersASCII(self.path("p.bmp"), self.path("p.txt"), 1, 1)
        app.Progression = None
        self.assertTrue(app.ConvImgVersASCII(self.path("p.bmp"), self.path("p.txt"), 1, 1))

    def test_text_to_picture_and_its_error(self):
        with open(self.path("a.txt"), "wb") as f:
            f.write(b"MH\r\n:.\r\n")
        app = glyphwright.Application()
        self.assertTrue(app.ConvASCIIVersImg(self.path("a.txt"), self.path("a.bmp"), 1, 1, ""))
        self.assertEqual(glyphwright.picture_size(self.path("a.bmp")), (2, 3))
        with open(self.path("flat.txt"), "wb") as f:
            f.write(b"sans fin de ligne")
        with self.assertRaises(glyphwright.GlwError) as raised:
            app.ConvASCIIVersImg(self.path("flat.txt"), self.path("b.bmp"), 1, 1, "")
        self.assertEqual(raised.exception.number, 5)
        self.assertTrue(raised.exception.description.startswith(
            "Argument ou appel de procédure incorrect"))

    def test_colours_banner_and_boxes(self):
        app = glyphwright.Application()
        self.assertEqual(app.ConvCoul(200, 3), 51200)
        self.assertEqual(app.Luminosite(255), 85)
        self.assertEqual(app.Luminosite(0xFFFFFFFF), 255)
        self.assertEqual(app.GenerateurTexte("Ok", 3), "|¯| |/  \r\n|_| |¯\\ \r\n        \r\n")
        with self.assertRaises(glyphwright.GlwError) as raised:
            app.GenerateurTexte("Ok", 4)
        self.assertEqual(raised.exception.number, 9)
        self.assertIn("Erreur n°9", str(raised.exception))
        app.About()
        self.assertEqual(self.boxes[0][:2], (64, "A propos..."))
        # A picture that cannot be read is a box and a false result, not an error.
        self.assertFalse(app.ConvImgVersASCII(self.path("absent.png"), self.path("x.txt"), 1, 1))
        self.assertEqual(self.boxes[1][:2], (16, "Erreur n°53"))

    def test_picture_size_of_a_missing_file(self):
        with self.assertRaises(glyphwright.GlwError) as raised:
            glyphwright.picture_size(self.path("absent.png"))
        self.assertEqual(raised.exception.number, 53)


class VideoTest(Folder):
    def test_frames_to_video_and_back_with_events(self):
        os.mkdir(self.path("in"))
        os.mkdir(self.path("out"))
        for i in range(3):
            with open(self.path(f"in/{i:08d}.bmp"), "wb") as f:
                f.write(bitmap24(8, 8, [0x0000FF * (i + 1) & 0xFFFFFF] * 64))
        files, percents = [], []
        with glyphwright.Video() as video:
            video.ProgressionBMP2AVI = files.append
            video.ProgressionAVI2BMP = percents.append
            self.assertTrue(video.Bmp2Avi(0, self.path("in/00000000.bmp"), self.path("v.avi"), 5))
            self.assertTrue(video.Avi2Bmp(self.path("v.avi"), self.path("out")))
        self.assertEqual(len(files), 3)
        self.assertTrue(percents and percents[-1] == 100)
        self.assertEqual(sorted(os.listdir(self.path("out"))),
                         ["00000000.bmp", "00000001.bmp", "00000002.bmp"])


class LibraryTest(unittest.TestCase):
    def test_the_registry_finds_the_engine(self):
        folder = tempfile.mkdtemp()
        try:
            os.makedirs(os.path.join(folder, "Glyphwright"))
            with open(os.path.join(folder, "Glyphwright", "components.ini"), "w") as f:
                f.write("[glw.application]\nLibrary=/opt/x/libglw.so\n")
            saved = dict(os.environ)
            os.environ.pop("GLW_LIBRARY", None)
            os.environ["XDG_CONFIG_HOME"] = folder
            try:
                self.assertEqual(glyphwright.library_path(), "/opt/x/libglw.so")
            finally:
                os.environ.clear()
                os.environ.update(saved)
        finally:
            shutil.rmtree(folder)


if __name__ == "__main__":
    unittest.main()
