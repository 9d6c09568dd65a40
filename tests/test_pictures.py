"""Pictures: image dicts from files and from bytes, their drawing, relationships,
media parts and content types, read back through the strict oracle and openpyxl."""
import io
import os
import pathlib
import random
import warnings

import PIL.Image
import pyarrow as pa
import pytest

import corvane
from warnings_check import warns_exactly
from workbook_check import CT_NS, archive_entries, assert_matches_arrow, open_workbook

REL_NS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
IMAGE_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"

# Format name for Pillow, extension, content type.
FORMATS = [
    ("PNG", "png", "image/png"),
    ("JPEG", "jpg", "image/jpeg"),
    ("GIF", "gif", "image/gif"),
    ("BMP", "bmp", "image/bmp"),
    ("TIFF", "tiff", "image/tiff"),
]


def picture_bytes(fmt: str, color=(200, 40, 40), size=(6, 4)) -> bytes:
    buf = io.BytesIO()
    PIL.Image.new("RGB", size, color).save(buf, fmt)
    return buf.getvalue()


@pytest.fixture
def table():
    return pa.table({"n": [1, 2, 3], "label": ["x", "y", "z"]})


def at(from_col, from_row, to_col, to_row, **picture):
    return dict(from_col=from_col, from_row=from_row, to_col=to_col, to_row=to_row, **picture)


def media(book) -> dict[str, bytes]:
    return {n: c for n, c in book.parts.items() if n.startswith("xl/media/")}


def content_types(book) -> tuple[dict, dict]:
    ct = book.trees["[Content_Types].xml"]
    defaults = {d.get("Extension"): d.get("ContentType") for d in ct.iter(CT_NS + "Default")}
    overrides = {o.get("PartName"): o.get("ContentType") for o in ct.iter(CT_NS + "Override")}
    return defaults, overrides


def content_type_of(book, part: str) -> str:
    defaults, overrides = content_types(book)
    return overrides.get("/" + part) or defaults[part.rsplit(".", 1)[1]]


def drawing_targets(book, n: int = 1) -> dict[str, str]:
    rels = book.trees[f"xl/drawings/_rels/drawing{n}.xml.rels"]
    return {r.get("Id"): r.get("Target") for r in rels.iter(REL_NS + "Relationship")}


def write(table, images, **options) -> bytes:
    return corvane.write_sheet_arrow_to_bytes(table, images=images, **options)


def test_pictures_of_every_type_from_files_and_from_bytes(table, tmp_path):
    images, expected = [], []
    for i, (fmt, ext, _) in enumerate(FORMATS):
        data = picture_bytes(fmt, color=(40 * i, 90, 200))
        path = tmp_path / f"picture{i}.{ext.upper()}"  # the extension is lower-cased
        path.write_bytes(data)
        images.append(at(i, 5, i + 1, 9, path=str(path)))
        expected.append((ext, data))
    for i, (fmt, ext, _) in enumerate(FORMATS):
        data = picture_bytes(fmt, color=(90, 40 * i, 20))
        images.append(at(0, 10 + 2 * i, 3, 12 + 2 * i, data=data, extension=ext))
        expected.append((ext, data))

    raw = write(table, images)
    book = open_workbook(raw)
    assert_matches_arrow(book.calamine_rows(), table)
    assert media(book) == {f"xl/media/image{n}.{ext}": data for n, (ext, data) in enumerate(expected, 1)}
    defaults, _ = content_types(book)
    for _, ext, content_type in FORMATS:
        assert defaults[ext] == content_type
    assert drawing_targets(book) == {f"rIdImage{n}": f"../media/image{n}.{ext}" for n, (ext, _) in enumerate(expected, 1)}
    assert '<drawing r:id="rIdDraw1"/>' in book.sheet_xml()
    assert 'Id="rIdDraw1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" ' \
           'Target="../drawings/drawing1.xml"' in book.text("xl/worksheets/_rels/sheet1.xml.rels")
    assert not any(n.startswith("xl/charts/") for n in book.parts)

    # openpyxl finds every picture with its anchor and its format.
    pictures = book.openpyxl_book.active._images
    assert len(pictures) == len(images)
    for picture, spec, (fmt, _, _) in zip(pictures, images, FORMATS * 2):
        anchor = picture.anchor
        assert (anchor._from.col, anchor._from.row, anchor.to.col, anchor.to.row) == (
            spec["from_col"], spec["from_row"], spec["to_col"], spec["to_row"])
        assert picture.format.upper() == fmt

    # The file variant writes the same parts.
    target = tmp_path / "pictures.xlsx"
    corvane.write_sheet_arrow(table, str(target), images=images)
    assert sorted(archive_entries(target.read_bytes())) == sorted(archive_entries(raw))


def test_charts_and_pictures_share_one_drawing(table):
    charts = [dict(chart_type=kind, data_range=(1, 0, 3, 0), from_col=3, from_row=10 * i, to_col=9, to_row=10 * i + 9)
              for i, kind in enumerate(["column", "line"])]
    png, jpeg = picture_bytes("PNG"), picture_bytes("JPEG")
    images = [at(10, 0, 12, 4, data=png, extension="png"), at(10, 5, 12, 9, data=jpeg, extension="jpg")]
    book = open_workbook(write(table, images, charts=charts))
    drawing = book.text("xl/drawings/drawing1.xml")
    # Chart frames first, then pictures, one object id counter over both.
    for object_id, name in [(1, "Chart 1"), (2, "Chart 2"), (3, "Image 1"), (4, "Image 2")]:
        assert f'<xdr:cNvPr id="{object_id}" name="{name}"/>' in drawing
    assert drawing.index("Chart 2") < drawing.index("Image 1")
    assert drawing_targets(book) == {"rIdChart1": "../charts/chart1.xml", "rIdChart2": "../charts/chart2.xml",
                                     "rIdImage1": "../media/image1.png", "rIdImage2": "../media/image2.jpg"}
    _, overrides = content_types(book)
    assert [p for p in overrides if p.startswith(("/xl/charts/", "/xl/drawings/"))] == [
        "/xl/charts/chart1.xml", "/xl/charts/chart2.xml", "/xl/drawings/drawing1.xml"]
    sheet = book.openpyxl_book.active
    assert len(sheet._charts) == 2 and len(sheet._images) == 2
    assert media(book) == {"xl/media/image1.png": png, "xl/media/image2.jpg": jpeg}


@pytest.mark.parametrize("data", [
    pytest.param(lambda b: b, id="bytes"),
    pytest.param(bytearray, id="bytearray"),
    pytest.param(list, id="list"),
    pytest.param(tuple, id="tuple"),
    pytest.param(memoryview, id="memoryview"),
])
def test_data_forms(table, data):
    png = picture_bytes("PNG")
    book = open_workbook(write(table, [at(0, 0, 1, 1, data=data(png), extension="png")]))
    assert media(book) == {"xl/media/image1.png": png}
    assert len(book.openpyxl_book.active._images) == 1


@pytest.mark.parametrize("file_name, extension, content_type", [
    ("photo.PNG", "png", "image/png"),
    ("photo.JpEg", "jpeg", "image/jpeg"),
    ("photo.TIF", "tif", "image/tiff"),
    ("photo", "png", "image/png"),
    (".hidden", "png", "image/png"),
    ("..png", "png", "image/png"),
    ("archive.tar.gz", "gz", "application/octet-stream"),
    # Names that give no extension a part name can carry are stored as png.
    ("photo.", "png", "image/png"),
    ("photo...", "png", "image/png"),
    ("photo.JPÉG", "png", "image/png"),
    ("photo.p g", "png", "image/png"),
    ("photo.a#b", "png", "image/png"),
])
def test_extension_from_the_file_name(table, tmp_path, file_name, extension, content_type):
    folder = tmp_path / "dir.with.dots"
    folder.mkdir()
    data = picture_bytes({"image/jpeg": "JPEG", "image/tiff": "TIFF"}.get(content_type, "PNG"))
    (folder / file_name).write_bytes(data)
    book = open_workbook(write(table, [at(0, 0, 2, 3, path=str(folder / file_name))]))
    part = f"xl/media/image1.{extension}"
    assert media(book) == {part: data}
    assert content_type_of(book, part) == content_type
    assert drawing_targets(book) == {"rIdImage1": f"../media/image1.{extension}"}


@pytest.mark.parametrize("form", [pathlib.Path, os.fsencode, lambda p: os.fsdecode(os.fsencode(p) + b"\xff.png")])
def test_path_as_path_object_or_bytes(table, tmp_path, form):
    png = picture_bytes("PNG")
    target = form(tmp_path / "pic.png")
    with open(target, "wb") as f:
        f.write(png)
    assert media(open_workbook(write(table, [at(0, 0, 1, 1, path=target)]))) == {"xl/media/image1.png": png}


def test_relative_path_is_read_from_the_working_directory(table, tmp_path, monkeypatch):
    png = picture_bytes("PNG")
    (tmp_path / "here.png").write_bytes(png)
    monkeypatch.chdir(tmp_path)
    assert media(open_workbook(write(table, [at(0, 0, 1, 1, path="here.png")]))) == {"xl/media/image1.png": png}


@pytest.mark.parametrize("given, stored, content_type", [
    ("jpg", "jpg", "image/jpeg"),
    ("PNG", "PNG", "application/octet-stream"),  # kept as written
    ("webp", "webp", "application/octet-stream"),
    ("", "png", "image/png"),
    ("tar.gz", "png", "image/png"),
    ("../../../evil", "png", "image/png"),
    ("a/b", "png", "image/png"),
    ("bé", "png", "image/png"),
])
def test_extension_given_with_data(table, given, stored, content_type):
    data = picture_bytes("JPEG" if given == "jpg" else "PNG")
    book = open_workbook(write(table, [at(0, 0, 1, 1, data=data, extension=given)]))
    part = f"xl/media/image1.{stored}"
    assert media(book) == {part: data}
    assert content_type_of(book, part) == content_type
    assert drawing_targets(book) == {"rIdImage1": f"../media/image1.{stored}"}


@pytest.mark.filterwarnings("ignore:The image xl/media/image5.XML will be removed")
def test_extensions_differing_in_case_share_one_default(table, tmp_path):
    # Package readers compare extensions without regard to case: the first
    # spelling gets the Default, every other spelling an Override of its part.
    png = picture_bytes("PNG")
    (tmp_path / "file.PNG").write_bytes(png)
    svg = b'<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>'
    images = [
        at(0, 0, 1, 1, data=png, extension="png"),
        at(0, 2, 1, 3, data=png, extension="PNG"),
        at(0, 4, 1, 5, path=str(tmp_path / "file.PNG")),
        at(0, 6, 1, 7, data=png, extension="Png"),
        at(0, 8, 1, 9, data=svg, extension="XML"),  # must not take the package's own xml type
        at(0, 10, 1, 11, data=png, extension="PNG"),
    ]
    book = open_workbook(write(table, images))
    defaults, overrides = content_types(book)
    assert [e for e in defaults if e.lower() == "png"] == ["png"]
    assert defaults["png"] == "image/png"
    media_overrides = {k: v for k, v in overrides.items() if k.startswith("/xl/media/")}
    # The file's bytes and lower-cased extension are the first picture's, and
    # the last picture repeats the second: both share the earlier part.
    assert media_overrides == {
        "/xl/media/image2.PNG": "application/octet-stream",
        "/xl/media/image3.Png": "application/octet-stream",
        "/xl/media/image4.XML": "application/octet-stream",
    }
    assert sorted(media(book)) == ["xl/media/image1.png", "xl/media/image2.PNG", "xl/media/image3.Png",
                                   "xl/media/image4.XML"]


@pytest.mark.parametrize("missing", ["from_col", "from_row", "to_col", "to_row", "extension"])
def test_missing_required_key_raises_before_anything_is_written(table, tmp_path, missing):
    good = at(0, 0, 1, 1, data=picture_bytes("PNG"), extension="png")
    bad = dict(good)
    del bad[missing]
    target = tmp_path / "never.xlsx"
    with pytest.raises(KeyError) as info:
        corvane.write_sheet_arrow(table, str(target), images=[good, bad])
    assert info.value.args == (missing,)
    assert not target.exists()


UNREADABLE = {
    "missing file": lambda d: str(d / "absent.png"),
    "directory": str,
    "NUL in path": lambda d: str(d / "a\0b.png"),
    "path ends in a slash": lambda d: str(d) + "/",
}


BYTES = "not bytes, or a list of ints from 0 to 255"
PATH = "not a str, bytes or os.PathLike"

# The dict, and why it is left out.
REFUSED = {
    "neither path nor data": ({}, "neither path nor data is given"),
    "path None": ({"path": None}, f"path is None, {PATH}"),
    "path int": ({"path": 5}, f"path is 5, {PATH}"),
    "path bytearray": ({"path": bytearray(b"/tmp/x.png")}, f"path is a bytearray object, {PATH}"),
    "data str": ({"data": "\x89PNG", "extension": "png"}, f"data is '\x89PNG', {BYTES}"),
    "data None": ({"data": None, "extension": "png"}, f"data is None, {BYTES}"),
    "data byte too large": ({"data": [1, 256], "extension": "png"}, f"data is a list of 2 items, {BYTES}"),
    "data byte negative": ({"data": [-1], "extension": "png"}, f"data is a list of 1 item, {BYTES}"),
    "data float": ({"data": [1.0], "extension": "png"}, f"data is a list of 1 item, {BYTES}"),
    "data int": ({"data": 7, "extension": "png"}, f"data is 7, {BYTES}"),
    "extension int": ({"data": b"x", "extension": 5}, "extension is 5, not a str"),
    "extension None": ({"data": b"x", "extension": None}, "extension is None, not a str"),
    # The first refused key drops the dict before a later missing one is noticed.
    "from_col refused, the rest missing": (None, "from_col is -1, not a non-negative int"),
}

BAD_COORDINATES = {
    "negative": (-1, "-1"),
    "beyond 64 bits": (2**64, "18446744073709551616"),
    "str": ("3", "'3'"),
    "float": (1.5, "1.5"),
    "None": (None, "None"),
}


@pytest.mark.parametrize("case", list(REFUSED) + [f"unreadable: {k}" for k in UNREADABLE]
                         + [f"{key} {k}" for key in ("from_col", "to_row") for k in BAD_COORDINATES])
def test_refused_picture_is_left_out_and_the_rest_kept(table, tmp_path, case):
    reason = None
    if case.startswith("unreadable: "):
        picture = at(0, 0, 1, 1, path=UNREADABLE[case.removeprefix("unreadable: ")](tmp_path))
    elif case == "from_col refused, the rest missing":
        picture, reason = {"from_col": -1}, REFUSED[case][1]
    elif case in REFUSED:
        keys, reason = REFUSED[case]
        picture = at(0, 0, 1, 1, **keys)
    else:
        key, kind = case.split(" ", 1)
        picture = at(0, 0, 1, 1, data=picture_bytes("PNG"), extension="png")
        value, shown = BAD_COORDINATES[kind]
        picture[key], reason = value, f"{key} is {shown}, not a non-negative int"
    good = picture_bytes("GIF")
    pictures = [picture, at(2, 2, 4, 4, data=good, extension="gif")]
    if reason is None:  # the file's own trouble: said wherever the file is read
        with pytest.warns(UserWarning, match=r"^images\[0\]"):
            raw = write(table, pictures)
    else:
        with warns_exactly(f"images[0] left out: {reason}"):
            raw = write(table, pictures)
    book = open_workbook(raw)
    assert media(book) == {"xl/media/image1.gif": good}
    assert drawing_targets(book) == {"rIdImage1": "../media/image1.gif"}
    assert len(book.openpyxl_book.active._images) == 1


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads files whatever their permissions")
def test_file_without_read_permission_is_left_out(table, tmp_path):
    path = tmp_path / "locked.png"
    path.write_bytes(picture_bytes("PNG"))
    path.chmod(0)
    book = open_workbook(write(table, [at(0, 0, 1, 1, path=str(path))]))
    assert not media(book) and "<drawing" not in book.sheet_xml()


def test_path_wins_over_data(table, tmp_path):
    jpeg = picture_bytes("JPEG")
    (tmp_path / "p.jpeg").write_bytes(jpeg)
    # "data" and "extension" are not looked at, so even junk there is fine;
    # the caller is told they were not used.
    with warns_exactly("images[0]: key 'data' ignored: the picture is read from path",
                       "images[0]: key 'extension' ignored: the picture is read from path"):
        raw = write(table, [at(0, 0, 1, 1, path=str(tmp_path / "p.jpeg"), data="junk", extension=5)])
    book = open_workbook(raw)
    assert media(book) == {"xl/media/image1.jpeg": jpeg}


def damaged_variants(good: bytes) -> dict[str, bytes]:
    """Files that start like a picture of the type and then lie or stop."""
    rng = random.Random(len(good))
    noise = bytes(rng.randrange(256) for _ in range(4096))
    return {
        "empty": b"",
        "one byte": good[:1],
        "signature only": good[:8],
        "truncated": good[: len(good) // 2],
        "all but the last byte": good[:-1],
        "corrupt body": good[:16] + noise,
        # Every length, size, offset and dimension field at its maximum.
        "fields at maximum": good[:4] + b"\xff" * 60,
        "fields at zero": good[:4] + b"\x00" * 60,
        "oversized": good + noise * 1024,  # a 4 MiB tail behind a valid picture
    }


@pytest.mark.parametrize("fmt, ext, content_type", FORMATS, ids=[f[0] for f in FORMATS])
def test_damaged_files_become_pictures_unchanged(table, tmp_path, monkeypatch, fmt, ext, content_type):
    # The reader of the oracle must not refuse a header that claims billions of pixels.
    monkeypatch.setattr(PIL.Image, "MAX_IMAGE_PIXELS", None)
    variants = damaged_variants(picture_bytes(fmt))
    images = []
    for i, (name, data) in enumerate(variants.items()):
        path = tmp_path / f"{name.replace(' ', '_')}.{ext}"
        path.write_bytes(data)
        images.append(at(i, 0, i + 1, 2, path=str(path)))
        images.append(at(i, 3, i + 1, 5, data=data, extension=ext))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # openpyxl warns about pictures it cannot decode
        book = open_workbook(write(table, images))
    # A file and the same bytes given as data share one media part.
    assert len(set(variants.values())) == len(variants)
    assert media(book) == {f"xl/media/image{n}.{ext}": data for n, data in enumerate(variants.values(), 1)}
    assert content_types(book)[0][ext] == content_type



# Picture files are read only when they are regular files, up to 64 MiB, and
# without the interpreter lock; what is left out is said in a warning.
_FIFO_OR_DEVICE = """
import os, sys, warnings
import pyarrow as pa
import corvane
path = sys.argv[1]
if path.endswith("fifo"):
    os.mkfifo(path)
image = dict(from_col=0, from_row=0, to_col=1, to_row=1, path=path)
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    data = corvane.write_sheet_arrow_to_bytes(pa.table({"a": [1]}), images=[image])
print(len(caught), caught[0].message if caught else "")
"""


@pytest.mark.parametrize("kind", ["fifo", "/dev/zero"])
def test_pipes_and_devices_are_left_out_with_a_warning(tmp_path, kind):
    # Reading either would never end: a FIFO waits for a writer with every
    # thread stopped, /dev/zero grows until memory runs out.
    import subprocess
    import sys

    path = str(tmp_path / "fifo") if kind == "fifo" else kind
    done = subprocess.run([sys.executable, "-c", _FIFO_OR_DEVICE, path], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == f"1 images[0] left out: path '{path}': not a regular file"


def test_size_limit_and_links(table, tmp_path):
    limit = 64 << 20
    at_limit, over = tmp_path / "at_limit.png", tmp_path / "over.png"
    for path, size in ((at_limit, limit), (over, limit + 1)):
        with open(path, "wb") as f:
            f.truncate(size)
    (tmp_path / "link.png").symlink_to(at_limit)
    images = [at(0, 0, 1, 1, path=str(over)), at(0, 2, 1, 3, path=str(tmp_path / "link.png"))]
    with pytest.warns(UserWarning) as caught:
        data = write(table, images)
    book = open_workbook(data)
    assert [str(w.message) for w in caught] == [
        f"images[0] left out: path '{over}': larger than the 64 MiB a picture may be"]
    assert {n: len(c) for n, c in media(book).items()} == {"xl/media/image1.png": limit}


def test_left_out_picture_under_warnings_as_errors_writes_nothing(table, tmp_path):
    target = tmp_path / "book.xlsx"
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match="left out: path .*: No such file or directory"):
            corvane.write_sheet_arrow(table, str(target), images=[at(0, 0, 1, 1, path=str(tmp_path / "gone.png"))])
    assert not target.exists()


def test_identical_pictures_are_stored_once(table, tmp_path):
    logo = picture_bytes("PNG")
    (tmp_path / "logo.png").write_bytes(logo)
    (tmp_path / "copy.png").write_bytes(logo)
    other = picture_bytes("PNG", color=(1, 2, 3))
    many = [at(0, i, 1, i + 1, path=str(tmp_path / "logo.png")) for i in range(1_000)]
    first = many + [at(2, 0, 3, 1, path=str(tmp_path / "copy.png")), at(2, 2, 3, 3, data=logo, extension="png"),
                    at(2, 4, 3, 5, data=logo, extension="bin"), at(2, 6, 3, 7, data=other, extension="png")]
    second = [at(0, 0, 1, 1, data=other, extension="png"), at(0, 2, 1, 3, data=logo, extension="png")]
    target = tmp_path / "book.xlsx"
    corvane.write_sheets_arrow([{"data": table, "name": "A", "images": first},
                                {"data": table, "name": "B", "images": second}], str(target), 1)
    book = open_workbook(str(target))
    assert media(book) == {"xl/media/image1.png": logo, "xl/media/image2.bin": logo, "xl/media/image3.png": other}
    targets = drawing_targets(book, 1)
    assert len(targets) == 1_004
    assert {targets[f"rIdImage{k}"] for k in range(1, 1_003)} == {"../media/image1.png"}
    assert (targets["rIdImage1003"], targets["rIdImage1004"]) == ("../media/image2.bin", "../media/image3.png")
    assert drawing_targets(book, 2) == {"rIdImage1": "../media/image3.png", "rIdImage2": "../media/image1.png"}
