"""What a person does with the media a chat has shared: the chat's settings
(a click on the chat's title), the shared photos, and the viewer opened
from them.

    from harness import steps_shared_media as shared
    shared.open_shared(bob, "alice", "Photos and Videos")
    shared.open_first_tile(bob, "Photos and Videos")
"""

import re

from . import person

MEDIA = re.compile(r"^chatDetail\.media\.")


def open_shared(app, title, section):
    """Opens the chat `title`, its settings by a click on its title, and the
    shared items of `section` ("Photos and Videos", "Files", ...)."""
    person.open_chat(app, title)
    person.wait_chat_open(app, title).click()
    app.ui.wait(role="label", name=section).click()


def shared_list(app, section):
    """The page of the shared items of `section`."""
    return app.ui.wait(role="page tab", name=section)


def open_first_tile(app, section):
    """Clicks the first picture of the shared list of `section`; returns the
    viewer's close button once it is there."""
    shared_list(app, section).wait(role="image", description=MEDIA).click()
    return app.ui.wait(role="push button", description="mediaViewer.close")


def close_viewer(app):
    app.ui.wait(role="push button", description="mediaViewer.close").click()
    app.ui.wait_gone(role="push button", description="mediaViewer.close")
