"""Steps of a person with files, photos and notifications: the attach
controls, the desktop's file dialogs, the file and media bubbles of a chat,
and files on disk.

    from harness import steps_files_notifications as files
    files.attach(alice, "Files")
    files.choose_in_file_dialog(alice, "/home/alice/report.bin")
    row = lambda: files.file_row(bob, "report.bin")
    files.wait_button_in_row(bob, row, "Download").click()
    files.wait_button_in_row(bob, row, "Open")

The app's file dialogs are Qt's own windows, free-standing beside the app's
main window: a person clicks into one before typing there, and so do these
steps (its X window gets the keyboard focus, not the main window's).
"""

import hashlib
import os
import re
import subprocess

from . import person
from .atspi import AppDriver, Node
from .wait import DEFAULT_TIMEOUT, until

FILE_ROW = re.compile(r"^file\.row\.")
MEDIA = re.compile(r"^chatDetail\.media\.")

# --- files on disk -------------------------------------------------------------


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def random_file(path, size):
    """A file of `size` random bytes (nothing in it compresses or repeats)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        left = size
        while left:
            chunk = os.urandom(min(left, 1 << 20))
            f.write(chunk)
            left -= len(chunk)
    return path


def striped_picture(path, width=640, height=480, stripe=16):
    """A PNG with ImageMagick: upright stripes of four colours, `stripe`
    pixels wide, over a dark band at the bottom: fine detail that a blurred
    stand-in could not show."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    colors = ("#d62828", "#1d4ed8", "#f4d35e", "#2a9d8f")
    draws = []
    for i, x in enumerate(range(0, width, stripe)):
        draws += ["-fill", colors[i % len(colors)], "-draw",
                  f"rectangle {x},0 {x + stripe - 1},{height - 1}"]
    band = height * 3 // 4
    draws += ["-fill", "#111111", "-draw", f"rectangle 0,{band} {width - 1},{height - 1}"]
    subprocess.run(["convert", "-size", f"{width}x{height}", "xc:white", *draws, path],
                   check=True, capture_output=True, timeout=60)
    return path


def picture_size(path):
    done = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True, timeout=60)
    w, h = done.stdout.split()
    return int(w), int(h)


def picture_difference(a, b, width, height):
    """The normalised root-mean-square difference (0 same ... 1) of two
    pictures, both scaled to width x height first."""
    done = subprocess.run(
        ["compare", "-metric", "RMSE",
         "(", a, "-resize", f"{width}x{height}!", ")",
         "(", b, "-resize", f"{width}x{height}!", ")", "null:"],
        capture_output=True, text=True, timeout=60)
    # RMSE prints "absolute (normalised)" on standard error.
    m = re.search(r"\(([0-9.eE+-]+)\)", done.stderr)
    if not m:
        raise AssertionError(f"compare gave no difference: {done.stderr.strip()}")
    return float(m.group(1))


def pictures_folder(world):
    """The scenario's folder of pictures taken of the screen (made if need be)."""
    folder = os.path.join(world.artifacts, "pictures")
    os.makedirs(folder, exist_ok=True)
    return folder


def crop(picture, box, out):
    x, y, w, h = box
    subprocess.run(["convert", picture, "-crop", f"{w}x{h}+{x}+{y}", "+repage", out],
                   check=True, capture_output=True, timeout=60)
    return out


# --- attaching ------------------------------------------------------------------


def attach(app, option):
    """The composer's paperclip, then one option of "Choose attachment":
    "Photo or Video", "Photo or Video as File" or "Files"."""
    ui = app.ui
    ui.wait(role="push button", description="chatDetail.attach").click()
    ui.wait(role="label", name="Choose attachment")
    ui.wait(role="push button", name=option).click()


# --- the desktop's file dialogs -----------------------------------------------


class FileDialog:
    """One of the app's file dialogs on screen (its title is `title`)."""

    def __init__(self, app, title, timeout=DEFAULT_TIMEOUT):
        self.app = app
        self.title = title
        found = app.ui.wait(role="dialog", name=title, timeout=timeout)
        self.window = until(lambda: self._x_window(found), f"the X window of the dialog {title!r}",
                            timeout=timeout)
        self.driver = AppDriver(app.world.display, app.pid, f"{app.name}'s dialog {title!r}",
                                self.bring_to_front)
        self.node = Node(found.acc, self.driver)

    def _x_window(self, dialog):
        x, y, w, h = dialog.extents
        display = self.app.world.display
        for window, geometry in display.window_geometries(self.app.pid).items():
            if geometry == (x, y, w, h):
                return window
        return None

    def bring_to_front(self, frame=None):
        """Raises the dialog and gives it the keyboard focus, as a person
        clicking into it does (`frame`, the window of the control a step
        acts on, is the dialog's own)."""
        display = self.app.world.display
        if display.focused_window() != self.window:
            display.focus(self.window)
        until(lambda: "active" in self.node.states, f"{self.app.name}'s dialog "
              f"{self.title!r} to become active", timeout=15)

    def choose(self, path):
        """Types `path` in the file name field and presses Return, which
        takes it (the dialog's default button: Open, Save); waits until the
        dialog has gone. (While a path is typed the field offers its
        completions in a list that takes the next click for itself; Return
        takes the typed path at once.)"""
        field = self.node.wait(role="text", name="File name:")
        field.type(path, clear=True)
        until(lambda: field.text == path, f"{path!r} in the file name field", timeout=10)
        field.key("Return")
        self.app.ui.wait_gone(role="dialog", name=self.title)


def choose_in_file_dialog(app, path, title="Open"):
    """Picks `path` in the file dialog `title` that the app has opened
    (to open a file, or to save one under that name)."""
    FileDialog(app, title).choose(path)


# --- what the chat shows -------------------------------------------------------


# A file row's name label: the paperclip, then the file's name.
FILE_LABEL = "\U0001F4CE "


def file_row(app, name, timeout=DEFAULT_TIMEOUT):
    """The open chat's message row that shows the file `name`."""
    label = FILE_LABEL + name
    return app.ui.wait(role="list item", description=person.MESSAGE_ROW, timeout=timeout,
                       where=lambda n: n.find(role="label", name=label) is not None)


def file_rows(app, name):
    """The open chat's rows that show the file `name`."""
    label = FILE_LABEL + name
    return [r for r in person.message_rows(app) if r.find(role="label", name=label) is not None]


def file_info(row):
    """The line under a file's name: its size and transfer state ("52.4 MB ·
    Ready")."""
    labels = [n.name for n in row.find_all(role="label")]
    name = next(i for i, t in enumerate(labels) if t.startswith(FILE_LABEL))
    return labels[name + 1] if name + 1 < len(labels) else ""


def wait_button_in_row(app, row_of, button, timeout=DEFAULT_TIMEOUT):
    """Waits until the row that `row_of()` finds shows the push button
    `button` ("Download", "Open", "Resend") and returns it."""
    def probe():
        row = row_of()
        return row.find(role="push button", name=button) if row is not None else None
    return until(probe, f"a {button!r} button in {app.name}'s row", timeout=timeout,
                 describe=lambda _: _row_buttons(row_of))


def _row_buttons(row_of):
    try:
        row = row_of()
        return "buttons: " + ", ".join(b.name for b in row.find_all(role="push button")) + \
            "; labels: " + ", ".join(b.name for b in row.find_all(role="label"))
    except Exception as e:  # noqa: BLE001
        return repr(e)


def _is_media_row(node, caption):
    """A row of media with the caption `caption` (None: with any or none)."""
    return (node.find(role="image", description=MEDIA) is not None
            and (caption is None or node.find(role="label", name=caption) is not None))


def media_rows(app, caption):
    """The open chat's rows of media with the caption `caption`."""
    return [r for r in person.message_rows(app) if _is_media_row(r, caption)]


def media_row(app, caption, timeout=DEFAULT_TIMEOUT):
    """The open chat's row of the media with the caption `caption`."""
    return app.ui.wait(role="list item", description=person.MESSAGE_ROW, timeout=timeout,
                       where=lambda n: _is_media_row(n, caption))


def media_bubble(app, caption, timeout=DEFAULT_TIMEOUT):
    """The picture (or video) of the media row with the caption `caption`."""
    return until(lambda: media_row(app, caption, timeout=5).find(role="image", description=MEDIA),
                 f"the picture of {caption!r} in {app.name}'s chat", timeout=timeout)


def send_media_sheet(app, caption):
    """In the sheet that shows the chosen pictures: types a caption and
    clicks Send; waits until the sheet has gone."""
    field = app.ui.wait(role="text", description="mediaSend.caption")
    sheet = field.parent
    while sheet is not None and sheet.role != "dialog":
        sheet = sheet.parent
    assert sheet is not None, "the caption field is in no sheet"
    field.type(caption)
    until(lambda: field.text == caption, f"the caption {caption!r} in the sheet", timeout=10)
    sheet.wait(role="push button", name="Send").click()
    app.ui.wait_gone(role="text", description="mediaSend.caption")


def send_photo_or_video(app, path, caption, timeout=DEFAULT_TIMEOUT):
    """Paperclip → "Photo or Video": `path` chosen in the file dialog, sent
    from the sheet with `caption`; returns the row once it shows in the open
    chat (`timeout` for it)."""
    attach(app, "Photo or Video")
    choose_in_file_dialog(app, path, title="Select photos or videos")
    send_media_sheet(app, caption)
    return media_row(app, caption, timeout=timeout)


def wait_picture_shown(app, caption, original, timeout=60):
    """Waits until the media of `caption` (None: the chat's first media)
    shows on the screen as the picture `original` (a person sees it: a picture of the screen, the
    bubble's middle, against the original at the bubble's size; a blurred
    stand-in or a download badge does not pass). Returns the bubble."""
    shots = pictures_folder(app.world)
    screen = os.path.join(shots, f"{app.name}-screen.png")
    shot_name = f"{app.name}-{caption or 'picture'}"
    shown = os.path.join(shots, f"{shot_name}.png")
    state = {}

    def probe():
        bubble = media_bubble(app, caption, timeout=5)
        x, y, w, h = bubble.settled_extents()
        # The rounded corners are the bubble's, not the picture's.
        inset = 12
        if w <= 2 * inset or h <= 2 * inset:
            return None
        app.world.display.screenshot(screen)
        crop(screen, (x + inset, y + inset, w - 2 * inset, h - 2 * inset), shown)
        reference = os.path.join(shots, f"{shot_name}-expected.png")
        subprocess.run(["convert", original, "-resize", f"{w}x{h}!", "-crop",
                        f"{w - 2 * inset}x{h - 2 * inset}+{inset}+{inset}", "+repage", reference],
                       check=True, capture_output=True, timeout=60)
        state["difference"] = picture_difference(reference, shown, w - 2 * inset, h - 2 * inset)
        return bubble if state["difference"] < 0.12 else None
    return until(probe, f"{app.name}'s chat to show the picture of {caption!r}",
                 timeout=timeout, interval=0.5,
                 describe=lambda _: f"difference {state.get('difference')} (see {shown})")


def save_media_as(app, caption, path):
    """The media's menu (a right click on it) → "Save As…", then the file
    dialog with `path`; waits until the file is there."""
    media_bubble(app, caption).click(button=3)
    app.ui.wait(role="menu item", name="Save As\u2026").click()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    choose_in_file_dialog(app, path, title="Save As")
    until(lambda: os.path.isfile(path) and os.path.getsize(path) > 0,
          f"{app.name}'s saved copy at {path}", timeout=30)


def send_with_keys(app, text):
    """Sends what the composer holds (`text`) with Ctrl+Return, the send
    key; waits until the composer is empty and the message shows."""
    person.composer(app).key("ctrl+Return")
    until(lambda: person.composer(app).text == "", f"{app.name}'s composer to empty after "
          "sending")
    return person.message_row(app, text)


# --- the desktop's notifications ------------------------------------------------


def wait_behind(app, timeout=DEFAULT_TIMEOUT):
    """Waits until the app's window no longer has the focus (another window
    is in front): the app runs in the background."""
    until(lambda: app.ui.find(role="frame", states={"active"}) is None,
          f"{app.name}'s app to be behind another window", timeout=timeout)


def chat_list_row(app, title):
    """The chat list's row of `title` while the list shows, else None."""
    return app.ui.find(role="list item", where=lambda n: not person.MESSAGE_ROW.match(
        n.description) and n.find(role="label", name=title) is not None)


def notifications_of(world, app):
    """Every notification the desktop received from `app`'s process."""
    return [n for n in world.notifications.all() if n.pid == app.pid]
