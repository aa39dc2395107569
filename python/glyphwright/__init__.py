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

The published methods behave as the engine's: a failure it reports in a box
(a missing picture, a zoom of 0) shows the box and returns False. The
Pythonic methods beside them (Application.picture_to_text and
text_to_picture, Video.frames_to_video and video_to_frames) show no box and
raise GlwError instead, with the box's number and French text:

    try:
        app.picture_to_text("photo.jpg", "photo.txt", zoom=0.25, height_factor=0.5)
    except glyphwright.GlwError as error:
        print(error.number, error.description)

The module is typed (py.typed): every public name carries its annotations.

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
import sys
from typing import (Any, Callable, Dict, List, NamedTuple, Optional, Tuple, TypeVar,
                    Union)

__all__ = ["Application", "Video", "GlwError", "set_message_handler", "picture_size",
           "render_rows", "render_text", "Row", "library_path", "TRUE", "FALSE", "PathArg",
           "MessageHandler"]
__version__ = "0.1.0"

TRUE = -1
FALSE = 0

#: A path: str, bytes or any os.PathLike (pathlib.Path).
PathArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
#: A message box handler: (icon, buttons, title, text) -> the answer.
MessageHandler = Callable[[int, int, str, str], int]

_T = TypeVar("_T")


class GlwError(Exception):
    """An error the engine raised: its number and its French description.

    number 18 (Interruption par l'utilisateur) is a conversion cancelled
    before its end; number 0 a failure the engine told in a box without a
    number, its text being the description."""

    number: int
    description: str

    def __init__(self, number: int, description: str) -> None:
        super().__init__(f"Erreur n°{number} : {description}" if number else description)
        self.number = number
        self.description = description

    def __reduce__(self) -> Tuple[Any, Tuple[int, str]]:
        # Pickled with both its arguments, so that it crosses processes
        # (multiprocessing, concurrent.futures) whole.
        return (type(self), (self.number, self.description))


class _Error(ctypes.Structure):
    _fields_ = [("number", ctypes.c_int32), ("description", ctypes.c_char * 512)]


_PROGRESSION = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(ctypes.c_float))
_BMP2AVI = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int32))
_MESSAGE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                            ctypes.c_char_p, ctypes.c_char_p)
_ERROR_MESSAGE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int32)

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
    "glw_SetErrorMessageHandler": (None, [_ERROR_MESSAGE, _c.c_void_p]),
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
    "glw_RenderTextSized": (_c.c_int16, [_c.c_char_p, _c.c_void_p, _c.c_int64,
                                         _c.POINTER(_RenderOptions), _c.c_size_t, _ROW,
                                         _c.c_void_p, _err]),
    "glw_Application_GenerateurTexte": (_c.c_void_p, [_obj, _c.POINTER(_c.c_void_p),
                                                      _c.POINTER(_c.c_uint8), _err]),
    "glw_Video_OnProgressionBMP2AVI": (None, [_obj, _BMP2AVI, _c.c_void_p]),
    "glw_Video_OnProgressionAVI2BMP": (None, [_obj, _PROGRESSION, _c.c_void_p]),
    "glw_Video_AnnuleOperation": (None, [_obj, _err]),
    "glw_Video_Bmp2Avi": (_c.c_int16, [_obj, _c.POINTER(_c.c_int32), _c.c_char_p,
                                       _c.c_char_p, _c.c_int16, _err]),
    "glw_Video_Avi2Bmp": (_c.c_int16, [_obj, _c.c_char_p, _c.c_char_p, _err]),
}


def _registered_library() -> Optional[str]:
    libraries = _registered_libraries()
    return libraries[0] if libraries else None


def _registered_libraries() -> List[str]:
    """Every library registered for the engine, in the order they are
    tried: the user's registry, then each system-wide one."""
    found: List[str] = []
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
                    found.append(library)
                break
    return found


def library_path() -> str:
    """The engine this module opens (see the module's help). A registry entry
    whose library is gone is passed over with a warning."""
    named = os.environ.get("GLW_LIBRARY")
    if named:
        return named
    for registered in _registered_libraries():
        if os.path.isfile(registered):
            return registered
        print("Glyphwright : le registre des composants nomme un moteur qui ne se charge pas, "
              f"cherché ailleurs : Bibliothèque introuvable : {registered}", file=sys.stderr)
    return ctypes.util.find_library("glw") or "libglw.so.1"


_lib: Optional[ctypes.CDLL] = None


def _engine() -> ctypes.CDLL:
    global _lib
    if _lib is None:
        lib = ctypes.CDLL(library_path())
        for name, (result, arguments) in _SIGNATURES.items():
            function = getattr(lib, name)
            function.restype = result
            function.argtypes = arguments
        _lib = lib
    return _lib


def _without_nul(data: bytes, value: object, what: str) -> bytes:
    if b"\0" in data:
        raise ValueError(f"{what} contient un caractère nul (\\0), que le moteur lirait "
                         f"coupé à cet endroit : {value!r}")
    return data


def _text(value: Optional[str]) -> bytes:
    """A text argument in UTF-8; None is the empty text."""
    return _without_nul((value or "").encode("utf-8"), value, "le texte")


def _path(value: Optional[PathArg]) -> bytes:
    """A path argument: str, bytes or os.PathLike, in the file system's
    encoding; None is the empty path."""
    if value is None:
        return b""
    return _without_nul(os.fsencode(value), value, "le chemin")


def _variant(value: object) -> bytes:
    """A Variant argument: a path as a path, anything else by its string form."""
    if isinstance(value, (str, bytes, os.PathLike)):
        return _path(value)
    return _text(str(value))


def _in_range(value: int, low: int, high: int) -> int:
    """An integer argument of a fixed size: one it cannot hold raises
    GlwError 6 (overflow), as the engine's own arguments do, where ctypes
    would silently keep its low bits."""
    number = int(value)
    if not low <= number <= high:
        raise GlwError(6, f"Dépassement de capacité : {number} hors de {low} à {high}")
    return number


def _byte(value: int) -> int:
    return _in_range(value, 0, 255)


def _int16(value: int) -> int:
    return _in_range(value, -2**15, 2**15 - 1)


def _int32(value: int) -> int:
    return _in_range(value, -2**31, 2**31 - 1)


def _checked(call: Any, *arguments: Any) -> Any:
    err = _Error()
    result = call(*arguments, ctypes.byref(err))
    if err.number:
        raise GlwError(err.number, err.description.decode("utf-8", "replace"))
    return result


class _Object:
    _class_name = ""

    def __init__(self) -> None:
        # One call at a time on the engine's object, whatever the thread;
        # reentrant, for a handler that cancels during the call it serves.
        self._lock = threading.RLock()
        self._depth = 0  # calls under way, on the thread holding the lock
        self._self = None
        self._lib = _engine()
        self._self = self._lib.glw_CreateObject(self._class_name.encode())
        if not self._self:
            raise GlwError(429, f"Impossible de créer l'objet {self._class_name}")
        self._handlers: Dict[str, Tuple[Callable[[Any], object], Any]] = {}
        self._failure: Optional[BaseException] = None  # raised by an event handler
        self._cancelled = False  # a cancel asked during the call under way

    def close(self) -> None:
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

    def __enter__(self: _T) -> _T:
        """The object itself; leaving the with block closes it."""
        return self

    def __exit__(self, *exc: object) -> None:
        """Closes the object (see close)."""
        self.close()

    def __del__(self) -> None:
        self.close()

    def _connect(self, register: Any, kind: Any, name: str,
                 handler: Optional[Callable[[Any], object]], convert: Callable[[Any], Any],
                 cancel: Callable[[], None]) -> None:
        """Connects a Python callable to one of the object's events."""
        with self._lock:
            self._connect_locked(register, kind, name, handler, convert, cancel)

    def _connect_locked(self, register: Any, kind: Any, name: str,
                        handler: Optional[Callable[[Any], object]],
                        convert: Callable[[Any], Any], cancel: Callable[[], None]) -> None:
        if handler is None:
            register(self._self, kind(), None)
            self._handlers.pop(name, None)
            return

        def relay(_user: Any, value: Any) -> None:
            try:
                handler(convert(value))
            except BaseException as failure:  # told to the caller after the method
                self._failure = failure
                cancel()

        callback = kind(relay)
        self._handlers[name] = (handler, callback)  # kept alive while connected
        register(self._self, callback, None)

    def _run(self, call: Any, *arguments: Any) -> Any:
        with self._lock:
            self._depth += 1
            try:
                self._failure = None
                if self._depth == 1:
                    self._cancelled = False
                result = _checked(call, self._self, *arguments)
                if self._failure is not None:
                    failure, self._failure = self._failure, None
                    raise failure
                return result
            finally:
                self._depth -= 1

    def _cancel(self, call: Any) -> None:
        with self._lock:
            if self._depth:
                self._cancelled = True
            _checked(call, self._self)

    def _raising(self, call: Any, *arguments: Any) -> None:
        """Runs a published method that answers False after a box, the
        Pythonic way: no box, GlwError on failure (see _raise_boxed)."""
        with self._lock:
            ok, boxes = _capturing(lambda: self._run(call, *arguments) != 0)
            _raise_boxed(ok, boxes, self._cancelled)


class Application(_Object):
    """GLW.Application: picture to text and back, colours, banner lettering.

    Progression: a callable taking the share done in percent (a float),
    called after each row or line of a conversion; None disconnects it.
    """

    _class_name = "GLW.Application"

    @property
    def Progression(self) -> Optional[Callable[[float], object]]:
        """The progress event's handler (the share done in percent), or None."""
        return self._handlers.get("Progression", (None,))[0]

    @Progression.setter
    def Progression(self, handler: Optional[Callable[[float], object]]) -> None:
        self._connect(self._lib.glw_Application_OnProgression, _PROGRESSION, "Progression",
                      handler, lambda p: p[0], self.Annule)

    def ConvImgVersASCII(self, sCheImg: PathArg, sCheTxt: PathArg, iZoom: float,
                         dDeformeHauteur: float, sLesCaracteres: str = "",
                         MontreProgression: bool = True) -> bool:
        """Writes the ASCII art of the picture sCheImg into the text file
        sCheTxt (zoom iZoom, height factor dDeformeHauteur, the characters
        from the darkest, "" for the default). True once written; a failure
        shows the engine's box and gives False (picture_to_text raises)."""
        return self._run(self._lib.glw_Application_ConvImgVersASCII, _path(sCheImg),
                         _path(sCheTxt), iZoom, dDeformeHauteur, _text(sLesCaracteres),
                         TRUE if MontreProgression else FALSE) != 0

    def ConvASCIIVersImg(self, sCheminTXT: PathArg, sCheminIMG: PathArg, bRendu: int,
                         dDeformeHauteur: float, sLesCaracteres: str = "",
                         MontreProgression: bool = True) -> bool:
        """Draws the text file sCheminTXT as the picture sCheminIMG (rendering
        bRendu, 0 to 255). True once written; a failure shows the engine's box
        and gives False (text_to_picture raises)."""
        return self._run(self._lib.glw_Application_ConvASCIIVersImg, _path(sCheminTXT),
                         _path(sCheminIMG), _byte(bRendu), dDeformeHauteur,
                         _text(sLesCaracteres), TRUE if MontreProgression else FALSE) != 0

    def picture_to_text(self, picture: PathArg, text: PathArg, zoom: float = 1.0,
                        height_factor: float = 1.0, characters: str = "",
                        progress: bool = True) -> None:
        """ConvImgVersASCII without a box: the ASCII art of picture written
        into the text file text, or GlwError with the engine's number and
        French text (53 a missing picture, 481 one it cannot read, 380 a zoom
        or height factor it refuses, 18 cancelled by Annule)."""
        self._raising(self._lib.glw_Application_ConvImgVersASCII, _path(picture), _path(text),
                      zoom, height_factor, _text(characters), TRUE if progress else FALSE)

    def text_to_picture(self, text: PathArg, picture: PathArg, rendering: int = 1,
                        height_factor: float = 1.0, characters: str = "",
                        progress: bool = True) -> None:
        """ConvASCIIVersImg without a box: the text file text drawn as the
        picture picture, or GlwError with the engine's number and French
        text."""
        self._raising(self._lib.glw_Application_ConvASCIIVersImg, _path(text), _path(picture),
                      _byte(rendering), height_factor, _text(characters),
                      TRUE if progress else FALSE)

    def ConvCoul(self, bLum: int, bRendu: int) -> int:
        """The colour (0x00BBGGRR) of brightness bLum in rendering bRendu."""
        return self._run(self._lib.glw_Application_ConvCoul, _byte(bLum), _byte(bRendu))

    def Luminosite(self, Coul: int) -> int:
        """The brightness (0 to 255) of the colour Coul (0x00BBGGRR)."""
        # A Colour is 32 bits: 0xFFFFFFFF is -1, as in Basic.
        return self._run(self._lib.glw_Application_Luminosite,
                         ctypes.c_int32(Coul & 0xFFFFFFFF).value)

    def About(self) -> None:
        """Shows the engine's "A propos..." box."""
        self._run(self._lib.glw_Application_About)

    def APropos(self) -> None:
        """Shows the engine's "A propos..." box (the same as About)."""
        self._run(self._lib.glw_Application_APropos)

    def Annule(self) -> None:
        """Cancels the conversion under way (from its Progression handler)."""
        self._cancel(self._lib.glw_Application_Annule)

    def OuvrirGLW(self, OuvrirUnFichier: PathArg = "") -> int:
        """Starts the Glyphwright window, opening OuvrirUnFichier if given;
        the started process's id, 0 when it cannot start (after a box)."""
        return self._run(self._lib.glw_Application_OuvrirGLW, _path(OuvrirUnFichier))

    def GenerateurTexte(self, sTxt: str, bRendu: int) -> str:
        """The banner lettering of sTxt in font bRendu (1 to 3), CR LF ended
        lines. The engine lower-cases the text it is given by reference; a
        Python string cannot change, so that form is left out."""
        text = ctypes.create_string_buffer(_text(sTxt))
        pointer = ctypes.c_void_p(ctypes.addressof(text))
        font = ctypes.c_uint8(_byte(bRendu))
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
    def ProgressionBMP2AVI(self) -> Optional[Callable[[int], object]]:
        """The handler of the file being written into the video, or None."""
        return self._handlers.get("ProgressionBMP2AVI", (None,))[0]

    @ProgressionBMP2AVI.setter
    def ProgressionBMP2AVI(self, handler: Optional[Callable[[int], object]]) -> None:
        self._connect(self._lib.glw_Video_OnProgressionBMP2AVI, _BMP2AVI, "ProgressionBMP2AVI",
                      handler, lambda p: p[0], self.AnnuleOperation)

    @property
    def ProgressionAVI2BMP(self) -> Optional[Callable[[float], object]]:
        """The handler of the share of the video cut (in percent), or None."""
        return self._handlers.get("ProgressionAVI2BMP", (None,))[0]

    @ProgressionAVI2BMP.setter
    def ProgressionAVI2BMP(self, handler: Optional[Callable[[float], object]]) -> None:
        self._connect(self._lib.glw_Video_OnProgressionAVI2BMP, _PROGRESSION,
                      "ProgressionAVI2BMP", handler, lambda p: p[0], self.AnnuleOperation)

    def Bmp2Avi(self, FormhWnd: int, sCheminPremierBMP: PathArg, sCheminDestAVI: object,
                iFPS: int = 24) -> bool:
        """Joins the BMP files of the folder of sCheminPremierBMP, by name,
        into the AVI video sCheminDestAVI at iFPS frames a second. True once
        written; a failure shows the engine's box and gives False
        (frames_to_video raises)."""
        window = ctypes.c_int32(_int32(FormhWnd))
        return self._run(self._lib.glw_Video_Bmp2Avi, ctypes.byref(window),
                         _path(sCheminPremierBMP), _variant(sCheminDestAVI),
                         _int16(iFPS)) != 0

    def Avi2Bmp(self, sFichierAVI: PathArg, sRepPourBMP: PathArg) -> bool:
        """Writes each frame of the video sFichierAVI into the folder
        sRepPourBMP as 00000000.bmp, 00000001.bmp... True once written; a
        failure shows the engine's box and gives False (video_to_frames
        raises)."""
        return self._run(self._lib.glw_Video_Avi2Bmp, _path(sFichierAVI),
                         _path(sRepPourBMP)) != 0

    def frames_to_video(self, first_frame: PathArg, video: PathArg, fps: int = 24,
                        window: int = 0) -> None:
        """Bmp2Avi without a box: the video written, or GlwError with the
        engine's number and French text (number 0 when its box gave none)."""
        handle = ctypes.c_int32(_int32(window))
        self._raising(self._lib.glw_Video_Bmp2Avi, ctypes.byref(handle), _path(first_frame),
                      _path(video), _int16(fps))

    def video_to_frames(self, video: PathArg, folder: PathArg) -> None:
        """Avi2Bmp without a box: the frames written, or GlwError with the
        engine's number and French text (number 0 when its box gave none)."""
        self._raising(self._lib.glw_Video_Avi2Bmp, _path(video), _path(folder))

    def AnnuleOperation(self) -> None:
        """Cancels the operation under way (from its progress handler)."""
        self._cancel(self._lib.glw_Video_AnnuleOperation)


# The engine's boxes. While no handler is set and no Pythonic call runs, the
# engine shows them itself (on standard error). Else one relay, installed in
# the engine, hands each box to the Pythonic call running on the thread that
# shows it, which keeps the boxes of one failure (a box and False become a
# GlwError), or else to the handler set, or else writes it as the engine does.
_routing = threading.Lock()
_message_handler: Optional[MessageHandler] = None
_captures = 0  # Pythonic calls under way, on all threads
_relay_installed = False
_local = threading.local()


class _Box(NamedTuple):
    icon: int
    buttons: int
    title: str
    text: str
    error: int


def _show(box: _Box) -> int:
    """A box shown the way set, without the relay: the handler set, else the
    engine's own form on standard error."""
    handler = _message_handler
    if handler is not None:
        try:
            return int(handler(box.icon, box.buttons, box.title, box.text))
        except Exception:  # an answer is owed to the engine whatever happens
            return 1
    sys.stderr.write(f"{box.title}: {box.text}\n")
    sys.stderr.flush()
    return 6 if (box.buttons & 0xF) == 4 else 1


def _relay(_user: Any, icon: int, buttons: int, title: bytes, text: bytes, error: int) -> int:
    box = _Box(icon, buttons, title.decode("utf-8", "replace"), text.decode("utf-8", "replace"),
               error)
    kept = getattr(_local, "boxes", None)
    # A question is never answered in the caller's place: it is shown.
    if kept is not None and (buttons & 0xF) == 0:
        kept.append(box)
        return 1
    return _show(box)


_relay_callback = _ERROR_MESSAGE(_relay)  # alive as long as the module


def _install_route() -> None:
    """Installs the relay when a handler is set or a Pythonic call runs, and
    gives the boxes back to the engine's own display otherwise; called with
    _routing held."""
    global _relay_installed
    wanted = _message_handler is not None or _captures > 0
    if wanted != _relay_installed:
        lib = _engine()
        if wanted:
            lib.glw_SetErrorMessageHandler(_relay_callback, None)
        else:
            lib.glw_SetErrorMessageHandler(_ERROR_MESSAGE(), None)
        _relay_installed = wanted


def set_message_handler(handler: Optional[MessageHandler]) -> None:
    """Routes the engine's message boxes to handler(icon, buttons, title,
    text), which returns the answer (1 OK, 2 Cancel, 6 Yes, 7 No); None
    restores the default (the box written to standard error)."""
    global _message_handler
    with _routing:
        _message_handler = handler
        _install_route()


def _capturing(call: Callable[[], _T]) -> Tuple[_T, List[_Box]]:
    """Runs call with the boxes this thread shows kept, not shown; returns
    its result and the boxes."""
    global _captures
    outer = getattr(_local, "boxes", None)
    _local.boxes = []
    with _routing:
        _captures += 1
        _install_route()
    try:
        result = call()
        return result, _local.boxes
    finally:
        _local.boxes = outer
        with _routing:
            _captures -= 1
            _install_route()


def _raise_boxed(ok: bool, boxes: List[_Box], cancelled: bool) -> None:
    """Turns the outcome of a published call made by a Pythonic one into
    nothing (success, its boxes shown as they would have been) or GlwError:
    the number and text of the box that reported the error, else the text of
    the boxes shown (number 0), else an interruption (18)."""
    if ok:
        for box in boxes:
            _show(box)
        return
    for box in boxes:
        if box.error:
            raise GlwError(box.error, box.text.replace("\r\n", "\n"))
    if boxes:
        raise GlwError(0, "\n".join(box.text.replace("\r\n", "\n") for box in boxes))
    raise GlwError(18, "Interruption par l'utilisateur" if cancelled else
                   "Interruption par l'utilisateur : l'opération s'est arrêtée avant la fin")


def picture_size(path: PathArg) -> Tuple[int, int]:
    """The (width, height) in pixels of a picture file."""
    width, height = ctypes.c_int32(), ctypes.c_int32()
    _checked(_engine().glw_PictureSize, _path(path), ctypes.byref(width), ctypes.byref(height))
    return width.value, height.value


class Row(NamedTuple):
    """One row of ASCII art: its characters, and the colour (0x00BBGGRR) of
    each character's cell of the picture when colours were asked for."""
    text: str
    colours: Optional[List[int]]


def render_rows(picture: Union[PathArg, bytes, bytearray, memoryview], columns: int = 0,
                zoom: float = 1.0, max_rows: int = 0, height_factor: float = 1.0,
                ramp: str = "", colours: bool = False, style: str = "",
                brightness: float = 0.0, contrast: float = 1.0, gamma: float = 1.0,
                auto_levels: bool = False, invert: bool = False, sharpen: float = 0.0,
                font: str = "", ordered_dither: bool = False, sort_ramp: bool = False,
                crop: Optional[Tuple[int, int, int, int]] = None) -> List[Row]:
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
    rows: List[Row] = []

    def relay(_user: Any, _y: int, _rows: int, text: Any, length: int, cells: Any,
              count: int) -> int:
        rows.append(Row(ctypes.string_at(text, length).decode("utf-8"),
                        list(cells[:count]) if cells else None))
        return 0

    callback = _ROW(relay)
    # The options as this module knows them, their size told: an engine
    # newer than the module reads no field past them.
    _checked(_engine().glw_RenderTextSized, path, data, size, ctypes.byref(options),
             ctypes.sizeof(options), callback, None)
    return rows


def render_text(picture: Union[PathArg, bytes, bytearray, memoryview], **options: Any) -> str:
    """The ASCII art of a picture as one string, lines ended by "\\n" (see
    render_rows for the options)."""
    return "".join(row.text + "\n" for row in render_rows(picture, **options))
