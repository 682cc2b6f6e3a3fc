"""A window's pixels straight from the X server of $DISPLAY (libX11 through
ctypes), for scripts that look at a window many times a step: an xwd per
look cost a program start and the whole window through a pipe.

    grab = WindowGrab(window)   # the window's id, as xdotool prints it
    grab.digest(width)          # md5 of its left `width` columns, or None
    grab.image()                # (width, height, bytes per line, pixels), as
                                # xwd.load gives, or None
"""
import ctypes
import ctypes.util
import hashlib

_ALL_PLANES = ctypes.c_ulong(-1 % (1 << 64))
_Z_PIXMAP = 2


class _Image(ctypes.Structure):
    # The leading members of Xlib's XImage, all that is read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class WindowGrab:
    def __init__(self, window):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        x11.XGetImage.restype = ctypes.POINTER(_Image)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(_Image)]
        x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
        self.x11 = x11
        # A window that went away is a failed look, not the end of the
        # script (Xlib's own handler exits).
        self.handler = _ERROR_HANDLER(lambda display, event: 0)
        x11.XSetErrorHandler(self.handler)
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display")
        self.window = int(window, 0) if isinstance(window, str) else int(window)

    def size(self):
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not self.x11.XGetGeometry(self.display, self.window, ctypes.byref(root), ctypes.byref(x),
                                     ctypes.byref(y), ctypes.byref(w), ctypes.byref(h), ctypes.byref(border),
                                     ctypes.byref(depth)):
            return None
        return w.value, h.value

    def image(self, width=None):
        """(width, height, bytes per line, pixel bytes) of the window, its
        left `width` columns only when given; None when it cannot be read."""
        size = self.size()
        if not size or not size[0] or not size[1]:
            return None
        w = min(width, size[0]) if width else size[0]
        image = self.x11.XGetImage(self.display, self.window, 0, 0, w, size[1], _ALL_PLANES, _Z_PIXMAP)
        if not image:
            return None
        try:
            c = image.contents
            return c.width, c.height, c.bytes_per_line, ctypes.string_at(c.data, c.bytes_per_line * c.height)
        finally:
            self.x11.XDestroyImage(image)

    def pixels(self, width=None):
        """The bytes of the window's rows, its left `width` columns only when
        given; None when the window cannot be read."""
        image = self.image(width)
        return image[3] if image else None

    def digest(self, width=None):
        data = self.pixels(width)
        return hashlib.md5(data).hexdigest() if data else None
