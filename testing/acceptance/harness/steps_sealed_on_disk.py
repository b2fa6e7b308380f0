"""What an app leaves on disk of the media it received sealed: a scan of
its folders (its data folder with settings, data and cache, its home, its
runtime folder and the world's /tmp, without the other apps' and the
server's folders) for files that begin as a picture, a sound or a video
does, and for files that hold the clear bytes of a stored item.

    from harness import steps_sealed_on_disk as disk
    disk.clear_media(bob)              # [(path, "JPEG"), (path, "Ogg"), ...]
    disk.copies_of(bob, stored_photo)  # other files holding its bytes
"""

import os

WINDOW = 4096
# The first bytes of the media a clear copy would be kept as.
HEADERS = {
    "JPEG": (0, b"\xff\xd8\xff"),
    "PNG": (0, b"\x89PNG\r\n\x1a\n"),
    "GIF": (0, b"GIF8"),
    "WebP": (8, b"WEBP"),
    "WAV": (8, b"WAVE"),
    "Ogg": (0, b"OggS"),
    "MP4": (4, b"ftyp"),
    "Matroska": (0, b"\x1a\x45\xdf\xa3"),
}


def _roots(app):
    return [app.data_dir, app.home, app.runtime, "/tmp"]


def _others(app):
    """The world's folders that are not `app`'s: the other apps', the
    server's."""
    world_root = os.path.dirname(os.path.dirname(os.path.realpath(app.folder)))
    return world_root, os.path.realpath(app.folder)


def _files(app):
    world_root, own = _others(app)
    seen = set()
    for root in _roots(app):
        for folder, dirs, names in os.walk(root):
            real = os.path.realpath(folder)
            if (real + "/").startswith(world_root + "/") and \
                    not (real + "/").startswith(own + "/"):
                dirs[:] = []
                continue
            for name in names:
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                path = os.path.realpath(path)
                if path not in seen:
                    seen.add(path)
                    yield path


def _header(data):
    for kind, (at, magic) in HEADERS.items():
        if data[at:at + len(magic)] == magic:
            return kind
    return None


def clear_media(app):
    """Every file in `app`'s folders that holds media in the clear: its path
    and the kind of media its header names, sorted by path."""
    found = []
    for path in _files(app):
        try:
            with open(path, "rb") as f:
                head = f.read(64)
        except OSError:
            continue
        kind = _header(head)
        if kind:
            found.append((path, kind))
    return sorted(found)


def copies_of(app, item):
    """The files in `app`'s folders besides `item` that share one of its
    4 KiB windows (taken at its start, middle and end): copies of its clear
    bytes under any name or header."""
    with open(item, "rb") as f:
        data = f.read()
    pieces = [data[at:at + WINDOW] for at in
              (0, max(0, len(data) // 2 - WINDOW // 2), max(0, len(data) - WINDOW))]
    pieces = [p for p in pieces if len(p) >= 512]
    item = os.path.realpath(item)
    found = []
    for path in _files(app):
        if path == item:
            continue
        try:
            with open(path, "rb") as f:
                content = f.read(256 << 20)
        except OSError:
            continue
        if any(p in content for p in pieces):
            found.append(path)
    return sorted(found)
