"""The Python client against the engine the build made (GLW_LIBRARY)."""
import inspect
import os
import pickle
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import typing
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

    def test_rows_in_memory_are_the_text_the_conversion_writes(self):
        greys = [0, 60, 130, 255, 255, 130, 60, 0]
        colours = [g | (g << 8) | (g << 16) for g in greys]
        picture = self.path("greys.bmp")
        with open(picture, "wb") as f:
            f.write(bitmap24(4, 2, colours))
        app = glyphwright.Application()
        app.ConvImgVersASCII(picture, self.path("greys.txt"), 1, 1, "")
        with open(self.path("greys.txt"), "rb") as f:
            written = f.read().decode("cp1252").replace("\r\n", "\n")
        self.assertEqual(glyphwright.render_text(picture), written)
        with open(picture, "rb") as f:
            content = f.read()
        rows = glyphwright.render_rows(content, colours=True)
        self.assertEqual([row.text for row in rows], written.splitlines())
        self.assertEqual([c for row in rows for c in row.colours], colours)
        # Two columns: each cell the mean of four greys, 111.
        self.assertEqual([r.text for r in glyphwright.render_rows(picture, columns=2)], ["::"])
        blocks = glyphwright.render_rows(picture, style="ramp", ramp="█▓▒░ ")
        self.assertEqual([r.text for r in blocks], ["█▓▒ ", " ▒▓█"])
        self.assertEqual(self.boxes, [])

    def test_a_crop_gives_the_rows_of_the_part_cut_out(self):
        colours = [(x * 40) | (y * 70) << 8 for y in range(3) for x in range(5)]
        whole, part = self.path("whole.bmp"), self.path("part.bmp")
        with open(whole, "wb") as f:
            f.write(bitmap24(5, 3, colours))
        with open(part, "wb") as f:
            f.write(bitmap24(2, 2, [colours[6], colours[7], colours[11], colours[12]]))
        cases = {"classic": {}, "ramp": {"style": "ramp"}, "columns": {"columns": 4}}
        for name, options in cases.items():
            with self.subTest(name):
                self.assertEqual(glyphwright.render_rows(whole, crop=(1, 1, 2, 2), colours=True,
                                                         **options),
                                 glyphwright.render_rows(part, colours=True, **options))
        refused = {"outside": (4, 0, 2, 2), "empty": (0, 0, 0, 0), "negative": (0, -1, 2, 2),
                   "tooLarge": (0, 0, 2**40, 1)}
        for name, crop in refused.items():
            with self.subTest(name), self.assertRaises(glyphwright.GlwError) as raised:
                glyphwright.render_rows(whole, crop=crop)
            self.assertEqual(raised.exception.number, 380)
            self.assertIn("recadrage", raised.exception.description)
        with self.assertRaises(ValueError):
            glyphwright.render_rows(whole, crop=(1, 2, 3))
        self.assertEqual(self.boxes, [])

    def test_rows_of_a_missing_or_damaged_picture_raise_and_show_no_box(self):
        with self.assertRaises(glyphwright.GlwError) as raised:
            glyphwright.render_rows(self.path("absent.png"))
        self.assertEqual(raised.exception.number, 53)
        with self.assertRaises(glyphwright.GlwError) as raised:
            glyphwright.render_rows(b"BM" + bytes(20))
        self.assertEqual(raised.exception.number, 481)
        self.assertEqual(self.boxes, [])

    def test_picture_size_of_a_missing_file(self):
        with self.assertRaises(glyphwright.GlwError) as raised:
            glyphwright.picture_size(self.path("absent.png"))
        self.assertEqual(raised.exception.number, 53)


class RaisingTest(Folder):
    """The Pythonic methods raise GlwError where the published ones show a box
    and answer False; the published ones still do."""

    def setUp(self):
        super().setUp()
        with open(self.path("p.bmp"), "wb") as f:
            f.write(bitmap24(4, 3, [0x000000, 0x0000FF, 0xFFFFFF, 0x808080] * 3))
        with open(self.path("damaged.bmp"), "wb") as f:
            f.write(b"BM" + bytes(20))
        with open(self.path("a.txt"), "wb") as f:
            f.write(b"MH\r\n:.\r\n")

    def test_failures_raise_with_the_number_and_text_and_show_no_box(self):
        app, video = glyphwright.Application(), glyphwright.Video()
        absent, out = self.path("absent.png"), self.path("out.txt")
        cases = {
            "missing picture": (lambda: app.picture_to_text(absent, out), 53,
                                "Fichier introuvable : " + absent),
            "damaged picture": (lambda: app.picture_to_text(self.path("damaged.bmp"), out), 481,
                                "Image incorrecte"),
            "zoom 0": (lambda: app.picture_to_text(self.path("p.bmp"), out, zoom=0), 380,
                       "Valeur de propriété incorrecte"),
            "height factor 0": (lambda: app.picture_to_text(self.path("p.bmp"), out,
                                                            height_factor=0), 380,
                                "facteur de hauteur 0"),
            "missing text": (lambda: app.text_to_picture(self.path("absent.txt"),
                                                         self.path("x.bmp")), 53,
                             "Fichier introuvable"),
            "rendering too large": (lambda: app.text_to_picture(self.path("a.txt"),
                                                                self.path("x.bmp"), 300), 6,
                                    "Dépassement de capacité"),
            "missing video": (lambda: video.video_to_frames(self.path("absent.avi"), self.dir),
                              0, "absent.avi"),
            "missing first frame": (lambda: video.frames_to_video(self.path("absent.bmp"),
                                                                  self.path("v.avi")),
                                    0, "absent.bmp"),
            "frame rate too large": (lambda: video.frames_to_video(self.path("p.bmp"),
                                                                   self.path("v.avi"), 40000),
                                     6, "Dépassement de capacité"),
        }
        for name, (call, number, text) in cases.items():
            with self.subTest(name):
                with self.assertRaises(glyphwright.GlwError) as raised:
                    call()
                self.assertEqual(raised.exception.number, number)
                self.assertIn(text, raised.exception.description)
                self.assertNotIn("\r", raised.exception.description)
                self.assertIn(text, str(raised.exception))
                self.assertEqual(self.boxes, [])
        self.assertFalse(os.path.exists(out))
        self.assertFalse(os.path.exists(self.path("v.avi")))

    def test_the_published_calls_still_show_the_box_and_answer_false(self):
        app, video = glyphwright.Application(), glyphwright.Video()
        cases = {
            "missing picture": (lambda: app.ConvImgVersASCII(
                self.path("absent.png"), self.path("x.txt"), 1, 1), "Erreur n°53"),
            "zoom 0": (lambda: app.ConvImgVersASCII(self.path("p.bmp"), self.path("x.txt"),
                                                    0, 1), "Erreur n°380"),
            "missing video": (lambda: video.Avi2Bmp(self.path("absent.avi"), self.dir), "GLW"),
        }
        for name, (call, title) in cases.items():
            with self.subTest(name):
                self.boxes.clear()
                self.assertIs(call(), False)
                self.assertEqual([box[1] for box in self.boxes][:1], [title])

    def test_a_success_writes_what_the_published_call_writes(self):
        app = glyphwright.Application()
        events = []
        app.Progression = events.append
        self.assertIsNone(app.picture_to_text(self.path("p.bmp"), self.path("p.txt"),
                                              height_factor=-1))
        with open(self.path("p.txt"), "rb") as f:
            self.assertEqual(f.read(), b"MH :\r\n" * 3)
        self.assertEqual(len(events), 3)
        self.assertIsNone(app.text_to_picture(self.path("a.txt"), self.path("a.bmp")))
        self.assertEqual(glyphwright.picture_size(self.path("a.bmp")), (2, 3))
        self.assertEqual(self.boxes, [])

    def test_a_cancel_raises_interruption_and_a_handler_failure_reaches_the_caller(self):
        app = glyphwright.Application()
        app.Progression = lambda percent: app.Annule()
        with self.assertRaises(glyphwright.GlwError) as raised:
            app.picture_to_text(self.path("p.bmp"), self.path("p.txt"))
        self.assertEqual(raised.exception.number, 18)
        self.assertIn("Interruption par l'utilisateur", raised.exception.description)

        def broken(percent):
            raise KeyError("dans le gestionnaire")
        app.Progression = broken
        with self.assertRaises(KeyError):
            app.picture_to_text(self.path("p.bmp"), self.path("p.txt"))
        app.Progression = None
        app.picture_to_text(self.path("p.bmp"), self.path("p.txt"))
        self.assertEqual(self.boxes, [])

    def test_a_box_of_another_thread_is_shown_during_a_raising_call(self):
        raising, published = glyphwright.Application(), glyphwright.Application()
        inside, shown = threading.Event(), threading.Event()

        def wait_for_the_other(percent):
            inside.set()
            shown.wait(10)

        raising.Progression = wait_for_the_other
        failure = []

        def run():
            try:
                raising.picture_to_text(self.path("p.bmp"), self.path("p.txt"))
            except glyphwright.GlwError as error:
                failure.append(error)

        worker = threading.Thread(target=run)
        worker.start()
        # The worker's call keeps its own boxes while this thread shows one.
        self.assertTrue(inside.wait(10))
        answer = published.ConvImgVersASCII(self.path("absent.png"), self.path("x.txt"), 1, 1)
        shown.set()
        worker.join()
        self.assertIs(answer, False)
        self.assertEqual([box[1] for box in self.boxes], ["Erreur n°53"])
        self.assertEqual(failure, [])
        with open(self.path("p.txt"), "rb") as f:
            self.assertEqual(f.read().count(b"\r\n"), 3)

    def test_without_a_handler_raising_prints_nothing_and_boxes_still_print(self):
        script = (
            "import glyphwright, sys\n"
            "app = glyphwright.Application()\n"
            "try:\n"
            "    app.picture_to_text(sys.argv[1], sys.argv[2])\n"
            "except glyphwright.GlwError as e:\n"
            "    print(e.number)\n"
            "print(app.ConvImgVersASCII(sys.argv[1], sys.argv[2], 1, 1))\n")
        absent = self.path("absent.png")
        done = subprocess.run([sys.executable, "-c", script, absent, self.path("x.txt")],
                              capture_output=True, text=True, env=dict(os.environ))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "53\nFalse\n")
        self.assertEqual(done.stderr, f"Erreur n°53: Fichier introuvable : {absent}\n")

    def test_values_out_of_range_raise_overflow_instead_of_wrapping(self):
        app, video = glyphwright.Application(), glyphwright.Video()
        self.assertEqual(app.ConvCoul(255, 3), app.ConvCoul(255, 3))
        cases = {
            "brightness 256": lambda: app.ConvCoul(256, 3),
            "brightness -1": lambda: app.ConvCoul(-1, 3),
            "rendering 300": lambda: app.ConvASCIIVersImg(self.path("a.txt"),
                                                          self.path("x.bmp"), 300, 1),
            "font 257": lambda: app.GenerateurTexte("Ok", 257),
            "frame rate 2**15": lambda: video.Bmp2Avi(0, self.path("p.bmp"),
                                                      self.path("v.avi"), 2**15),
            "window 2**31": lambda: video.Bmp2Avi(2**31, self.path("p.bmp"),
                                                  self.path("v.avi")),
        }
        for name, call in cases.items():
            with self.subTest(name):
                with self.assertRaises(glyphwright.GlwError) as raised:
                    call()
                self.assertEqual(raised.exception.number, 6)
        self.assertFalse(os.path.exists(self.path("x.bmp")))
        self.assertFalse(os.path.exists(self.path("v.avi")))
        self.assertEqual(self.boxes, [])


def public_functions():
    """(name, function) of every public function, method and property
    accessor of the module."""
    for name in glyphwright.__all__:
        value = getattr(glyphwright, name)
        if inspect.isfunction(value):
            yield name, value
        elif inspect.isclass(value):
            for member_name, member in vars(value).items():
                if member_name.startswith("_") and member_name not in ("__init__", "__enter__",
                                                                       "__exit__"):
                    continue
                if isinstance(member, property):
                    for accessor in (member.fget, member.fset):
                        if accessor:
                            yield f"{name}.{member_name}", accessor
                elif inspect.isfunction(member):
                    yield f"{name}.{member_name}", member
            for base in value.__mro__[1:]:
                if base.__module__ == glyphwright.__name__:
                    for member_name in ("close", "__enter__", "__exit__"):
                        if member_name in vars(base):
                            yield f"{name}.{member_name}", vars(base)[member_name]


class TypingTest(unittest.TestCase):
    def test_every_public_function_is_annotated(self):
        for name, function in public_functions():
            with self.subTest(name):
                hints = typing.get_type_hints(function)
                self.assertIn("return", hints)
                for parameter in inspect.signature(function).parameters.values():
                    if parameter.name != "self":
                        self.assertIn(parameter.name, hints)

    def test_every_public_name_has_a_docstring(self):
        for name in glyphwright.__all__:
            value = getattr(glyphwright, name)
            if inspect.isfunction(value) or inspect.isclass(value):
                with self.subTest(name):
                    self.assertTrue(inspect.getdoc(value))
        for name, function in public_functions():
            if function.__name__ == "__init__":
                continue  # told by the class's docstring
            owner = name.rsplit(".", 1)
            with self.subTest(name):
                # A property's setter shares its getter's docstring.
                self.assertTrue(function.__doc__ or len(owner) == 2 and inspect.getdoc(
                    getattr(getattr(glyphwright, owner[0]), owner[1])))

    def test_an_error_crosses_processes_whole(self):
        for number, text in [(53, "Fichier introuvable : a.png"), (0, "Le fichier n'existe pas.")]:
            with self.subTest(number):
                copy = pickle.loads(pickle.dumps(glyphwright.GlwError(number, text)))
                self.assertIsInstance(copy, glyphwright.GlwError)
                self.assertEqual((copy.number, copy.description), (number, text))
                self.assertEqual(str(copy), str(glyphwright.GlwError(number, text)))

    def test_the_package_is_marked_typed(self):
        folder = os.path.dirname(glyphwright.__file__)
        self.assertTrue(os.path.isfile(os.path.join(folder, "py.typed")))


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


class Named(os.PathLike):
    """A path object of the caller's own, as os.PathLike allows."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


class ArgumentTest(Folder):
    def setUp(self):
        super().setUp()
        with open(self.path("p.bmp"), "wb") as f:
            f.write(bitmap24(4, 3, [0x000000, 0x0000FF, 0xFFFFFF, 0x808080] * 3))
        with open(self.path("a.txt"), "wb") as f:
            f.write(b"MH\r\n:.\r\n")
        with open(self.path("important.doc"), "wb") as f:
            f.write(b"le rapport")

    def files(self):
        return sorted(os.listdir(self.dir))

    def test_a_nul_in_a_path_or_text_is_refused_and_nothing_is_written(self):
        app = glyphwright.Application()
        video = glyphwright.Video()
        nul_path = self.path("important.doc") + "\0.txt"
        rows = [
            ("picture to text, its text", lambda: app.ConvImgVersASCII(
                self.path("p.bmp"), nul_path, 1, 1, "")),
            ("picture to text, its picture", lambda: app.ConvImgVersASCII(
                self.path("p.bmp") + "\0x", self.path("x.txt"), 1, 1, "")),
            ("picture to text, its characters", lambda: app.ConvImgVersASCII(
                self.path("p.bmp"), self.path("x.txt"), 1, 1, "MH\0:.")),
            ("picture to text, a pathlib path", lambda: app.ConvImgVersASCII(
                self.path("p.bmp"), pathlib.Path(nul_path), 1, 1, "")),
            ("picture to text, a bytes path", lambda: app.ConvImgVersASCII(
                self.path("p.bmp"), os.fsencode(nul_path), 1, 1, "")),
            ("text to picture, its picture", lambda: app.ConvASCIIVersImg(
                self.path("a.txt"), self.path("important.doc") + "\0.bmp", 1, 1, "")),
            ("text to picture, its text", lambda: app.ConvASCIIVersImg(
                self.path("a.txt") + "\0", self.path("x.bmp"), 1, 1, "")),
            ("banner text", lambda: app.GenerateurTexte("Ok\0Ko", 3)),
            ("picture size", lambda: glyphwright.picture_size(self.path("p.bmp") + "\0")),
            ("frames to video, its video", lambda: video.Bmp2Avi(
                0, self.path("p.bmp"), self.path("important.doc") + "\0.avi", 5)),
            ("frames to video, its first frame", lambda: video.Bmp2Avi(
                0, self.path("p.bmp") + "\0", self.path("x.avi"), 5)),
            ("video to frames, its folder", lambda: video.Avi2Bmp(
                self.path("x.avi"), self.dir + "\0sous")),
        ]
        before = self.files()
        for name, call in rows:
            with self.subTest(name):
                with self.assertRaises(ValueError) as raised:
                    call()
                self.assertIn("caractère nul", str(raised.exception))
                self.assertEqual(self.files(), before)
                with open(self.path("important.doc"), "rb") as f:
                    self.assertEqual(f.read(), b"le rapport")
        self.assertEqual(self.boxes, [])

    def test_path_objects_are_taken_as_paths(self):
        app = glyphwright.Application()
        rows = [
            ("pathlib", pathlib.Path),
            ("pure posix path", pathlib.PurePosixPath),
            ("own PathLike", Named),
            ("bytes", os.fsencode),
            ("str", str),
        ]
        for name, kind in rows:
            with self.subTest(name):
                text = self.path(f"{name}.txt")
                self.assertTrue(app.ConvImgVersASCII(kind(self.path("p.bmp")), kind(text), 1, -1))
                with open(text, "rb") as f:
                    self.assertEqual(f.read(), b"MH :\r\n" * 3)
                self.assertEqual(glyphwright.picture_size(kind(self.path("p.bmp"))), (4, 3))
                picture = self.path(f"{name}.bmp")
                self.assertTrue(app.ConvASCIIVersImg(kind(self.path("a.txt")), kind(picture),
                                                     1, 1, ""))
                self.assertEqual(glyphwright.picture_size(picture), (2, 3))
        # The video's paths too, its destination (a Variant) among them.
        os.mkdir(self.path("in"))
        os.mkdir(self.path("out"))
        for i in range(2):
            with open(self.path(f"in/{i:08d}.bmp"), "wb") as f:
                f.write(bitmap24(8, 8, [0x00FF00] * 64))
        with glyphwright.Video() as video:
            folder = pathlib.Path(self.dir)
            self.assertTrue(video.Bmp2Avi(0, folder / "in" / "00000000.bmp", folder / "v.avi", 5))
            self.assertTrue(video.Avi2Bmp(Named(self.path("v.avi")), folder / "out"))
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["00000000.bmp", "00000001.bmp"])
        self.assertEqual(self.boxes, [])

    def test_other_path_types_are_refused(self):
        app = glyphwright.Application()
        for value in (12, 1.5, object()):
            with self.subTest(repr(value)):
                with self.assertRaises(TypeError):
                    app.ConvImgVersASCII(self.path("p.bmp"), value, 1, 1)


class ThreadTest(Folder):
    """One engine object used from several threads: its calls are serialised."""

    def picture(self, name, rows):
        with open(self.path(name), "wb") as f:
            f.write(bitmap24(16, rows, [0x000000, 0xFFFFFF, 0x0000FF, 0x808080] * 4 * rows))

    def test_close_from_another_thread_waits_for_the_running_call(self):
        self.picture("p.bmp", 40)
        app = glyphwright.Application()
        started, closing = threading.Event(), threading.Event()
        open_in_handler = []

        def handler(percent):
            open_in_handler.append(app._self is not None)
            if not started.is_set():
                started.set()
                closing.wait()
                # Leaves the closing thread the time to reach close(): the
                # test passes whatever the timing, it only tries harder.
                time.sleep(0.05)

        app.Progression = handler
        result = []
        worker = threading.Thread(target=lambda: result.append(
            app.ConvImgVersASCII(self.path("p.bmp"), self.path("p.txt"), 1, 1)))
        worker.start()
        started.wait()

        def close():
            closing.set()
            app.close()

        closer = threading.Thread(target=close)
        closer.start()
        worker.join()
        closer.join()
        self.assertEqual(result, [True])
        self.assertEqual(len(open_in_handler), 40)
        self.assertTrue(all(open_in_handler))
        with open(self.path("p.txt"), "rb") as f:
            self.assertEqual(f.read().count(b"\r\n"), 40)
        # Closed: a later call finds no object.
        with self.assertRaises(glyphwright.GlwError) as raised:
            app.ConvCoul(200, 3)
        self.assertEqual(raised.exception.number, 91)

    def test_close_from_a_handler_during_its_call_is_refused(self):
        self.picture("p.bmp", 4)
        app = glyphwright.Application()
        refused = []

        def handler(percent):
            try:
                app.close()
            except RuntimeError as e:
                refused.append(str(e))

        app.Progression = handler
        self.assertTrue(app.ConvImgVersASCII(self.path("p.bmp"), self.path("p.txt"), 1, 1))
        self.assertEqual(len(refused), 4)
        self.assertIn("pendant un appel en cours", refused[0])
        app.Progression = None
        app.close()
        with self.assertRaises(glyphwright.GlwError):
            app.ConvCoul(200, 3)

    def test_threads_sharing_one_object_get_their_own_text_every_time(self):
        threads, runs = 8, 30
        # Each thread its own picture and its own characters: text that
        # strays from one conversion into another shows.
        ramps = ["".join(chr(ord("A") + 3 * t + k) for k in range(3)) for t in range(threads)]
        expected = {}
        with glyphwright.Application() as app:
            for t in range(threads):
                width, height = 8 + 4 * t, 10 + 3 * t
                palette = [0x000000, 0x808080, 0xFFFFFF]
                colours = [palette[(x * (t + 1) + y) % 3] for y in range(height)
                           for x in range(width)]
                with open(self.path(f"p{t}.bmp"), "wb") as f:
                    f.write(bitmap24(width, height, colours))
                self.assertTrue(app.ConvImgVersASCII(self.path(f"p{t}.bmp"),
                                                     self.path(f"ref{t}.txt"), 1, 1, ramps[t]))
                with open(self.path(f"ref{t}.txt"), "rb") as f:
                    expected[t] = f.read()
                self.assertEqual(set(expected[t]) - set(b"\r\n"), set(ramps[t].encode()))
            app.Progression = lambda percent: None
            wrong = []

            def work(t):
                for run in range(runs):
                    out = self.path(f"out{t}-{run}.txt")
                    ok = app.ConvImgVersASCII(self.path(f"p{t}.bmp"), out, 1, 1, ramps[t])
                    with open(out, "rb") as f:
                        text = f.read()
                    if not ok or text != expected[t]:
                        wrong.append((t, run, ok))

            workers = [threading.Thread(target=work, args=(t,)) for t in range(threads)]
            for w in workers:
                w.start()
            for w in workers:
                w.join()
            self.assertEqual(wrong, [])
        self.assertEqual(self.boxes, [])


class LibraryTest(unittest.TestCase):
    def test_the_registry_finds_the_engine(self):
        folder = tempfile.mkdtemp()
        try:
            os.makedirs(os.path.join(folder, "Glyphwright"))
            registered = os.path.join(folder, "libglw.so")
            with open(registered, "wb"):
                pass
            saved = dict(os.environ)
            os.environ.pop("GLW_LIBRARY", None)
            os.environ["XDG_CONFIG_HOME"] = folder
            os.environ["XDG_CONFIG_DIRS"] = folder
            try:
                for library, found in [(registered, registered),
                                       # A stale entry is passed over.
                                       ("/opt/x/libglw.so", None)]:
                    with open(os.path.join(folder, "Glyphwright", "components.ini"), "w") as f:
                        f.write(f"[glw.application]\nLibrary={library}\n")
                    path = glyphwright.library_path()
                    if found:
                        self.assertEqual(path, found)
                    else:
                        self.assertNotEqual(path, library)
            finally:
                os.environ.clear()
                os.environ.update(saved)
        finally:
            shutil.rmtree(folder)

    def test_a_stale_user_entry_gives_way_to_the_systems(self):
        # The same order as every other client: the user's registry, then the
        # system's, an entry whose library is gone passed over.
        user, system = tempfile.mkdtemp(), tempfile.mkdtemp()
        try:
            engine = os.path.join(system, "libglw.so")
            with open(engine, "wb"):
                pass
            for folder, library in [(user, "/nulle/part/libglw.so"), (system, engine)]:
                os.makedirs(os.path.join(folder, "Glyphwright"))
                with open(os.path.join(folder, "Glyphwright", "components.ini"), "w") as f:
                    f.write(f"[GLW.Application]\nLibrary={library}\n")
            saved = dict(os.environ)
            os.environ.pop("GLW_LIBRARY", None)
            os.environ["XDG_CONFIG_HOME"] = user
            os.environ["XDG_CONFIG_DIRS"] = system
            try:
                self.assertEqual(glyphwright.library_path(), engine)
            finally:
                os.environ.clear()
                os.environ.update(saved)
        finally:
            shutil.rmtree(user)
            shutil.rmtree(system)


if __name__ == "__main__":
    unittest.main()
