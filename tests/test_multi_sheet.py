"""write_sheets_arrow and write_sheets_arrow_to_bytes: several Arrow sheets in
one workbook, each dict read by its function's rules, worksheets generated
side by side without changing a byte of the output."""
import datetime as dt
import io

import PIL.Image
import pyarrow as pa
import pytest

import corvane
from libreoffice import convert, needs_libreoffice
from warnings_check import warns_exactly
from workbook_check import archive_entries, assert_matches_arrow, open_workbook, same_archive

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def make_table(rows: int, seed: int) -> pa.Table:
    """Every common kind of column, different from sheet to sheet."""
    return pa.table(
        {
            "id": pa.array(range(seed * 10**6, seed * 10**6 + rows), pa.int64()),
            "name": pa.array([f"row {i} of sheet {seed} & <more>" if i % 7 else None for i in range(rows)]),
            "amount": pa.array([(i * 37 + seed) / 100 for i in range(rows)], pa.float64()),
            "flag": pa.array([(i + seed) % 3 == 0 for i in range(rows)]),
            "day": pa.array([dt.date(2000, 1, 1) + dt.timedelta(days=(i * seed) % 9000) for i in range(rows)]),
        }
    )


@pytest.fixture(scope="module")
def tables():
    # Each sheet spans several chunks of text, and they end at different times.
    return [make_table(rows, seed) for rows, seed in ((9000, 1), (22000, 2), (15000, 3))]


def sheets_of(tables, **extra):
    return [{"data": t, "name": f"Sheet {n} & co", **extra} for n, t in enumerate(tables, 1)]


def same_bytes_on_thread_counts(sheets, tmp_path, counts) -> bytes:
    """The workbook written once per thread count, every time the same bytes."""
    written = set()
    for threads in counts:
        path = tmp_path / f"book{threads}.xlsx"
        corvane.write_sheets_arrow(sheets, str(path), threads)
        written.add(path.read_bytes())
    assert len(written) == 1
    return written.pop()


def sheet_tree(book, n):
    return book.trees[f"xl/worksheets/sheet{n}.xml"]


def test_thread_counts_give_identical_bytes_and_every_sheet_reads_back(tables, tmp_path):
    sheets = sheets_of(tables)
    reference = corvane.write_sheets_arrow_to_bytes(sheets, 1)
    for threads in (2, 4, 2**63):
        assert same_archive(corvane.write_sheets_arrow_to_bytes(sheets, threads), reference), threads
    # The file variant with the same dicts writes the same package.
    for threads in (1, 2, 4):
        path = tmp_path / f"t{threads}.xlsx"
        assert corvane.write_sheets_arrow(sheets, str(path), threads) is None
        assert same_archive(path.read_bytes(), reference), threads
    book = open_workbook(reference)
    assert book.openpyxl_book.sheetnames == [s["name"] for s in sheets]
    for n, table in enumerate(tables):
        assert_matches_arrow(book.calamine_rows(n), table)


def test_each_sheet_keeps_its_own_options_and_relationship_ids(tmp_path):
    t = pa.table({"x": [1.5, 2.5, 3.5], "y": ["a", "b", "c"]})
    link = lambda row, url: (row, 0, url, None)  # noqa: E731
    raw = corvane.write_sheets_arrow_to_bytes(
        [{"data": t, "name": "one", "freeze_rows": 1, "column_formats": {"x": "currency"}},
         {"data": t, "name": "two", "auto_filter": True}],
        2,
    )
    book = open_workbook(raw)
    assert sheet_tree(book, 1).find(f".//{MAIN}pane") is not None
    assert sheet_tree(book, 2).find(f".//{MAIN}pane") is None
    assert sheet_tree(book, 1).find(f"{MAIN}autoFilter") is None
    assert sheet_tree(book, 2).find(f"{MAIN}autoFilter").get("ref") == "A1:B4"
    assert book.sheet_xml(1).count('s="4"') == 3 and 's="4"' not in book.sheet_xml(2)

    sheets = [
        {"data": t, "name": "a", "hyperlinks": [link(2, "https://a.example/?p=1&q=2")]},
        {"data": t, "name": "b"},
        {"data": t, "name": "c", "hyperlinks": [link(3, "https://c.example/1"), link(4, "https://c.example/2")],
         "merge_cells": [(2, 1, 3, 1)]},
    ]
    book = open_workbook(same_bytes_on_thread_counts(sheets, tmp_path, (1, 3)))
    assert "xl/worksheets/_rels/sheet2.xml.rels" not in book.parts
    for n, urls in ((1, ["https://a.example/?p=1&q=2"]), (3, ["https://c.example/1", "https://c.example/2"])):
        rels = book.trees[f"xl/worksheets/_rels/sheet{n}.xml.rels"].findall(f"{REL}Relationship")
        assert [(r.get("Id"), r.get("Target")) for r in rels] == [(f"rId{i}", u) for i, u in enumerate(urls, 1)]
        ids = [h.get("{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id")
               for h in sheet_tree(book, n).iter(f"{MAIN}hyperlink")]
        assert ids == [f"rId{i}" for i in range(1, len(urls) + 1)]
    assert sheet_tree(book, 3).find(f".//{MAIN}mergeCell").get("ref") == "B2:B3"
    assert book.openpyxl_book["c"]["A3"].hyperlink.target == "https://c.example/1"


def cell_style(book, sheet: int, ref: str):
    return sheet_tree(book, sheet).find(f".//{MAIN}c[@r='{ref}']").get("s")


def test_one_style_registry_for_the_whole_workbook(tmp_path):
    t = pa.table({"a": [1, 2, 3], "b": [4.5, 5.5, 6.5]})
    italic = {"font": {"italic": True}}
    rule = {"start_row": 2, "start_col": 1, "end_row": 4, "end_col": 1, "rule_type": "cell_value",
            "operator": "greater_than", "value": "5"}
    sheets = [
        {"data": t, "name": "one", "cell_styles": [{"row": 2, "col": 0, **italic}],
         "conditional_formats": [rule], "column_formats": {"b": "0.000"}},
        {"data": t, "name": "two", "cell_styles": [{"row": 3, "col": 0, **italic},
                                                   {"row": 4, "col": 0, "font": {"bold": True, "color": "#c00000"}}],
         "conditional_formats": [{**rule, "style": {"fill": {"bg_color": "FFEB9C"}}}], "column_formats": {"b": "0.000"}},
    ]
    book = open_workbook(same_bytes_on_thread_counts(sheets, tmp_path, (1, 2)))
    # The same style on two sheets is one cell format; the column format too.
    assert cell_style(book, 1, "A2") == cell_style(book, 2, "A3")
    assert cell_style(book, 1, "B3") == cell_style(book, 2, "B2")
    assert len({cell_style(book, 1, "A2"), cell_style(book, 1, "B3"), cell_style(book, 2, "A4")}) == 3
    # Differential formats are numbered over the workbook.
    dxf_ids = [[r.get("dxfId") for r in sheet_tree(book, n).iter(f"{MAIN}cfRule")] for n in (1, 2)]
    assert dxf_ids == [["0"], ["1"]]
    assert '<dxfs count="2">' in book.text("xl/styles.xml")
    assert book.openpyxl_book["two"]["A4"].font.color.rgb == "FFC00000"


def picture(fmt: str, color) -> bytes:
    buf = io.BytesIO()
    PIL.Image.new("RGB", (4, 3), color).save(buf, fmt)
    return buf.getvalue()


def relationships(book, part: str) -> list[tuple[str, str]]:
    return [(r.get("Id"), r.get("Target")) for r in book.trees[part].findall(f"{REL}Relationship")]


def test_charts_drawings_and_pictures_are_numbered_over_the_workbook(tmp_path):
    t = pa.table({"m": ["a", "b", "c"], "x": [1, 2, 3], "y": [3.5, 2.5, 1.5]})

    def chart(chart_type):
        return {"chart_type": chart_type, "data_range": (1, 0, 3, 2), "from_col": 4, "from_row": 1, "to_col": 10,
                "to_row": 15}

    def image(data, extension):
        return {"data": data, "extension": extension, "from_col": 0, "from_row": 5, "to_col": 2, "to_row": 9}

    pictures = [picture("PNG", (200, 0, 0)), picture("JPEG", (0, 200, 0)), picture("PNG", (0, 0, 200)),
                picture("PNG", (9, 9, 9))]
    sheets = [
        {"data": t, "name": "one", "charts": [chart("column")], "images": [image(pictures[0], "png")],
         "tables": [{"name": "First", "start_row": 1, "start_col": 0}]},
        {"data": t, "name": "two", "hyperlinks": [(2, 0, "https://example.com/", None)],
         "tables": [{"name": "Left", "start_row": 1, "start_col": 1, "end_col": 1},
                    {"name": "Right", "start_row": 1, "start_col": 2}]},
        {"data": t, "name": "three", "charts": [chart("line"), chart("pie")],
         "images": [image(pictures[1], "jpg"), image(pictures[2], "png")]},
        {"data": t, "name": "four", "images": [image(pictures[3], "png")],
         "tables": [{"name": "Fourth", "start_row": 1, "start_col": 1, "end_col": 2}]},
    ]
    book = open_workbook(same_bytes_on_thread_counts(sheets, tmp_path, (1, 3)))

    # Every sheet's drawing is rIdDraw1, pointing at the drawing numbered over
    # the sheets that have one; tables count on over the workbook too.
    assert relationships(book, "xl/worksheets/_rels/sheet1.xml.rels") == [
        ("rIdTable1", "../tables/table1.xml"), ("rIdDraw1", "../drawings/drawing1.xml")]
    assert relationships(book, "xl/worksheets/_rels/sheet2.xml.rels") == [
        ("rId1", "https://example.com/"), ("rIdTable1", "../tables/table2.xml"),
        ("rIdTable2", "../tables/table3.xml")]
    assert relationships(book, "xl/worksheets/_rels/sheet3.xml.rels") == [("rIdDraw1", "../drawings/drawing2.xml")]
    assert relationships(book, "xl/worksheets/_rels/sheet4.xml.rels") == [
        ("rIdTable1", "../tables/table4.xml"), ("rIdDraw1", "../drawings/drawing3.xml")]
    tables = {(ws.title, name): ref for ws in book.openpyxl_book.worksheets for name, ref in ws.tables.items()}
    assert tables == {("one", "First"): "A1:C4", ("two", "Left"): "B1:B4", ("two", "Right"): "C1:C4",
                      ("four", "Fourth"): "B1:C4"}
    for n, name in enumerate(("First", "Left", "Right", "Fourth"), 1):
        assert book.trees[f"xl/tables/table{n}.xml"].get("id") == str(n)
        assert book.trees[f"xl/tables/table{n}.xml"].get("name") == name
    # Inside each drawing the ids restart; the targets count on over the workbook.
    assert relationships(book, "xl/drawings/_rels/drawing1.xml.rels") == [
        ("rIdChart1", "../charts/chart1.xml"), ("rIdImage1", "../media/image1.png")]
    assert relationships(book, "xl/drawings/_rels/drawing2.xml.rels") == [
        ("rIdChart1", "../charts/chart2.xml"), ("rIdChart2", "../charts/chart3.xml"),
        ("rIdImage1", "../media/image2.jpg"), ("rIdImage2", "../media/image3.png")]
    assert relationships(book, "xl/drawings/_rels/drawing3.xml.rels") == [("rIdImage1", "../media/image4.png")]
    assert [book.parts[f"xl/media/image{n}.{e}"] for n, e in ((1, "png"), (2, "jpg"), (3, "png"), (4, "png"))] == pictures
    # Each chart refers to the cells of its own sheet.
    for n, (name, kind) in enumerate((("one", "barChart"), ("three", "lineChart"), ("three", "pieChart")), 1):
        text = book.text(f"xl/charts/chart{n}.xml")
        assert f"<c:{kind}>" in text and f"<c:f>'{name}'!$B$2:$B$4</c:f>" in text
    assert not any(n.startswith(("xl/drawings/drawing4", "xl/charts/chart4", "xl/media/image5")) for n in book.names)
    counts = [(len(ws._charts), len(ws._images)) for ws in book.openpyxl_book.worksheets]
    assert counts == [(1, 1), (0, 0), (2, 2), (0, 1)]


T = pa.table({"a": [1, 2], "b": ["x", "y"]})
DROP = object()  # the key is left out of the dict


def changed(sheet: dict, change: dict) -> dict:
    sheet = {**sheet, **change}
    return {k: v for k, v in sheet.items() if v is not DROP}


# write_sheets_arrow: one key changed or removed from a good sheet dict, and
# what follows: an exception (class, message) or a check of the sheet's XML.
FILE_DICT_CASES = [
    ({"data": DROP}, KeyError, "Missing 'data' key"),
    ({"name": DROP}, KeyError, "Missing 'name' key"),
    ({"name": 7}, TypeError, "'int' object is not an instance of 'str'"),
    ({"data": "no arrow"}, ValueError, "Expected object with __arrow_c_array__ or __arrow_c_stream__ method"),
    ({"column_formats": ["a"]}, TypeError, "^'list' object is not an instance of 'dict'$"),
    ({"column_widths": None}, TypeError, "^'NoneType' object is not an instance of 'dict'$"),
    ({"row_heights": {-1: 20}}, OverflowError, None),
    ({"row_heights": {2: "tall"}}, TypeError, None),
    ({"column_formats": {"a": 3}}, TypeError, "'int' object is not an instance of 'str'"),
    ({"merge_cells": (1, 0, 2, 0)}, TypeError, "^'tuple' object is not an instance of 'list'$"),
    ({"data_validations": ({"type": "list"},)}, TypeError, "'tuple' object is not an instance of 'list'"),
    ({"images": None}, TypeError, "'NoneType' object is not an instance of 'list'"),
]


@pytest.mark.parametrize("change, error, message", FILE_DICT_CASES)
def test_file_variant_refuses(tmp_path, change, error, message):
    sheet = changed({"data": T, "name": "s"}, change)
    path = tmp_path / "out.xlsx"
    with pytest.raises(error, match=message) as info:
        corvane.write_sheets_arrow([{"data": T, "name": "first"}, sheet], str(path), 2)
    assert "argument" not in str(info.value)
    assert not path.exists()


def test_file_variant_ignores_scalars_that_do_not_convert_and_drops_bad_items(tmp_path):
    path = tmp_path / "lenient.xlsx"
    s = "arrow_sheets[0]"
    ignored = f"{s}: key '{{}}' ignored: {{}}".format
    left_out = f"{s}['{{}}'][{{}}] left out: {{}}".format
    # Each key or item left out says so, in the order the options are read;
    # None is how callers say "not given" and says nothing.
    with warns_exactly(
        f"{s}: key 'unknown_key' ignored: not a sheet dict key",
        ignored("auto_filter", "'str' object is not an instance of 'bool'"),
        ignored("freeze_rows", "can't convert negative int to unsigned"),
        ignored("freeze_cols", "'float' object cannot be interpreted as an integer"),
        ignored("write_header_row", "'int' object is not an instance of 'bool'"),
        f"{s}['column_widths']: key 3 ignored: not a str",
        left_out("merge_cells", 1, "expected tuple of length 4, but got tuple of length 2"),
        left_out("merge_cells", 2, "'str' object is not an instance of 'tuple'"),
        left_out("hyperlinks", 1, "'int' object is not an instance of 'str'"),
        left_out("cell_styles", 0, "1 is not a dict"),
        left_out("cell_styles", 1, "'x' is not a dict"),
        left_out("cell_styles", 2, "None is not a dict"),
        left_out("formulas", 1, "expected tuple of length 4, but got tuple of length 2"),
        ignored("zoom_scale", "out of range integral type conversion attempted"),
        ignored("tab_color", "'int' object is not an instance of 'str'"),
        ignored("default_row_height", "must be real number, not str"),
        ignored("hidden_columns", "can't convert negative int to unsigned"),
        ignored("hidden_rows", "'str' object cannot be taken as a list"),
        ignored("data_start_row", "'str' object cannot be interpreted as an integer"),
    ):
        corvane.write_sheets_arrow(
            [{"data": T, "name": "s",
              "auto_filter": "yes", "freeze_rows": -1, "freeze_cols": 1.5, "zoom_scale": 70000,
              "tab_color": 5, "default_row_height": "tall", "hidden_rows": "12", "hidden_columns": [0, -1],
              "gridlines_visible": None, "data_start_row": "x", "write_header_row": 1,
              "merge_cells": [(1, 0, 1, 1), (1, 0), "x", (2, 0, 3, 0)],
              "hyperlinks": [(2, 0, "https://ok.example", None), (2, 0, 5, None)],
              "formulas": [(2, 1, "SUM(A2:A3)", None), (2, 1)],
              "cell_styles": [1, "x", None],
              "column_widths": {"a": 20, 3: 50, "b": None},
              "unknown_key": object()}],
            str(path), 1)
    book = open_workbook(str(path))
    xml = book.sheet_xml(1)
    root = sheet_tree(book, 1)
    # Every refused scalar kept its default.
    assert root.find(f"{MAIN}autoFilter") is None and root.find(f".//{MAIN}pane") is None
    assert "zoomScale" not in xml and "tabColor" not in xml and "hidden" not in xml
    assert "gridLines" not in xml
    assert book.calamine_rows(0)[0][:2] == ["a", "b"]
    # Good items stay, bad ones are dropped.
    assert [m.get("ref") for m in root.iter(f"{MAIN}mergeCell")] == ["A1:B1", "A2:A3"]
    assert [h.get("ref") for h in root.iter(f"{MAIN}hyperlink")] == ["A2"]
    assert [f.text for f in root.iter(f"{MAIN}f")] == ["SUM(A2:A3)"]
    assert [c.get("width") for c in root.iter(f"{MAIN}col")] == ["20.0", "8.43"]  # b keeps the default


# Every option a one-sheet call takes, each given a value that shows.
EVERY_OPTION = dict(
    auto_filter=True, freeze_rows=1, freeze_cols=1, auto_width=True, styled_headers=True, write_header_row=True,
    column_widths={"b": "120px"}, column_formats={"a": "currency"}, merge_cells=[(4, 0, 4, 1)],
    data_validations=[{"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0, "type": "list", "items": ["1"]}],
    hyperlinks=[(3, 1, "https://example.com/", None)], row_heights={2: 30.0},
    cell_styles=[{"row": 2, "col": 1, "font": {"bold": True}}], formulas=[(5, 0, "SUM(A3:A4)", "3")],
    conditional_formats=[{"start_row": 3, "start_col": 0, "end_row": 4, "end_col": 0, "rule_type": "top10",
                          "rank": 1}],
    tables=[{"name": "Data", "start_row": 2, "start_col": 0, "end_row": 3, "end_col": 1}],
    charts=[{"chart_type": "column", "data_range": (2, 0, 4, 0), "from_col": 3, "from_row": 1, "to_col": 8,
             "to_row": 12}],
    images=[{"from_col": 9, "from_row": 1, "to_col": 11, "to_row": 4, "data": picture("PNG", "red"),
             "extension": "png"}],
    gridlines_visible=False, zoom_scale=150, tab_color="FF0000", default_row_height=18.0, hidden_columns=[1],
    hidden_rows=[4], right_to_left=True, data_start_row=2, header_content=[(1, 0, "Report")],
)


def test_both_multi_sheet_functions_read_every_option_as_one_sheet_calls_do(tmp_path):
    one = corvane.write_sheet_arrow_to_bytes(T, "S", **EVERY_OPTION)
    many = corvane.write_sheets_arrow_to_bytes([{"data": T, "name": "S", **EVERY_OPTION}])
    path = tmp_path / "many.xlsx"
    corvane.write_sheets_arrow([{"data": T, "name": "S", **EVERY_OPTION}], str(path), 1)
    assert archive_entries(many) == archive_entries(one)
    assert archive_entries(path.read_bytes()) == archive_entries(one)
    book = open_workbook(one)
    xml = book.sheet_xml()
    for present in ("mergeCell", "dataValidation", "hyperlink", 'customHeight="1"', "<f>SUM", "conditionalFormatting",
                    "tableParts", "<drawing", 'showGridLines="0"', 'zoomScale="150"', "tabColor", "defaultRowHeight",
                    'hidden="1"', 'rightToLeft="1"', "Report"):
        assert present in xml, present


def test_bytes_variant_ignores_column_options_that_do_not_convert_as_a_whole():
    with warns_exactly(
        "sheets_data[1]: key 'name' ignored: 12 is not a str; the sheet is named Sheet2",
        "sheets_data[1]: key 'column_widths' ignored: 'list' object is not an instance of 'dict'; "
        "the option is left out as a whole",
        "sheets_data[1]: key 'column_formats' ignored: 'int' object is not an instance of 'str'; "
        "the option is left out as a whole",
    ):
        raw = corvane.write_sheets_arrow_to_bytes(
            [{"data": T, "column_formats": {"a": "currency"}},
             {"data": T, "name": 12, "column_formats": {"a": 1}, "column_widths": ["b"]},
             {"data": T, "name": "third"}],
        )
    book = open_workbook(raw)
    assert book.openpyxl_book.sheetnames == ["Sheet1", "Sheet2", "third"]
    assert book.sheet_xml(1).count('s="4"') == 2  # currency on both data cells of column a
    assert ' s="' not in book.sheet_xml(2) and "<cols>" not in book.sheet_xml(2)


@pytest.mark.parametrize("variant", ["file", "bytes"])
def test_sheet_dict_keys_that_are_not_options_are_named(tmp_path, variant):
    arg = "arrow_sheets" if variant == "file" else "sheets_data"
    sheets = [{"data": T, "name": "a"}, {"data": T, "name": "b", "freez_rows": 1, "Charts": []}]
    with warns_exactly(f"{arg}[1]: key 'freez_rows' ignored: not a sheet dict key; did you mean 'freeze_rows'?",
                       f"{arg}[1]: key 'Charts' ignored: not a sheet dict key; did you mean 'charts'?"):
        if variant == "file":
            corvane.write_sheets_arrow(sheets, str(tmp_path / "x.xlsx"), 1)
        else:
            corvane.write_sheets_arrow_to_bytes(sheets)


@pytest.mark.parametrize("variant", ["file", "bytes"])
def test_feature_dicts_of_a_sheet_dict_are_named_by_their_place(tmp_path, variant):
    arg = "arrow_sheets" if variant == "file" else "sheets_data"
    chart = {"chart_type": "columns", "data_range": (1, 0, 2, 0), "from_col": 3, "from_row": 1, "to_col": 6, "to_row": 9}
    sheets = [{"data": T, "name": "a"}, {"data": T, "name": "b", "charts": [chart]}]
    with warns_exactly(f"{arg}[1]['charts'][0] left out: chart_type is 'columns', not one of column, bar, line, "
                       "pie, scatter or area; did you mean 'column'?"):
        if variant == "file":
            corvane.write_sheets_arrow(sheets, str(tmp_path / "x.xlsx"), 1)
        else:
            corvane.write_sheets_arrow_to_bytes(sheets)


@pytest.mark.parametrize(
    "change, error, message",
    [
        ({"data": DROP}, KeyError, "Missing 'data' key"),
        ({"auto_filter": "yes"}, TypeError, "^'str' object is not an instance of 'bool'$"),
        ({"write_header_row": None}, TypeError, "^'NoneType' object is not an instance of 'bool'$"),
        ({"freeze_rows": 1.0}, TypeError, "^'float' object cannot be interpreted as an integer$"),
        ({"data_start_row": -1}, OverflowError, None),
        # The options it reads now follow the same rule.
        ({"merge_cells": "garbage"}, TypeError, "^'str' object cannot be taken as a list$"),
        ({"cell_styles": [1]}, TypeError, "^'int' object is not an instance of 'dict'$"),
        ({"hyperlinks": 5}, TypeError, "^'int' object is not an instance of 'Sequence'$"),
        ({"zoom_scale": 70000}, OverflowError, "^out of range integral type conversion attempted$"),
        ({"gridlines_visible": None}, TypeError, "^'NoneType' object is not an instance of 'bool'$"),
        ({"header_content": [(1, 0)]}, TypeError, "^expected tuple of length 3, but got tuple of length 2$"),
    ],
)
def test_bytes_variant_refuses(change, error, message):
    with pytest.raises(error, match=message):
        corvane.write_sheets_arrow_to_bytes([{"data": T}, changed({"data": T}, change)])


@pytest.mark.parametrize(
    "names_and_data, message",
    [
        ([], "No sheets to write: a workbook needs at least one sheet"),
        ([("x" * 31, T), ("y" * 32, T)], f"Sheet name '{'y' * 32}' exceeds 31 chars"),
        ([("ok", T), ("a/b", T)], "Sheet name 'a/b' contains invalid chars"),
        ([("Data", T), ("other", T), ("DATA", T)],
         "Sheet name 'DATA' is already taken by sheet 1 ('Data'); sheet names must differ in more than letter case"),
        ([("Ärger", T), ("äRGER", T)],
         "Sheet name 'äRGER' is already taken by sheet 1 ('Ärger'); sheet names must differ in more than letter case"),
        ([("full", T), ("", T)], "Sheet name '' is empty"),
        ([("a\x01", T), ("a\x02", T)], "Sheet name 'a\x01' contains invalid chars"),
    ],
)
@pytest.mark.parametrize("threads", [1, 4])
def test_sheet_checks_fail_before_anything_is_written(tmp_path, names_and_data, message, threads):
    sheets = [{"data": t, "name": n} for n, t in names_and_data]
    path = tmp_path / "never.xlsx"
    with pytest.raises(OSError, match="^Validation error: " + message.replace("(", r"\(").replace(")", r"\)") + "$"):
        corvane.write_sheets_arrow(sheets, str(path), threads)
    assert not path.exists()
    if names_and_data:
        with pytest.raises(OSError, match="^Validation error: "):
            corvane.write_sheets_arrow_to_bytes(sheets, threads)


def test_names_alike_only_after_folding_are_distinct_sheets():
    raw = corvane.write_sheets_arrow_to_bytes([{"data": T, "name": n} for n in ("Sheet1", "Sheet10", "Straße", "STRASSE")])
    assert open_workbook(raw).openpyxl_book.sheetnames == ["Sheet1", "Sheet10", "Straße", "STRASSE"]


@pytest.mark.parametrize("threads", [1, 2, 4])
def test_a_failing_sheet_fails_the_write_whatever_the_thread_count(tmp_path, tables, threads):
    bad = {"data": T, "name": "bad", "hyperlinks": [(0, 0, "https://row.zero", None)]}
    sheets = [{"data": tables[1], "name": "big"}, bad, {"data": tables[0], "name": "after"}]
    path = tmp_path / "failed.xlsx"
    with pytest.raises(OSError, match="^Validation error: Sheet 'bad': hyperlinks item 1: row 0 is before the first row 1$"):
        corvane.write_sheets_arrow(sheets, str(path), threads)
    assert not path.exists()
    sheets = [{"data": t, "name": f"s{i}", "column_formats": {"a": "decimal1"} if i == 2 else {}}
              for i, t in enumerate([T, T, T])]
    with pytest.raises(OSError, match="^Validation error: Invalid format code: 'decimal1'"):
        corvane.write_sheets_arrow_to_bytes(sheets, threads)


@needs_libreoffice
def test_libreoffice_opens_three_sheets_with_their_values(tmp_path):
    tables = [
        make_table(40, 1),
        pa.table({"text": ["a & b", "<x>", "ünï 日本", None], "n": pa.array([1, None, -3, 2**40], pa.int64())}),
        make_table(25, 3).select(["amount", "day", "flag"]),
    ]
    names = ["Data & <more>", "zwei", "Straße 3"]
    source = tmp_path / "three.xlsx"
    corvane.write_sheets_arrow([{"data": t, "name": n} for t, n in zip(tables, names)], str(source), 2)
    open_workbook(str(source))
    converted = open_workbook(convert(str(source), "xlsx", str(tmp_path)))
    assert converted.calamine_book.sheet_names == names
    for n, table in enumerate(tables):
        assert_matches_arrow(converted.calamine_rows(n), table)
