"""What an accessibility client can read of a person's secrets (passwords,
recovery phrases): the whole tree of the app, hidden nodes too.

    from harness import steps_secrets as secrets
    secrets.assert_unread(alice, password, where="the sign-in form")

A password field may give its dots and nothing else; a node that is not on
screen may give away no secret at all. A node on screen that shows a secret
to the person by design (new credentials, the words to write down) is what
they see, not a leak.
"""

# What a password field shows for each character.
DOTS = set("\u25cf\u2022*")


def _texts(node):
    """The node's name, description and text (what a client reads)."""
    try:
        text = node.acc.queryText().getText(0, -1)
    except NotImplementedError:
        text = ""
    return node.name, node.description, text


def leaks(app, secrets):
    """The nodes that give one of `secrets` away, each as a line."""
    found = []
    for node in app.ui._walk(False):
        try:
            name, description, text = _texts(node)
            password = node.role == "password text"
            hidden = not node.showing
        except Exception:  # noqa: BLE001 - gone while read
            continue
        if password and set(text) - DOTS:
            found.append(f"a password field [{description!r}] reads {len(text)} characters, "
                         "not its dots")
        elif any(s in v for s in secrets for v in (name, description, text)) and (hidden or password):
            found.append(f"a {'hidden ' if hidden else ''}{node.role} [{description!r}] holds a secret")
    return found


def assert_unread(app, *secrets, where):
    """Fails when any node of the app gives one of `secrets` away."""
    secrets = [s for s in secrets if s]
    found = leaks(app, secrets)
    app.world.log(f"{app.name}: {len(found)} secrets readable {where}")
    assert not found, f"{where}, an accessibility client reads: " + "; ".join(found)
