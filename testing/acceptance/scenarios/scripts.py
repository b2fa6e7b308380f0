"""Text in the scripts people write, drawn as letters."""

import os

from harness import procs
from harness.scenario import scenario
from harness.wait import until

# Four characters each, so that missing glyphs (each drawn as the same empty
# box) would give three pictures alike.
_NAMES = {"zh": "你好世界", "ja": "東京大阪", "ko": "안녕하세"}


def _grey_pixels(path, box):
    """The pixels of `box` (x, y, width, height) of a screenshot, one byte
    of grey each."""
    x, y, w, h = box
    out = f"{path}.{x}-{y}.gray"
    procs.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
               "-colorspace", "Gray", "-depth", "8", f"gray:{out}"], timeout=30)
    with open(out, "rb") as f:
        return f.read()


@scenario()
def chinese_japanese_korean_drawn_as_glyphs(world):
    """Three apps whose user name field holds Chinese, Japanese and Korean
    words: the three fields show three different pictures with ink in them,
    where missing fonts would show the same row of boxes in each."""
    fields = {}
    for script, name in _NAMES.items():
        app = world.app(script)
        app.use_local_server(name)
        app.set_setting("kandro_auto_connect", "false")
        app.start()
        field = app.ui.wait(role="text", name="Username")
        until(lambda: field.text == name, f"{name!r} in {script}'s user name field")
        fields[script] = field
    boxes = {s: f.settled_extents() for s, f in fields.items()}
    sizes = {(w, h) for _, _, w, h in boxes.values()}
    assert len(sizes) == 1, f"the fields differ in size: {boxes}"
    _, _, width, height = next(iter(boxes.values()))

    shot = os.path.join(world.artifacts, "scripts.png")
    world.display.screenshot(shot)
    pictures = {s: _grey_pixels(shot, b) for s, b in boxes.items()}
    for script, picture in pictures.items():
        assert len(picture) == width * height, (script, len(picture))
        ink = sum(1 for p in picture if p < 128)
        assert ink > height, f"no text drawn in the {script} field ({ink} dark pixels)"
    # A text cursor blinking in one of them differs in a column or two; a
    # different glyph differs in far more.
    scripts = list(pictures)
    for i, a in enumerate(scripts):
        for b in scripts[i + 1:]:
            differ = sum(1 for p, q in zip(pictures[a], pictures[b]) if abs(p - q) > 64)
            world.log(f"{a} and {b} differ in {differ} pixels")
            assert differ > 4 * height, (
                f"the {a} and {b} words look alike ({differ} pixels differ): "
                "the glyphs are missing, drawn as boxes")
