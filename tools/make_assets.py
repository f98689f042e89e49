#!/usr/bin/python3
"""Draws the show's pictures, scroller text and icon into resources/.

Run with the system Python (it needs python3-pil) from anywhere:

    /usr/bin/python3 tools/make_assets.py
    /usr/bin/python3 tools/make_assets.py --example DIR

The second form draws the example content folder's logo and scroller text into DIR
(examples/content/; README: Your own show) instead.

The outputs are committed; the build only embeds them. Pure black (0, 0, 0)
is the transparent colour on screen, so every picture has a pure black
background and everything meant to show keeps at least one bright channel,
enough to stay non-zero after conversion to 5-6-5 pixels.
"""

import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
BOLD = os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")
CONDENSED_BOLD = os.path.join(FONT_DIR, "DejaVuSansCondensed-Bold.ttf")
OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")

# Darker pixels become background; brighter ones are lifted to at least this
# level in their brightest channel so that 5-6-5 conversion never makes them 0.
BACKGROUND_BELOW = 10
VISIBLE_FLOOR = 24

SCROLL_TEXT = "QUILLON - RIDE THE WAVE"

# The example content folder: another logo in other colours, and a longer text.
EXAMPLE_LOGO = "NEW WAVE"
EXAMPLE_TEXT = "YOUR OWN SHOW - ITS MODULE, TEXT AND LOGO FROM A CONTENT FOLDER"

# (resource number, file, width, text), the first credit line the widest.
CREDITS = [
    (106, "credit1.bmp", 306, "CODE AND DESIGN - QUILLON CREW"),
    (103, "credit2.bmp", 204, "MUSIC BY NIGHTLOOM"),
    (104, "credit3.bmp", 130, "PIXELS - VESPA"),
    (105, "credit4.bmp", 190, "THANKS FOR WATCHING"),
]

# Font picture layout: 16 x 6 cells of 18 x 18 between one-pixel grid lines.
CELL = 18
PER_ROW = 16
ROWS = 6
GLYPH = 17  # the part of a cell the scroller copies


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def gradient(stops, t):
    """Colour at t in 0..1 along (position, colour) stops."""
    t = min(max(t, 0.0), 1.0)
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return lerp(c0, c1, 0.0 if p1 == p0 else (t - p0) / (p1 - p0))
    return stops[-1][1]


def vertical_fill(size, stops, top, bottom):
    """An RGB image filled with a vertical gradient running from row top to row bottom."""
    width, height = size
    image = Image.new("RGB", size)
    draw = ImageDraw.Draw(image)
    span = max(bottom - top, 1)
    for y in range(height):
        draw.line([(0, y), (width, y)], fill=gradient(stops, (y - top) / span))
    return image


def dilate(mask, radius):
    return mask.filter(ImageFilter.MaxFilter(2 * radius + 1)) if radius > 0 else mask


def composite_layers(size, layers):
    """Paints (fill image or colour, mask) layers back to front over black."""
    image = Image.new("RGB", size, (0, 0, 0))
    for fill, mask in layers:
        if not isinstance(fill, Image.Image):
            fill = Image.new("RGB", size, fill)
        image.paste(fill, (0, 0), mask)
    return image


def to_palette_bmp(image, path):
    """Saves an RGB picture as an uncompressed 8-bit palette bitmap, index 0 pure black."""
    rgb = image.convert("RGB")
    brightness = rgb.convert("L").point(lambda v: 255 if v >= BACKGROUND_BELOW else 0)
    peak = ImageChops.lighter(ImageChops.lighter(*rgb.split()[:2]), rgb.split()[2])
    visible = ImageChops.lighter(brightness, peak.point(lambda v: 255 if v >= BACKGROUND_BELOW else 0))

    quantized = rgb.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    palette = quantized.getpalette()[: 255 * 3]
    palette += [0] * (255 * 3 - len(palette))
    lifted = [0, 0, 0]
    for i in range(255):
        colour = palette[3 * i : 3 * i + 3]
        top = max(colour)
        if top < VISIBLE_FLOOR:
            scale = VISIBLE_FLOOR / max(top, 1)
            colour = [min(255, max(int(round(c * scale)), VISIBLE_FLOOR if c == top else 0)) for c in colour]
        lifted += colour
    lifted += [0] * (256 * 3 - len(lifted))

    # Shift every colour up by one so that index 0 is free for the background.
    indices = quantized.point(lambda v: v + 1)
    indices.paste(0, (0, 0), ImageChops.invert(visible))
    indices.putpalette(lifted)
    indices.save(path, format="BMP")


def text_mask(text, font, size, offset=(0, 0)):
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).text(offset, text, font=font, fill=255)
    return mask


def fit_font(path, text, width, height, start):
    """The largest size from `start` down whose rendering of text fits in width x height."""
    for points in range(start, 4, -1):
        font = ImageFont.truetype(path, points)
        left, top, right, bottom = font.getbbox(text)
        if right - left <= width and bottom - top <= height:
            return font
    return ImageFont.truetype(path, 5)


def centred_offset(font, text, size):
    left, top, right, bottom = font.getbbox(text)
    return ((size[0] - (right - left)) // 2 - left, (size[1] - (bottom - top)) // 2 - top)


LOGO_CHROME = [
    (0.00, (250, 252, 255)),
    (0.30, (150, 190, 235)),
    (0.50, (30, 60, 140)),
    (0.52, (255, 225, 150)),
    (0.75, (230, 130, 40)),
    (1.00, (255, 240, 190)),
]
EXAMPLE_CHROME = [
    (0.00, (240, 255, 245)),
    (0.30, (120, 230, 170)),
    (0.50, (20, 110, 80)),
    (0.52, (250, 250, 160)),
    (0.75, (200, 200, 40)),
    (1.00, (255, 255, 220)),
]


def make_logo(path, text="QUILLON", chrome_stops=LOGO_CHROME, bar_colour=(60, 110, 200)):
    size = (640, 122)
    scale = 4  # drawn large and scaled down for smooth edges
    big = (size[0] * scale, size[1] * scale)
    font = fit_font(BOLD, text, big[0] - 60 * scale, big[1] - 26 * scale, 120 * scale)
    offset = centred_offset(font, text, big)
    offset = (offset[0] - 3 * scale, offset[1] - 3 * scale)
    letters = text_mask(text, font, big, offset)
    left, top, right, bottom = letters.getbbox()

    shadow = ImageChops.offset(dilate(letters, 3 * scale), 6 * scale, 6 * scale)
    outline = dilate(letters, 3 * scale)
    rim = dilate(letters, 1 * scale)

    chrome = vertical_fill(big, chrome_stops, top, bottom)
    rim_fill = vertical_fill(big, [(0.0, (255, 255, 255)), (1.0, (120, 150, 210))], top, bottom)
    outline_fill = vertical_fill(big, [(0.0, (40, 30, 110)), (1.0, (90, 20, 90))], top, bottom)

    # A horizon of thin bars behind the letters, fading out to both sides.
    bars = Image.new("L", big, 0)
    bars_draw = ImageDraw.Draw(bars)
    middle = (top + bottom) // 2
    for k, gap in enumerate((0, 9, 18)):
        for y in (middle - gap * scale, middle + gap * scale):
            bars_draw.rectangle([0, y, big[0], y + scale - 1], fill=200 - 50 * k)
    fade = Image.linear_gradient("L").rotate(90, expand=True).resize(big)
    fade = ImageChops.multiply(fade, fade.transpose(Image.Transpose.FLIP_LEFT_RIGHT)).point(lambda v: min(255, v * 4))
    bars = ImageChops.multiply(bars, fade)
    bar_fill = Image.new("RGB", big, bar_colour)

    image = composite_layers(big, [
        (bar_fill, bars),
        ((40, 16, 70), shadow),
        (outline_fill, outline),
        (rim_fill, rim),
        (chrome, letters),
    ])
    image = image.resize(size, Image.Resampling.LANCZOS)
    to_palette_bmp(image, path)


def glyph_image(code, font):
    """One 17 x 17 glyph: a warm gradient letter with a dark blue outline."""
    scale = 4
    big = (GLYPH * scale, GLYPH * scale)
    pad = 8 * scale  # room for shapes that reach past the cell before they are fitted
    canvas = (big[0] + 2 * pad, big[1] + 2 * pad)
    mask = Image.new("L", canvas, 0)
    draw = ImageDraw.Draw(mask)
    if code == 127:
        # No printable shape of its own: a small diamond.
        c = canvas[0] // 2
        r = 6 * scale
        draw.polygon([(c, c - r), (c + r, c), (c, c + r), (c - r, c)], fill=255)
    else:
        char = chr(code)
        left, _, right, _ = font.getbbox(char)
        ascent, descent = font.getmetrics()
        x = (canvas[0] - (right - left)) // 2 - left
        # A shared baseline keeps the letters of a word in line.
        y = (canvas[1] - (ascent + descent)) // 2 + scale
        draw.text((x, y), char, font=font, fill=255)
    mask = fit_into(mask, pad, big, scale)
    outline = dilate(mask, scale)
    fill = vertical_fill(big, [
        (0.0, (255, 255, 170)),
        (0.45, (255, 190, 40)),
        (0.75, (240, 80, 40)),
        (1.0, (200, 30, 110)),
    ], 2 * scale, big[1] - 2 * scale)
    image = composite_layers(big, [((30, 40, 150), outline), (fill, mask)])
    return image.resize((GLYPH, GLYPH), Image.Resampling.LANCZOS)


def fit_into(mask, pad, size, margin):
    """Crops the size window at (pad, pad) out of mask, first moving (and if need be
    shrinking) the shape so that it keeps `margin` pixels clear of every edge."""
    box = mask.getbbox()
    if box is None:
        return Image.new("L", size, 0)
    shape = mask.crop(box)
    room = (size[0] - 2 * margin, size[1] - 2 * margin)
    if shape.width > room[0] or shape.height > room[1]:
        ratio = min(room[0] / shape.width, room[1] / shape.height)
        shape = shape.resize((max(1, int(shape.width * ratio)), max(1, int(shape.height * ratio))),
                             Image.Resampling.LANCZOS)
        box = (box[0], box[1], box[0] + shape.width, box[1] + shape.height)
    x = min(max(box[0] - pad, margin), size[0] - margin - shape.width)
    y = min(max(box[1] - pad, margin), size[1] - margin - shape.height)
    fitted = Image.new("L", size, 0)
    fitted.paste(shape, (x, y))
    return fitted


def make_font(path):
    size = (320, 200)
    image = Image.new("RGB", size, (0, 0, 0))
    draw = ImageDraw.Draw(image)
    grid = (70, 40, 90)
    for k in range(PER_ROW + 1):
        draw.line([(k * (CELL + 1), 0), (k * (CELL + 1), ROWS * (CELL + 1))], fill=grid)
    for r in range(ROWS + 1):
        draw.line([(0, r * (CELL + 1)), (PER_ROW * (CELL + 1), r * (CELL + 1))], fill=grid)
    font = ImageFont.truetype(BOLD, 15 * 4)
    for code in range(32, 128):
        index = code - 32
        k, r = index % PER_ROW, index // PER_ROW
        if code != 32:
            image.paste(glyph_image(code, font), (1 + k * (CELL + 1), 1 + r * (CELL + 1)))
    to_palette_bmp(image, path)


def make_credit(path, width, text, hue):
    scale = 4
    size = (width, 20)
    big = (width * scale, 20 * scale)
    font = fit_font(CONDENSED_BOLD, text, big[0] - 6 * scale, big[1] - 5 * scale, 16 * scale)
    letters = text_mask(text, font, big, centred_offset(font, text, big))
    top, bottom = letters.getbbox()[1], letters.getbbox()[3]
    fill = vertical_fill(big, [(0.0, (255, 255, 255)), (0.5, hue), (1.0, lerp(hue, (255, 255, 255), 0.35))], top, bottom)
    outline_colour = lerp(hue, (10, 10, 40), 0.75)
    image = composite_layers(big, [
        (outline_colour, dilate(letters, scale)),
        (fill, letters),
    ])
    image = image.resize(size, Image.Resampling.LANCZOS)
    to_palette_bmp(image, path)


def make_text(path, text=SCROLL_TEXT, line_end=""):
    """The scroller text; the build drops a closing line end, as a text editor would write one."""
    assert len(text) <= 511 and all(32 <= ord(c) <= 122 for c in text)
    with open(path, "wb") as out:
        out.write((text + line_end).encode("ascii"))


def make_icon(path):
    scale = 8
    big = (32 * scale, 32 * scale)
    disc = Image.new("L", big, 0)
    ImageDraw.Draw(disc).rounded_rectangle([0, 0, big[0] - 1, big[1] - 1], radius=7 * scale, fill=255)
    back = vertical_fill(big, [(0.0, (40, 70, 170)), (1.0, (20, 15, 60))], 0, big[1])
    font = fit_font(BOLD, "Q", big[0] - 6 * scale, big[1] - 6 * scale, 30 * scale)
    letter = text_mask("Q", font, big, centred_offset(font, "Q", big))
    fill = vertical_fill(big, [(0.0, (255, 255, 170)), (0.5, (255, 180, 40)), (1.0, (230, 60, 60))],
                         3 * scale, big[1] - 3 * scale)
    image = composite_layers(big, [
        (back, disc),
        ((15, 10, 40), dilate(letter, scale)),
        (fill, letter),
    ])
    image.resize((32, 32), Image.Resampling.LANCZOS).save(path, format="BMP")


def make_example(folder):
    os.makedirs(folder, exist_ok=True)
    make_logo(os.path.join(folder, "logo.bmp"), EXAMPLE_LOGO, EXAMPLE_CHROME, (40, 150, 110))
    make_text(os.path.join(folder, "scrolltext.txt"), EXAMPLE_TEXT, "\n")
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--example":
        return make_example(sys.argv[2])
    if len(sys.argv) != 1:
        print(__doc__.strip())
        return 2
    os.makedirs(OUT_DIR, exist_ok=True)
    make_logo(os.path.join(OUT_DIR, "logo.bmp"))
    make_font(os.path.join(OUT_DIR, "font.bmp"))
    hues = [(90, 200, 255), (255, 170, 60), (140, 255, 140), (255, 110, 200)]
    for (number, name, width, text), hue in zip(CREDITS, hues):
        make_credit(os.path.join(OUT_DIR, name), width, text, hue)
    make_text(os.path.join(OUT_DIR, "scrolltext.txt"))
    make_icon(os.path.join(OUT_DIR, "icon.bmp"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
