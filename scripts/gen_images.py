#!/usr/bin/env python3
"""The program's icons, bitmap strips and search animations, made at build time from the
Tango icon theme (Debian package tango-icon-theme) with Pillow (python3-pil).

Usage: gen_images.py OUTDIR [TANGO-DIR]
Writes the images into OUTDIR and the resource script part OUTDIR/images.rc that names them.

Each image is one line of the tables below: a Tango icon name and an optional overlay, an
emblem drawn small in the lower right corner. Names starting with "@" are drawn here (check
boxes, radio buttons, signal bars), as the theme has no such images; "@wan" is the theme's
globe as the mark of a WAN connection. Icons get 32-bit images
with their alpha channel and an AND mask; strips are 24-bit bitmaps whose transparent pixels
are magenta (the colour the image lists take as mask).
"""
import math
import os
import struct
import sys

from PIL import Image, ImageDraw

TANGO = "/usr/share/icons/Tango"
ICON_SIZES = (16, 20, 32)   # the tool bars and lists load 16, the 20-pixel lists 20, windows 32
STRIP_EDGE = 16
KEY = (255, 0, 255)        # transparent colour of the strips

# ---------------------------------------------------------------- what each image shows

# Icons: resource id -> (Tango name, overlay).
ICONS = {
    1002: ("network-server", None),                 # main window of the main edition
    1003: ("network-wireless", None),               # main window of the WLAN edition
    1503: ("dialog-warning", None),                 # exit question, WLAN alarm
    1504: ("help-browser", None),                   # help window
    9001: ("network-transmit-receive", None),       # ping view
    10500: ("utilities-system-monitor", None),      # graph view
    12001: ("network-wireless", "preferences-system"),    # point-to-point adjustment view
    18501: ("mail-message-new", None),              # SMS send dialog
    19501: ("x-office-spreadsheet", "list-add"),    # volume budget: add an entry
    20001: ("network-wireless", "utilities-system-monitor"),  # radio field optimisation view
    38001: ("system-search", None),                 # device finder
    # tool bars of both editions: image n is icon 4200 + n; the buttons by their commands
    4200: ("list-add", None),                       # add device / access point
    4201: ("system-search", None),                  # find devices
    4202: ("edit-delete", None),                    # delete device
    4203: ("go-up", None),                          # collapse devices
    4204: ("go-down", None),                        # expand devices
    4205: ("system-lock-screen", None),             # VPN view
    4206: ("x-office-spreadsheet", None),           # accounting view
    4207: ("process-stop", None),                   # firewall view
    4208: ("text-x-generic", None),                 # activity log view
    4209: ("view-refresh", None),                   # refresh
    4210: ("help-browser", None),                   # help
    4211: ("network-wireless", None),               # start the WLAN edition
    4212: ("window-new", None),                     # start the program again
    4213: ("go-bottom", None),                      # all windows to the tray
    4214: ("network-transmit-receive", None),       # ping
    4215: ("preferences-system-windows", "go-down"),   # panes one below the other
    4216: ("preferences-system-windows", "go-next"),   # panes side by side
    4217: ("utilities-terminal", None),             # trace analysis
    4218: ("edit-find-replace", None),              # mark or filter rows
    4219: ("preferences-system", None),             # configuration program
    4220: ("audio-volume-high", None),              # spectral scan view
    4221: ("document-properties", None),            # configure device
    # search field of the main window: options, clear, next, previous
    21512: ("edit-find", None),
    21513: ("edit-clear", None),
    21514: ("go-down", None),
    21515: ("go-up", None),
    # view windows by their kind
    21680: ("x-office-spreadsheet", None),          # accounting
    21681: ("text-x-generic", None),                # activity log
    21682: ("network-workgroup", None),             # DHCP
    21683: ("system-users", None),                  # guest port users
    21684: ("process-stop", None),                  # firewall
    21685: ("network-wired", None),
    21686: ("network-wired", None),
    21687: ("network-wired", None),
    21688: ("internet-mail", None),                 # SMS messages
    21689: ("text-x-script", None),                 # syslog
    21690: ("network-wired", None),
    21691: ("folder-saved-search", None),           # content filter categories
    21692: ("text-x-generic", "process-stop"),      # content filter log
    21693: ("system-lock-screen", None),            # VPN
    21694: ("x-office-spreadsheet", "network-transmit-receive"),   # volume budget
    21695: ("utilities-system-monitor", None),      # monitoring views (SLA, WIDS, VCM, iPerf, BT scan)
    # WLAN edition: tray (answering, connecting, not answering) and QuickFinder
    11750: ("network-idle", None),
    11751: ("network-idle", "view-refresh"),
    11752: ("network-error", None),
    11780: ("edit-find", None),                     # options
    11781: ("edit-find", "folder"),                 # options with a scope
    11782: ("edit-clear", None),                    # clear
}
REBAR_BAND = (1521, "network-server", (80, 25))   # the rebar's band image

# Tree, list and log images of the device tree (bitmap 21700, 142 images); the others show
# a plain value. Overlays 1 to 5 are 31, 45, 46, 124 and 125: WAN, error, both, warning, both.
TREE_ID, TREE_COUNT = 21700, 142
TREE_DEFAULT = ("text-x-generic", None)
TREE = {
    0: (None, None),                                # no image
    1: ("dialog-information", None),
    2: ("dialog-warning", None),
    3: ("dialog-error", None),
    9: ("dialog-warning", None),                    # activity log: warning
    10: ("dialog-error", None),                     # an error item
    20: ("network-server", "dialog-error"),         # device: no answer
    21: ("network-server", None),                   # device: answering
    22: ("network-server", "view-refresh"),         # device: connecting
    25: ("system-lock-screen", None),               # VPN: connected
    26: ("system-lock-screen", "media-playback-pause"),   # VPN: idle
    27: ("system-lock-screen", "view-refresh"),     # VPN: connecting
    28: ("system-lock-screen", "media-playback-stop"),    # VPN: disconnected
    30: ("utilities-system-monitor", None),         # system values
    31: (None, "@wan"),                             # overlay 1: WAN
    32: ("weather-clear", None),                    # temperature
    33: ("@check-off", None),
    34: ("@check-on", None),
    35: ("@radio-off", None),
    36: ("@radio-on", None),
    37: ("go-next", None),                          # firewall: packet accepted
    38: ("edit-delete", None),                      # firewall: packet dropped
    39: ("process-stop", None),                     # firewall: packet rejected
    40: ("network-offline", None),                  # line disconnected / interfaces
    41: ("network-wired", None),                    # interface / line
    42: ("network-idle", None),                     # interface up
    43: ("network-error", None),                    # interface down
    44: ("network-idle", "view-refresh"),           # interface testing
    45: (None, "dialog-error"),                     # overlay 2: error
    46: (None, "@wan+dialog-error"),                # overlay 3: WAN and error
    59: ("audio-input-microphone", None),           # call connected
    60: ("audio-input-microphone", "view-refresh"), # call dialling or ringing
    61: ("audio-input-microphone", "dialog-error"), # call failed
    62: ("audio-input-microphone", "media-playback-stop"),  # call ended
    88: ("dialog-error", None),                     # syslog: emergency to error
    89: ("dialog-warning", None),                   # syslog: warning
    90: ("dialog-information", None),
    91: ("dialog-information", None),               # syslog: notice to debug
    101: ("internet-mail", None),                   # message read, sent or delivered
    105: ("mail-message-new", None),                # message new or not yet sent
    108: ("x-office-spreadsheet", None),            # volume budget: volume left
    109: ("x-office-spreadsheet", "dialog-warning"),   # 80 % reached
    110: ("x-office-spreadsheet", "process-stop"),  # charge lock, limit exceeded
    123: ("dialog-warning", None),                  # a warning item
    124: (None, "dialog-warning"),                  # overlay 4: warning
    125: (None, "@wan+dialog-warning"),             # overlay 5: WAN and warning
}

# Access points, clients, controllers and folders of the WLAN edition (bitmap 11700, 22 images).
WLAN_ID, WLAN_COUNT = 11700, 22
WLAN_DEFAULT = ("network-wireless", None)
WLAN = {
    1: ("network-wireless", "dialog-error"),        # access point silent, missing or rogue
    2: ("network-wireless", None),                  # access point answering
    3: ("computer", None),                          # client not associated
    4: ("computer", "dialog-error"),                # client rejected, rogue client
    6: ("folder", None),                            # folder
    7: ("folder-open", None),                       # folder, open
    9: ("@bars1", None),                            # client by signal, weak to strong
    10: ("@bars2", None),
    11: ("@bars3", None),
    12: ("@bars4", None),
    13: ("network-wireless", "software-update-available"),   # new access point
    14: ("network-wireless", "emblem-favorite"),    # own access point
    15: ("computer", "software-update-available"),  # new client
    16: ("computer", "emblem-favorite"),            # own client
    17: ("network-workgroup", None),                # network profile
    18: ("network-server", "dialog-error"),         # controller silent
    19: ("network-server", None),                   # controller answering
    20: ("network-wireless", "list-add"),           # access point newly seen
}

# Tray of the main edition (bitmap 21850): answering, connecting, not answering.
TRAY_ID = 21850
TRAY = [("network-idle", None), ("network-idle", "view-refresh"), ("network-error", None)]

# Search animations of the probe dialogs and of the device finder: a turning refresh arrow.
AVIS = {1520: "view-refresh", 38002: "view-refresh"}
AVI_EDGE, AVI_FRAMES = 32, 12


# ---------------------------------------------------------------- drawing

class Theme:
    def __init__(self, root):
        self.root = root
        self.index = {}
        for size in os.listdir(root):
            folder = os.path.join(root, size)
            if not os.path.isdir(folder) or "x" not in size:
                continue
            edge = int(size.split("x")[0])
            for context in os.listdir(folder):
                for name in os.listdir(os.path.join(folder, context)):
                    if name.endswith(".png"):
                        self.index.setdefault(name[:-4], {})[edge] = os.path.join(folder, context, name)

    def picture(self, name, edge):
        """RGBA picture of the named icon at edge pixels, from the nearest size not below it."""
        sizes = self.index.get(name)
        if not sizes:
            raise SystemExit("gen_images: Tango has no icon %r (is tango-icon-theme installed?)" % name)
        fit = min((s for s in sizes if s >= edge), default=max(sizes))
        im = Image.open(sizes[fit]).convert("RGBA")
        return im if im.size == (edge, edge) else im.resize((edge, edge), Image.LANCZOS)


def drawn(name, edge):
    """The images the theme lacks: check boxes, radio buttons, signal bars."""
    im = Image.new("RGBA", (edge, edge), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    u = edge / 16.0
    if name in ("@check-off", "@check-on"):
        d.rectangle([2 * u, 2 * u, 13 * u, 13 * u], fill=(255, 255, 255, 255), outline=(85, 87, 83, 255))
        if name == "@check-on":
            d.line([(4 * u, 8 * u), (7 * u, 11 * u), (12 * u, 4 * u)], fill=(46, 52, 54, 255), width=max(2, int(2 * u)))
    elif name in ("@radio-off", "@radio-on"):
        d.ellipse([2 * u, 2 * u, 13 * u, 13 * u], fill=(255, 255, 255, 255), outline=(85, 87, 83, 255))
        if name == "@radio-on":
            d.ellipse([5 * u, 5 * u, 10 * u, 10 * u], fill=(46, 52, 54, 255))
    elif name.startswith("@bars"):
        # signal strength: 1 to 4 filled bars of rising height, the others hollow
        level = int(name[5:])
        for i in range(4):
            x0, top = (1 + 4 * i) * u, (13 - 3 * i) * u
            fill = (78, 154, 6, 255) if i < level else (255, 255, 255, 255)
            d.rectangle([x0, top, x0 + 2.5 * u, 15 * u], fill=fill, outline=(46, 52, 54, 255))
    else:
        raise SystemExit("gen_images: no drawing %r" % name)
    return im


def emblem(theme, name, edge):
    if name == "@wan":
        return theme.picture("applications-internet", edge)
    if name.startswith("@"):
        return drawn(name, edge)
    return theme.picture(name, edge)


def compose(theme, base, overlay, edge):
    """RGBA picture: the base icon with the overlay small in the lower right corner (a "@wan+"
    overlay puts the WAN mark in the lower left as well)."""
    if base is None:
        im = Image.new("RGBA", (edge, edge), (0, 0, 0, 0))
    elif base.startswith("@"):
        im = drawn(base, edge)
    else:
        im = theme.picture(base, edge).copy()
    if overlay:
        small = max(8, edge * 5 // 8) if base is None else max(8, edge // 2 + 1)
        if overlay.startswith("@wan+"):
            wan = emblem(theme, "@wan", small)
            im.alpha_composite(wan, (0, edge - small))
            overlay = overlay[5:]
        mark = emblem(theme, overlay, small)
        im.alpha_composite(mark, (edge - small, edge - small))
    return im


def on_key(im, background=KEY):
    """RGB picture for a masked strip: mostly transparent pixels become the key colour, the
    others are laid over white (the background of lists and trees)."""
    out = Image.new("RGB", im.size, background)
    white = Image.new("RGBA", im.size, (255, 255, 255, 255))
    white.alpha_composite(im)
    alpha = im.getchannel("A")
    out.paste(white.convert("RGB"), mask=alpha.point(lambda a: 255 if a >= 96 else 0))
    return out


# ---------------------------------------------------------------- file formats

def dib_rgba(im):
    """BITMAPINFOHEADER, bottom-up BGRA pixels and the AND mask of an icon image."""
    w, h = im.size
    px = im.load()
    data = b""
    for y in reversed(range(h)):
        data += b"".join(bytes((b, g, r, a)) for r, g, b, a in (px[x, y] for x in range(w)))
    mstride = ((w + 31) // 32) * 4
    mask = b""
    for y in reversed(range(h)):
        bits = bytearray(mstride)
        for x in range(w):
            if px[x, y][3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(data) + len(mask), 0, 0, 0, 0)
    return header + data + mask


def ico(pictures):
    images = [dib_rgba(im) for im in pictures]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for im, data in zip(pictures, images):
        w, h = im.size
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def bmp(im):
    """24-bit bottom-up bitmap file."""
    w, h = im.size
    stride = (w * 3 + 3) & ~3
    px = im.load()
    data = b""
    for y in reversed(range(h)):
        line = b"".join(bytes((b, g, r)) for r, g, b in (px[x, y] for x in range(w)))
        data += line + b"\0" * (stride - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 0, 0, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40) + header + data


def strip(theme, table, default, count):
    out = Image.new("RGB", (STRIP_EDGE * count, STRIP_EDGE), KEY)
    for i in range(count):
        base, overlay = table[i] if isinstance(table, list) else table.get(i, default)
        out.paste(on_key(compose(theme, base, overlay, STRIP_EDGE)), (STRIP_EDGE * i, 0))
    return out


def chunk(tag, data):
    pad = b"\0" if len(data) & 1 else b""
    return tag + struct.pack("<I", len(data)) + data + pad


def avi(theme, name):
    """Uncompressed 8-bit AVI of the icon turning once round, as the animation control plays
    it; palette entry 0 is the background, which the transparent style leaves out."""
    edge = AVI_EDGE
    back = (240, 240, 240)
    # without the faint drop shadow, which would turn with the icon; turned with premultiplied
    # alpha, so that the see-through pixels leave no dark fringe
    source = theme.picture(name, edge)
    source.putalpha(source.getchannel("A").point(lambda a: a if a >= 112 else 0))
    source = source.convert("RGBa")
    frames = []
    for f in range(AVI_FRAMES):
        turned = source.rotate(-360.0 * f / AVI_FRAMES, resample=Image.BICUBIC).convert("RGBA")
        flat = Image.new("RGBA", (edge, edge), back + (255,))
        flat.alpha_composite(turned)
        frames.append(flat.convert("RGB"))
    sheet = Image.new("RGB", (edge, edge * AVI_FRAMES))
    for f, im in enumerate(frames):
        sheet.paste(im, (0, edge * f))
    # one palette for all frames, the background first
    quant = sheet.quantize(colors=255, method=Image.MEDIANCUT)
    colours = [tuple(quant.getpalette()[3 * i:3 * i + 3]) for i in range(255)]
    palette = [back] + colours
    lookup = {}

    def index(rgb):
        if rgb == back:
            return 0
        if rgb not in lookup:
            lookup[rgb] = 1 + min(range(255), key=lambda i: sum((a - b) ** 2 for a, b in zip(rgb, colours[i])))
        return lookup[rgb]

    stride = (edge + 3) & ~3
    pictures = []
    for im in frames:
        px = im.load()
        rows = b""
        for y in reversed(range(edge)):
            rows += bytes(index(px[x, y]) for x in range(edge)) + b"\0" * (stride - edge)
        pictures.append(rows)
    fsize = len(pictures[0])
    rate = 12   # frames per second
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    avih = struct.pack("<IIIIIIIIII4I", 1000000 // rate, fsize * rate, 0, 0x10, AVI_FRAMES, 0, 1, fsize, edge, edge,
                       0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, rate, 0, AVI_FRAMES, fsize,
                       0xFFFFFFFF, 0, 0, 0, edge, edge)
    strf = struct.pack("<IiiHHIIiiII", 40, edge, edge, 1, 8, 0, fsize, 0, 0, 256, 0) + pal
    hdrl = chunk(b"LIST", b"hdrl" + chunk(b"avih", avih) +
                 chunk(b"LIST", b"strl" + chunk(b"strh", strh) + chunk(b"strf", strf)))
    movi, idx, offset = b"", b"", 4
    for p in pictures:
        idx += struct.pack("<4sIII", b"00db", 0x10, offset, len(p))
        c = chunk(b"00db", p)
        movi += c
        offset += len(c)
    body = b"AVI " + hdrl + chunk(b"LIST", b"movi" + movi) + chunk(b"idx1", idx)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def band(theme, name, size):
    w, h = size
    im = Image.new("RGBA", size, (0, 0, 0, 0))
    edge = min(h - 3, 22)
    im.alpha_composite(theme.picture(name, edge), (2, (h - edge) // 2))
    return im


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__)
    out = sys.argv[1]
    theme = Theme(sys.argv[2] if len(sys.argv) == 3 else TANGO)
    os.makedirs(out, exist_ok=True)
    lines = ["// generated by gen_images.py: the program's images", "LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL"]

    def write(name, data):
        path = os.path.join(out, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)
        return path.replace("\\", "/")

    for n, (base, overlay) in sorted(ICONS.items()):
        pictures = [compose(theme, base, overlay, s) for s in ICON_SIZES]
        lines.append('%d ICON "%s"' % (n, write("icon%d.ico" % n, ico(pictures))))
    n, name, size = REBAR_BAND
    lines.append('%d ICON "%s"' % (n, write("icon%d.ico" % n, ico([band(theme, name, size)]))))
    for n, table, default, count in ((TREE_ID, TREE, TREE_DEFAULT, TREE_COUNT),
                                     (WLAN_ID, WLAN, WLAN_DEFAULT, WLAN_COUNT),
                                     (TRAY_ID, TRAY, None, len(TRAY))):
        lines.append('%d BITMAP "%s"' % (n, write("bitmap%d.bmp" % n, bmp(strip(theme, table, default, count)))))
    for n, name in sorted(AVIS.items()):
        lines.append('%d AVI "%s"' % (n, write("anim%d.avi" % n, avi(theme, name))))
    write("images.rc", ("\n".join(lines) + "\n").encode())


if __name__ == "__main__":
    main()
