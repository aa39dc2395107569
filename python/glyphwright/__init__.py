"""Glyphwright's conversion engine from Python.

A thin ctypes client of libglw (the C ABI of glw.h): the classes Application
and Video with the engine's own methods and names, their events as callables,
and the errors the engine raises as GlwError, carrying the error number and
its French description.

    import glyphwright

    app = glyphwright.Application()
    app.Progression = lambda pourcentage: print(f"{pourcentage:.0f} %")
    app.ConvImgVersASCII("photo.jpg", "photo.txt", 0.25, 0.5, "")

Paths may be str, bytes or any os.PathLike (pathlib.Path); a path or text
holding a NUL character is refused with ValueError, as open() refuses it,
since the engine would read it cut at that character.

The engine's objects are not thread-safe: the calls made on one object
(methods, events connected, close) are serialised, one at a time, whatever
thread makes them; close() waits for the running call to end. Objects of
their own on different threads convert side by side. A conversion is
cancelled from its own event handler (which may look at a flag another
thread sets): Annule() from another thread waits for the call it would stop.

The engine is found in the order every host follows: the library named by
the GLW_LIBRARY environment variable (and no other), else the one
registered for "GLW.Application" in the component registry (the user's,
then the system's), else libglw.so.1 where the system's loader looks.
"""

import configparser
import ctypes
import ctypes.util
import os
import threading
from typing import NamedTuple, Optional

__all__ = ["Application", "Video", "GlwError", "set_message_handler", "picture_size",
           "render_rows", "render_text", "Row", "library_path", "TRUE", "FALSE"]
__version__ = "0.1.0"

TRUE = -1
FALSE = 0


class GlwError(Exception):
    """An error the engine raised: its number and its French description."""

    def __init__(self, number, description):
        super().__init__(f"Erreur n°{number} : {description}")
        self.number = number
        self.description = description


class _Error(ctypes.Structure):
    _fields_ = [("number", ctypes.c_int32), ("description", ctypes.c_char * 512)]


_PROGRESSION = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(ctypes.c_float))
_BMP2AVI = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int32))
_MESSAGE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                            ctypes.c_char_p, ctypes.c_char_p)

_ROW = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32,
                        ctypes.POINTER(ctypes.c_char), ctypes.c_int32,
                        ctypes.POINTER(ctypes.c_int32), ctypes.c_int32)


class _RenderOptions(ctypes.Structure):
    _fields_ = [("zoom", ctypes.c_double), ("columns", ctypes.c_int32),
                ("maxRows", ctypes.c_int32), ("heightFactor", ctypes.c_double),
                ("ramp", ctypes.c_char_p), ("colours", ctypes.c_int32),
                ("style", ctypes.c_char_p), ("brightness", ctypes.c_double),
                ("contrast", ctypes.c_double), ("gamma", ctypes.c_double),
                ("autoLevels", ctypes.c_int32), ("invert", ctypes.c_int32),
                ("sharpen", ctypes.c_double), ("font", ctypes.c_char_p),
                ("orderedDither", ctypes.c_int32), ("sortRamp", ctypes.c_int32),
                ("remember", ctypes.c_int32), ("cropX", ctypes.c_int32),
                ("cropY", ctypes.c_int32), ("cropWidth", ctypes.c_int32),
                ("cropHeight", ctypes.c_int32)]


_c = ctypes
_obj = ctypes.c_void_p
_err = ctypes.POINTER(_Error)
# name: (result, argument types), in the order of glw.h.
_SIGNATURES = {
    "glw_CreateObject": (_obj, [_c.c_char_p]),
    "glw_Release": (None, [_obj]),
    "glw_FreeString": (None, [_c.c_void_p]),
    "glw_SetMessageHandler": (None, [_MESSAGE, _c.c_void_p]),
    "glw_Application_OnProgression": (None, [_obj, _PROGRESSION, _c.c_void_p]),
    "glw_Application_ConvCoul": (_c.c_int32, [_obj, _c.c_uint8, _c.c_uint8, _err]),
    "glw_Application_Luminosite": (_c.c_uint8, [_obj, _c.c_int32, _err]),
    "glw_Application_About": (None, [_obj, _err]),
    "glw_Application_APropos": (None, [_obj, _err]),
    "glw_Application_Annule": (None, [_obj, _err]),
    "glw_Application_OuvrirGLW": (_c.c_int32, [_obj, _c.c_char_p, _err]),
    "glw_Application_ConvImgVersASCII": (_c.c_int16, [_obj, _c.c_char_p, _c.c_char_p,
                                                      _c.c_double, _c.c_double, _c.c_char_p,
                                                      _c.c_int16, _err]),
    "glw_Application_ConvASCIIVersImg": (_c.c_int16, [_obj, _c.c_char_p, _c.c_char_p,
                                                      _c.c_uint8, _c.c_double, _c.c_char_p,
                                                      _c.c_int16, _err]),
    "glw_PictureSize": (_c.c_int, [_c.c_char_p, _c.POINTER(_c.c_int32),
                                   _c.POINTER(_c.c_int32), _err]),
    "glw_RenderText": (_c.c_int16, [_c.c_char_p, _c.c_void_p, _c.c_int64,
                                    _c.POINTER(_RenderOptions), _ROW, _c.c_void_p, _err]),
    "glw_Application_GenerateurTexte": (_c.c_void_p, [_obj, _c.POINTER(_c.c_void_p),
                                                      _c.POINTER(_c.c_uint8), _err]),
    "glw_Video_OnProgressionBMP2AVI": (None, [_obj, _BMP2AVI, _c.c_void_p]),
    "glw_Video_OnProgressionAVI2BMP": (None, [_obj, _PROGRESSION, _c.c_void_p]),
    "glw_Video_AnnuleOperation": (None, [_obj, _err]),
    "glw_Video_Bmp2Avi": (_c.c_int16, [_obj, _c.POINTER(_c.c_int32), _c.c_char_p,
                                       _c.c_char_p, _c.c_int16, _err]),
    "glw_Video_Avi2Bmp": (_c.c_int16, [_obj, _c.c_char_p, _c.c_char_p, _err]),
}


def _registered_library():
    home = os.environ.get("XDG_CONFIG_HOME") or os.path.expanduser("~/.config")
    folders = [home] + (os.environ.get("XDG_CONFIG_DIRS") or "/etc/xdg").split(":")
    for folder in folders:
        if not folder.startswith("/"):
            continue
        registry = configparser.ConfigParser(interpolation=None, strict=False)
        try:
            registry.read(os.path.join(folder, "Glyphwright", "components.ini"),
                          encoding="utf-8")
        except configparser.Error:
            continue  # a damaged registry means no class, as for every host
        for section in registry.sections():
            if section.lower() == "glw.application":
                library = registry[section].get("Library", "")
                if library.startswith("/"):
                    return library
    return None


def library_path():
    """The engine this module opens (see the module's help). A registry entry
    whose library is gone is passed over with a warning."""
    named = os.environ.get("GLW_LIBRARY")
    if named:
        return named
    registered = _registered_library()
    if registered and os.path.isfile(registered):
        return registered
    if registered:
        import sys
        print("Glyphwright : le registre des composants nomme un moteur qui ne se charge pas, "
              f"cherché ailleurs : Bibliothèque introuvable : {registered}", file=sys.stderr)
    return ctypes.util.find_library("glw") or "libglw.so.1"


_lib = None


def _engine():
    global _lib
    if _lib is None:
        lib = ctypes.CDLL(library_path())
        for name, (result, arguments) in _SIGNATURES.items():
            function = getattr(lib, name)
            function.restype = result
            function.argtypes = arguments
        _lib = lib
    return _lib


def _without_nul(data, value, what):
    if b"\0" in data:
        raise ValueError(f"{what} contient un caractère nul (\\0), que le moteur lirait "
                         f"coupé à cet endroit : {value!r}")
    return data


def _text(value):
    """A text argument in UTF-8; None is the empty text."""
    return _without_nul((value or "").encode("utf-8"), value, "le texte")


def _path(value):
    """A path argument: str, bytes or os.PathLike, in the file system's
    encoding; None is the empty path."""
    if value is None:
        return b""
    return _without_nul(os.fsencode(value), value, "le chemin")


def _variant(value):
    """A Variant argument: a path as a path, anything else by its string form."""
    if isinstance(value, (str, bytes, os.PathLike)):
        return _path(value)
    return _text(str(value))


def _checked(call, *arguments):
    err = _Error()
    result = call(*arguments, ctypes.byref(err))
    if err.number:
        raise GlwError(err.number, err.description.decode("utf-8", "replace"))
    return result


class _Object:
    _class_name = ""

    def __init__(self):
        # One call at a time on the engine's object, whatever the thread;
        # reentrant, for a handler that cancels during the call it serves.
        self._lock = threading.RLock()
        self._depth = 0  # calls under way, on the thread holding the lock
        self._self = None
        self._lib = _engine()
        self._self = self._lib.glw_CreateObject(self._class_name.encode())
        if not self._self:
            raise GlwError(429, f"Impossible de créer l'objet {self._class_name}")
        self._handlers = {}
        self._failure = None  # an exception raised by an event handler

    def close(self):
        """Releases the engine's object; the object is unusable after.

        Made during a call on another thread, it waits for that call to end;
        made from an event handler, during the call it serves, it is refused
        (RuntimeError): the call still uses the object."""
        lock = getattr(self, "_lock", None)
        if lock is None:
            return
        with lock:
            if self._depth:
                raise RuntimeError(f"close() pendant un appel en cours sur l'objet "
                                   f"{self._class_name} : il sera possible à la fin de l'appel")
            if self._self:
                self._lib.glw_Release(self._self)
                self._self = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()

    def _connect(self, register, kind, name, handler, convert, cancel):
        """Connects a Python callable to one of the object's events."""
        with self._lock:
            self._connect_locked(register, kind, name, handler, convert, cancel)

    def _connect_locked(self, register, kind, name, handler, convert, cancel):
        if handler is None:
            register(self._self, kind(), None)
            self._handlers.pop(name, None)
            return

        def relay(_user, value):
            try:
                handler(convert(value))
            except BaseException as failure:  # told to the caller after the method
                self._failure = failure
                cancel()

        callback = kind(relay)
        self._handlers[name] = (handler, callback)  # kept alive while connected
        register(self._self, callback, None)

    def _run(self, call, *arguments):
        with self._lock:
            self._depth += 1
            try:
                self._failure = None
                result = _checked(call, self._self, *arguments)
                if self._failure is not None:
                    failure, self._failure = self._failure, None
                    raise failure
                return result
            finally:
                self._depth -= 1

    def _cancel(self, call):
        with self._lock:
            _checked(call, self._self)


class Application(_Object):
    """GLW.Application: picture to text and back, colours, banner lettering.

    Progression: a callable taking the share done in percent (a float),
    called after each row or line of a conversion; None disconnects it.
    """

    _class_name = "GLW.Application"

    @property
    def Progression(self):
        return self._handlers.get("Progression", (None,))[0]

    @Progression.setter
    def Progression(self, handler):
        self._connect(self._lib.glw_Application_OnProgression, _PROGRESSION, "Progression",
                      handler, lambda p: p[0], self.Annule)

    def ConvImgVersASCII(self, sCheImg, sCheTxt, iZoom, dDeformeHauteur, sLesCaracteres="",
                         MontreProgression=True):
        return self._run(self._lib.glw_Application_ConvImgVersASCII, _path(sCheImg),
                         _path(sCheTxt), iZoom, dDeformeHauteur, _text(sLesCaracteres),
                         TRUE if MontreProgression else FALSE) != 0

    def ConvASCIIVersImg(self, sCheminTXT, sCheminIMG, bRendu, dDeformeHauteur,
                         sLesCaracteres="", MontreProgression=True):
        return self._run(self._lib.glw_Application_ConvASCIIVersImg, _path(sCheminTXT),
                         _path(sCheminIMG), bRendu, dDeformeHauteur, _text(sLesCaracteres),
                         TRUE if MontreProgression else FALSE) != 0

    def ConvCoul(self, bLum, bRendu):
        return self._run(self._lib.glw_Application_ConvCoul, bLum, bRendu)

    def Luminosite(self, Coul):
        # A Colour is 32 bits: 0xFFFFFFFF is -1, as in Basic.
        return self._run(self._lib.glw_Application_Luminosite,
                         ctypes.c_int32(Coul & 0xFFFFFFFF).value)

    def About(self):
        self._run(self._lib.glw_Application_About)

    def APropos(self):
        self._run(self._lib.glw_Application_APropos)

    def Annule(self):
        self._cancel(self._lib.glw_Application_Annule)

    def OuvrirGLW(self, OuvrirUnFichier=""):
        return self._run(self._lib.glw_Application_OuvrirGLW, _path(OuvrirUnFichier))

    def GenerateurTexte(self, sTxt, bRendu):
        """The banner lettering of sTxt in font bRendu (1 to 3), CR LF ended
        lines. The engine lower-cases the text it is given by reference; a
        Python string cannot change, so that form is left out."""
        text = ctypes.create_string_buffer(_text(sTxt))
        pointer = ctypes.c_void_p(ctypes.addressof(text))
        font = ctypes.c_uint8(bRendu)
        err = _Error()
        with self._lock:
            lettering = self._lib.glw_Application_GenerateurTexte(
                self._self, ctypes.byref(pointer), ctypes.byref(font), ctypes.byref(err))
        if pointer.value and pointer.value != ctypes.addressof(text):
            self._lib.glw_FreeString(pointer)
        if err.number:
            raise GlwError(err.number, err.description.decode("utf-8", "replace"))
        try:
            return ctypes.string_at(lettering).decode("utf-8")
        finally:
            self._lib.glw_FreeString(lettering)


class Video(_Object):
    """GLW.Video: a folder of BMP files to an AVI video and back.

    ProgressionBMP2AVI: a callable taking the number of the file being
    written; ProgressionAVI2BMP: a callable taking the share done in percent.
    """

    _class_name = "GLW.Video"

    @property
    def ProgressionBMP2AVI(self):
        return self._handlers.get("ProgressionBMP2AVI", (None,))[0]

    @ProgressionBMP2AVI.setter
    def ProgressionBMP2AVI(self, handler):
        self._connect(self._lib.glw_Video_OnProgressionBMP2AVI, _BMP2AVI, "ProgressionBMP2AVI",
                      handler, lambda p: p[0], self.AnnuleOperation)

    @property
    def ProgressionAVI2BMP(self):
        return self._handlers.get("ProgressionAVI2BMP", (None,))[0]

    @ProgressionAVI2BMP.setter
    def ProgressionAVI2BMP(self, handler):
        self._connect(self._lib.glw_Video_OnProgressionAVI2BMP, _PROGRESSION,
                      "ProgressionAVI2BMP", handler, lambda p: p[0], self.AnnuleOperation)

    def Bmp2Avi(self, FormhWnd, sCheminPremierBMP, sCheminDestAVI, iFPS=24):
        window = ctypes.c_int32(FormhWnd)
        return self._run(self._lib.glw_Video_Bmp2Avi, ctypes.byref(window),
                         _path(sCheminPremierBMP), _variant(sCheminDestAVI), iFPS) != 0

    def Avi2Bmp(self, sFichierAVI, sRepPourBMP):
        return self._run(self._lib.glw_Video_Avi2Bmp, _path(sFichierAVI),
                         _path(sRepPourBMP)) != 0

    def AnnuleOperation(self):
        self._cancel(self._lib.glw_Video_AnnuleOperation)


_message_handler = None


def set_message_handler(handler):
    """Routes the engine's message boxes to handler(icon, buttons, title,
    text), which returns the answer (1 OK, 2 Cancel, 6 Yes, 7 No); None
    restores the default (the box written to standard error)."""
    global _message_handler
    lib = _engine()
    if handler is None:
        _message_handler = None
        lib.glw_SetMessageHandler(_MESSAGE(), None)
        return

    def relay(_user, icon, buttons, title, text):
        try:
            return int(handler(icon, buttons, title.decode("utf-8"), text.decode("utf-8")))
        except Exception:  # an answer is owed to the engine whatever happens
            return 1

    _message_handler = _MESSAGE(relay)
    lib.glw_SetMessageHandler(_message_handler, None)


def picture_size(path):
    """The (width, height) in pixels of a picture file."""
    width, height = ctypes.c_int32(), ctypes.c_int32()
    _checked(_engine().glw_PictureSize, _path(path), ctypes.byref(width), ctypes.byref(height))
    return width.value, height.value


class Row(NamedTuple):
    """One row of ASCII art: its characters, and the colour (0x00BBGGRR) of
    each character's cell of the picture when colours were asked for."""
    text: str
    colours: Optional[list]


def render_rows(picture, columns=0, zoom=1.0, max_rows=0, height_factor=1.0, ramp="",
                colours=False, style="", brightness=0.0, contrast=1.0, gamma=1.0,
                auto_levels=False, invert=False, sharpen=0.0, font="", ordered_dither=False,
                sort_ramp=False, crop=None):
    """The rows of the ASCII art of a picture, made in memory: no file is
    written and no box is shown; failures raise GlwError.

    picture is a path (str, os.PathLike) or the picture's bytes (bytes,
    bytearray, memoryview). columns above 0 gives that many characters a line
    (and max_rows above 0 at most that many lines); else zoom scales the
    picture. height_factor 0.5 suits characters twice as high as wide. ramp
    lists the characters from the darkest ("" for "MH:. ").

    style "" is the text ConvImgVersASCII writes; "ramp", "dither" and
    "shape" are made for likeness, take any Unicode ramp, and heed the tone
    controls (brightness -1 to 1, contrast, gamma, auto_levels, invert,
    sharpen); "shape" draws its characters in font ("" for DejaVu Sans
    Mono). ordered_dither uses a regular pattern for "dither"; sort_ramp
    orders the ramp of "ramp" and "dither" by its characters' ink.

    crop=(x, y, width, height) makes the art of that rectangle of the picture
    alone, in its pixels from the top left corner (columns and zoom then
    apply to the rectangle); None for the whole picture. A rectangle that
    is empty or not inside the picture raises GlwError 380."""
    if crop is None:
        crop_box = (0, 0, 0, 0)
    else:
        crop_box = tuple(int(v) for v in crop)
        if len(crop_box) != 4:
            raise ValueError("crop : quatre nombres attendus (x, y, largeur, hauteur)")
        # (0, 0, 0, 0) is an empty rectangle here, not the whole picture.
        if crop_box == (0, 0, 0, 0):
            raise GlwError(380, "Valeur de propriété incorrecte : recadrage 0,0,0,0 vide "
                           "(largeur ou hauteur 0)")
        if not all(-2**31 <= v < 2**31 for v in crop_box):
            raise GlwError(380, "Valeur de propriété incorrecte : recadrage %d,%d,%d,%d hors "
                           "de l'image" % crop_box)
    if isinstance(picture, (bytes, bytearray, memoryview)):
        content = bytes(picture)
        path, data, size = None, ctypes.c_char_p(content), len(content)
    else:
        path, data, size = _path(picture), None, 0
    options = _RenderOptions(float(zoom), int(columns), int(max_rows), float(height_factor),
                             _text(ramp), 1 if colours else 0, _text(style),
                             float(brightness), float(contrast), float(gamma),
                             1 if auto_levels else 0, 1 if invert else 0, float(sharpen),
                             _text(font), 1 if ordered_dither else 0, 1 if sort_ramp else 0, 0,
                             *crop_box)
    rows = []

    def relay(_user, _y, _rows, text, length, cells, count):
        rows.append(Row(ctypes.string_at(text, length).decode("utf-8"),
                        list(cells[:count]) if cells else None))
        return 0

    callback = _ROW(relay)
    _checked(_engine().glw_RenderText, path, data, size, ctypes.byref(options), callback, None)
    return rows


def render_text(picture, **options):
    """The ASCII art of a picture as one string, lines ended by "\\n" (see
    render_rows for the options)."""
    return "".join(row.text + "\n" for row in render_rows(picture, **options))
