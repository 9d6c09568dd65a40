"""Per-cell styles end to end: every key's accept, ignore and reject rule, the
colour forms, precedence over column formats and type defaults, and what
openpyxl and LibreOffice see of fonts, fills, borders, alignment and formats."""
import datetime as dt
import math
import re

import pyarrow as pa
import pytest

import corvane
from libreoffice import convert, needs_libreoffice
from test_styles import FIXED_STYLES
from warnings_check import warns_exactly
from workbook_check import assert_matches_arrow, open_workbook

# Entries a fresh style sheet already has; what a style adds comes after them.
FIXED_COUNTS = {"fonts": 3, "fills": 3, "borders": 1, "cellXfs": 11}


@pytest.fixture
def table() -> pa.Table:
    return pa.table(
        {
            "n": pa.array([1.5, -2.25, None], pa.float64()),
            "when": pa.array([dt.date(2024, 1, 31), dt.date(2024, 2, 1), None], pa.date32()),
            "text": pa.array(["a", "b & c", ""], pa.string()),
        }
    )


def write(table, **options):
    return open_workbook(corvane.write_sheet_arrow_to_bytes(table, **options))


def added(book, list_name: str) -> list[str]:
    """The lines a write appended to one list of the style sheet."""
    styles = book.text("xl/styles.xml")
    body = re.search(rf"<{list_name} count=\"\d+\">\n(.*?)</{list_name}>", styles, re.S).group(1)
    return body.splitlines()[FIXED_COUNTS[list_name]:]


def style_of(book, ref: str) -> str | None:
    cell = re.search(rf'<c r="{ref}"( s="(\d+)")?[ />]', book.sheet_xml())
    return cell.group(2) if cell else "no cell"


def test_full_style_reaches_openpyxl_and_keeps_the_values(table):
    style = {
        "row": 2,
        "col": 0,
        "font": {"bold": True, "italic": True, "underline": True, "size": 10.5, "color": "#1f4e79", "name": "Arial & Co"},
        "fill": {"pattern": "solid", "fg_color": "ffc7ce", "bg_color": "80FFFFFF"},
        "border": {
            "left": {"style": "thick", "color": "FF0000"},
            "right": {"style": "dashed"},
            "top": {"style": "double", "color": "#00ff00"},
            "bottom": {"style": "dotted", "color": "000000"},
        },
        "alignment": {"horizontal": "center", "vertical": "top", "wrap_text": True, "text_rotation": 90},
        "number_format": "0.000",
    }
    book = write(table, cell_styles=[style])
    cell = book.openpyxl_book.active["A2"]
    assert cell.value == 1.5
    assert (cell.font.b, cell.font.i, cell.font.u, cell.font.sz, cell.font.name) == (True, True, "single", 10.5, "Arial & Co")
    assert cell.font.color.rgb == "FF1F4E79"
    assert (cell.fill.patternType, cell.fill.fgColor.rgb, cell.fill.bgColor.rgb) == ("solid", "FFFFC7CE", "80FFFFFF")
    b = cell.border
    assert [(s.style, s.color.rgb if s.color else None) for s in (b.left, b.right, b.top, b.bottom)] == [
        ("thick", "FFFF0000"), ("dashed", None), ("double", "FF00FF00"), ("dotted", "FF000000")]
    a = cell.alignment
    assert (a.horizontal, a.vertical, a.wrap_text, a.text_rotation) == ("center", "top", True, 90)
    assert cell.number_format == "0.000"
    # Only the named cell carries the style.
    assert style_of(book, "A2") == "11" and style_of(book, "A3") is None
    assert_matches_arrow(book.calamine_rows(), table)


@pytest.mark.parametrize(
    "entry,reason",
    [
        ({"row": "two", "col": 0, "font": {"bold": True}}, "row is 'two', not a non-negative int"),
        ({"row": -1, "col": 0, "font": {"bold": True}}, "row is -1, not a non-negative int"),
        ({"row": 2, "col": 1.0, "font": {"bold": True}}, "col is 1.0, not a non-negative int"),
        ({"row": 2, "col": 0, "font": {"bold": 1}}, "font['bold'] is 1, not a bool"),
        ({"row": 2, "col": 0, "font": {"italic": "yes"}}, "font['italic'] is 'yes', not a bool"),
        ({"row": 2, "col": 0, "font": {"underline": None}}, "font['underline'] is None, not a bool"),
        ({"row": 2, "col": 0, "font": "bold"}, "font is 'bold', not a dict"),
        ({"row": 2, "col": 0, "fill": {"pattern": 1, "fg_color": "FF0000"}}, "fill['pattern'] is 1, not a str"),
        ({"row": 2, "col": 0, "fill": ["solid"]}, "fill is a list of 1 item, not a dict"),
        ({"row": 2, "col": 0, "border": "thin"}, "border is 'thin', not a dict"),
        ({"row": 2, "col": 0, "alignment": {"wrap_text": 1}}, "alignment['wrap_text'] is 1, not a bool"),
        ({"row": 2, "col": 0, "alignment": None}, "alignment is None, not a dict"),
        ({"row": 2, "col": 0, "number_format": 2}, "number_format is 2, not a str"),
    ],
)
def test_malformed_entry_is_dropped_and_the_rest_is_written(table, entry, reason):
    good = {"row": 3, "col": 1, "number_format": "currency"}
    with warns_exactly(f"cell_styles[0] left out: {reason}"):
        book = write(table, cell_styles=[entry, good])
    assert style_of(book, "A2") is None
    assert style_of(book, "B3") == "4"
    assert book.text("xl/styles.xml") == FIXED_STYLES
    assert book.openpyxl_book.active["B3"].number_format == "$#,##0.00"


FONT, FILL, BORDER, ALIGNMENT = (f"cell_styles[0]['{part}']" for part in ("font", "fill", "border", "alignment"))
SIDES = "not one of thin, medium, thick, double, dotted or dashed"


@pytest.mark.parametrize(
    "style,list_name,lines,warned",
    [
        # A leaf of the wrong type, or a size no font can have, is left out,
        # with a warning; the rest of the style stays.
        ({"font": {"italic": True, "size": "big"}}, "fonts", ['  <font><i/><sz val="11"/><name val="Calibri"/><family val="2"/></font>'],
         [f"{FONT}: key 'size' ignored: 'big' is not a number"]),
        ({"font": {"italic": True, "size": math.nan}}, "fonts", ['  <font><i/><sz val="11"/><name val="Calibri"/><family val="2"/></font>'],
         [f"{FONT}: key 'size' ignored: nan is not a finite size of 0 or more"]),
        ({"font": {"italic": True, "size": math.inf}}, "fonts", ['  <font><i/><sz val="11"/><name val="Calibri"/><family val="2"/></font>'],
         [f"{FONT}: key 'size' ignored: inf is not a finite size of 0 or more"]),
        ({"font": {"italic": True, "size": -3}}, "fonts", ['  <font><i/><sz val="11"/><name val="Calibri"/><family val="2"/></font>'],
         [f"{FONT}: key 'size' ignored: -3 is not a finite size of 0 or more"]),
        ({"font": {"italic": True, "size": -0.0}}, "fonts", ['  <font><i/><sz val="11"/><name val="Calibri"/><family val="2"/></font>'],
         [f"{FONT}: key 'size' ignored: -0.0 is not a finite size of 0 or more"]),
        ({"font": {"size": 12, "color": 255, "name": 5}}, "fonts",
         ['  <font><sz val="12"/><name val="Calibri"/><family val="2"/></font>'],
         [f"{FONT}: key 'color' ignored: 255 is not a str", f"{FONT}: key 'name' ignored: 5 is not a str"]),
        ({"font": {"size": 10.5, "name": "a<b"}}, "fonts", ['  <font><sz val="10.5"/><name val="a&lt;b"/></font>'], []),
        # Fills: only "solid" and "gray125" are patterns; none drops the colours.
        ({"fill": {"fg_color": "FF0000"}}, "fills", ['  <fill><patternFill patternType="none"/></fill>'], []),
        ({"fill": {"pattern": "Solid", "fg_color": "FF0000"}}, "fills", ['  <fill><patternFill patternType="none"/></fill>'],
         [f"{FILL}: pattern 'Solid' read as none: not one of solid, gray125 or none; did you mean 'solid'?"]),
        ({"fill": {"pattern": "solid", "fg_color": "FF0000", "bg_color": 1}}, "fills",
         ['  <fill><patternFill patternType="solid"><fgColor rgb="FFFF0000"/></patternFill></fill>'],
         [f"{FILL}: key 'bg_color' ignored: 1 is not a str"]),
        # Sides that are not dicts or whose style is not text are absent; None says nothing.
        ({"border": {"left": "thin", "right": {"style": 5}, "top": {"style": "hair", "color": None}, "bottom": None}},
         "borders", ['  <border><left/><right/><top style="thin"></top><bottom/><diagonal/></border>'],
         [f"{BORDER}: key 'left' ignored: 'thin' is not a dict",
          f"{BORDER}['right']: key 'style' ignored: 5 is not a str",
          f"{BORDER}['top']: style 'hair' read as thin: {SIDES}"]),
        ({"alignment": {"horizontal": "middle", "vertical": 5, "text_rotation": 45.0}}, "cellXfs",
         ['  <xf numFmtId="0" fontId="0" fillId="0" borderId="0" applyAlignment="1"><alignment/></xf>'],
         [f"{ALIGNMENT}: horizontal 'middle' ignored: not one of left, center, right or justify",
          f"{ALIGNMENT}: key 'vertical' ignored: 5 is not a str",
          f"{ALIGNMENT}: key 'text_rotation' ignored: 45.0 is not an angle from -90 to 180, or 255"]),
        ({"alignment": {"horizontal": "justify", "vertical": "center"}}, "cellXfs",
         ['  <xf numFmtId="0" fontId="0" fillId="0" borderId="0" applyAlignment="1">'
          '<alignment horizontal="justify" vertical="center"/></xf>'], []),
    ],
)
def test_ignored_values_leave_the_rest_of_the_style(table, style, list_name, lines, warned):
    with warns_exactly(*warned):
        book = write(table, cell_styles=[{"row": 2, "col": 0, **style}])
    assert added(book, list_name) == lines
    assert style_of(book, "A2") == "11"


@pytest.mark.parametrize(
    "name,written", [("thin", "thin"), ("medium", "medium"), ("thick", "thick"), ("double", "double"),
                     ("dotted", "dotted"), ("dashed", "dashed"), ("hair", "thin"), ("Thick", "thin")])
def test_side_style_names(table, name, written):
    hint = "; did you mean 'thick'?" if name == "Thick" else ""
    warned = [f"{BORDER}['bottom']: style '{name}' read as thin: {SIDES}{hint}"] if name != written else []
    with warns_exactly(*warned):
        book = write(table, cell_styles=[{"row": 2, "col": 0, "border": {"bottom": {"style": name}}}])
    assert added(book, "borders") == [f'  <border><left/><right/><top/><bottom style="{written}"></bottom><diagonal/></border>']
    assert book.openpyxl_book.active["A2"].border.bottom.style == written


# Readers take 0 to 180 degrees (91 to 180 meaning 1 to 90 downwards) and 255
# for vertical text; a downward angle given as negative is stored that way.
@pytest.mark.parametrize(
    "given,stored", [(0, 0), (90, 90), (180, 180), (255, 255), (-45, 135), (-90, 180),
                     (181, None), (-91, None), (254, None), (2**31, None), (-(2**31) - 1, None), ("90", None)])
def test_text_rotation(table, given, stored):
    shown = repr(given) if isinstance(given, str) or abs(given) < 2**63 else "?"
    warned = [f"{ALIGNMENT}: key 'text_rotation' ignored: {shown} is not an angle from -90 to 180, or 255"]
    with warns_exactly(*(warned if stored is None else [])):
        book = write(table, cell_styles=[{"row": 2, "col": 0, "alignment": {"text_rotation": given}}])
    assert book.openpyxl_book.active["A2"].alignment.text_rotation == (stored or 0)
    xf = added(book, "cellXfs")
    assert (f'textRotation="{stored}"' in xf[0]) if stored is not None else ("textRotation" not in xf[0])


def test_colours_are_normalized(table):
    style = {
        "row": 2, "col": 0,
        "font": {"color": "ff8000"},
        "fill": {"pattern": "solid", "fg_color": "#00aaBB", "bg_color": "8000AABB"},
        "border": {"left": {"style": "thin", "color": "#80ff8000"}},
    }
    book = write(table, cell_styles=[style])
    cell = book.openpyxl_book.active["A2"]
    assert cell.font.color.rgb == "FFFF8000"
    assert (cell.fill.fgColor.rgb, cell.fill.bgColor.rgb) == ("FF00AABB", "8000AABB")
    assert cell.border.left.color.rgb == "80FF8000"


@pytest.mark.parametrize(
    "style,option,value",
    [
        ({"font": {"color": "red"}}, "cell_styles font color", "red"),
        ({"fill": {"pattern": "solid", "fg_color": "#12345"}}, "cell_styles fill fg_color", "#12345"),
        ({"fill": {"bg_color": "GG0000"}}, "cell_styles fill bg_color", "GG0000"),
        ({"border": {"top": {"style": "thin", "color": "0xFF0000"}}}, "cell_styles border top color", "0xFF0000"),
    ],
)
def test_a_text_that_is_no_colour_fails_the_call(table, tmp_path, style, option, value):
    target = tmp_path / "out.xlsx"
    with pytest.raises(OSError) as info:
        corvane.write_sheet_arrow(table, str(target), cell_styles=[{"row": 2, "col": 0, **style}])
    assert str(info.value).startswith(f"Validation error: {option} '{value}' is not a colour")
    assert not target.exists()


@pytest.mark.parametrize(
    "entry,key",
    [
        ({"col": 0, "font": {"bold": True}}, "row"),
        ({"row": 2, "font": {"bold": True}}, "col"),
        ({"row": 2, "col": 0, "border": {"left": {"color": "FF0000"}}}, "style"),
    ],
)
def test_missing_key_raises_before_anything_is_written(table, tmp_path, entry, key):
    target = tmp_path / "out.xlsx"
    with pytest.raises(KeyError) as info:
        corvane.write_sheet_arrow(table, str(target), cell_styles=[{"row": 3, "col": 0}, entry])
    assert info.value.args == (key,)
    assert not target.exists()


def test_cell_style_wins_over_column_format_and_type_default(table):
    book = write(
        table,
        column_formats={"n": "decimal2"},
        cell_styles=[
            {"row": 2, "col": 0, "number_format": "currency"},
            {"row": 4, "col": 0, "fill": {"pattern": "solid", "fg_color": "FFFF00"}},  # a null cell
            {"row": 3, "col": 1, "number_format": "yyyy-mm-dd"},
            {"row": 4, "col": 2, "font": {"italic": True}},  # an empty text
        ],
    )
    ws = book.openpyxl_book.active
    assert [style_of(book, r) for r in ("A2", "A3", "A4")] == ["4", "8", "11"]
    assert ws["A2"].number_format == "$#,##0.00" and ws["A3"].number_format == "0.00"
    # A style without a number format keeps the column's.
    assert ws["A4"].number_format == "0.00" and ws["A4"].fill.fgColor.rgb == "FFFFFF00"
    assert [style_of(book, r) for r in ("B2", "B3", "B4")] == ["10", "12", None]
    assert ws["B3"].number_format == "yyyy-mm-dd" and ws["B3"].value == dt.datetime(2024, 2, 1)
    # An empty text gets a cell only when a style applies.
    assert style_of(book, "C4") == "13" and style_of(book, "C3") is None


def test_a_style_without_number_format_keeps_the_columns_from_the_data_on(table):
    bold = {"font": {"bold": True}}
    book = write(
        table,
        column_formats={"n": "0.000"},
        cell_styles=[
            {"row": 2, "col": 1, **bold},  # a date keeps its date format
            {"row": 2, "col": 0, **bold},
            {"row": 5, "col": 0, **bold},  # a total under the data
            {"row": 2, "col": 2, **bold},  # text: nothing to keep
            {"row": 2, "col": 3, **bold},  # right of the data
        ],
        formulas=[(5, 0, "SUM(A2:A4)", "-0.75")],
    )
    ws = book.openpyxl_book.active
    formats = {ref: ws[ref].number_format for ref in ("B2", "A2", "A5", "C2", "D2")}
    assert formats == {"B2": "mm-dd-yy", "A2": "0.000", "A5": "0.000", "C2": "General", "D2": "General"}
    assert all(ws[ref].font.b for ref in formats)
    assert ws["B2"].value == dt.datetime(2024, 1, 31)
    # Above the data rows (here: caller text over the header) the column's format does not reach.
    book = write(table, data_start_row=2, header_content=[(1, 1, "note")],
                 cell_styles=[{"row": 1, "col": 1, **bold}, {"row": 3, "col": 1, **bold}])
    ws = book.openpyxl_book.active
    assert (ws["B1"].number_format, ws["B1"].font.b, ws["B3"].number_format) == ("General", True, "mm-dd-yy")
    # Without a header row the first sheet row is data.
    book = write(table, write_header_row=False, cell_styles=[{"row": 1, "col": 1, **bold}])
    assert book.openpyxl_book.active["B1"].number_format == "mm-dd-yy"


def test_last_entry_for_a_cell_wins_and_both_are_registered(table):
    book = write(table, cell_styles=[
        {"row": 2, "col": 0, "font": {"italic": True}},
        {"row": 2, "col": 0, "number_format": "0.000"},
    ])
    assert added(book, "fonts") == ['  <font><i/><sz val="11"/><name val="Calibri"/><family val="2"/></font>']
    assert style_of(book, "A2") == "12"
    assert book.openpyxl_book.active["A2"].number_format == "0.000"
    assert book.openpyxl_book.active["A2"].font.i is False


def test_a_named_format_alone_reuses_a_fixed_cell_format(table):
    book = write(table, cell_styles=[{"row": 2, "col": 1, "number_format": "DATE"}, {"row": 3, "col": 0, "number_format": ""}])
    assert book.text("xl/styles.xml") == FIXED_STYLES
    assert style_of(book, "B2") == "10"
    assert style_of(book, "A3") == "0"


def test_invalid_custom_code_fails_at_registration(table, tmp_path):
    target = tmp_path / "out.xlsx"
    with pytest.raises(OSError) as info:
        corvane.write_sheet_arrow(table, str(target), cell_styles=[{"row": 2, "col": 0, "number_format": "abc"}])
    assert str(info.value).startswith("Validation error: Invalid format code: 'abc'.")
    assert not target.exists()


@needs_libreoffice
def test_libreoffice_keeps_the_cell_styles(table, tmp_path):
    source = str(tmp_path / "styled.xlsx")
    corvane.write_sheet_arrow(table, source, cell_styles=[
        {"row": 2, "col": 0, "font": {"bold": True, "color": "C00000", "size": 14, "name": "DejaVu Sans"},
         "fill": {"pattern": "solid", "fg_color": "FFFF00"}, "number_format": "0.000"},
        {"row": 3, "col": 0, "border": {"bottom": {"style": "double", "color": "0000FF"}},
         "alignment": {"horizontal": "right", "vertical": "top", "wrap_text": True}},
    ])
    ws = open_workbook(convert(source, "xlsx", str(tmp_path))).openpyxl_book.active
    a2, a3 = ws["A2"], ws["A3"]
    assert (a2.value, a2.font.b, a2.font.sz, a2.font.name, a2.font.color.rgb) == (1.5, True, 14, "DejaVu Sans", "FFC00000")
    assert (a2.fill.patternType, a2.fill.fgColor.rgb) == ("solid", "FFFFFF00")
    assert a2.number_format == "0.000"
    assert (a3.value, a3.border.bottom.style, a3.border.bottom.color.rgb) == (-2.25, "double", "FF0000FF")
    assert (a3.alignment.horizontal, a3.alignment.vertical, a3.alignment.wrap_text) == ("right", "top", True)
