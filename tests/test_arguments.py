"""The module's surface and the binding and conversion of arguments.

Every refusal must happen before the Arrow data is read, so most calls here
pass `Untouchable`, whose Arrow methods fail the test if they are ever called.
"""
import inspect
import os
import pathlib
import sys
import threading

import numpy as np
import pyarrow as pa
import pytest

import corvane
from workbook_check import assert_matches_arrow, open_workbook

FUNCTION_NAMES = [
    "write_sheet",
    "write_sheets",
    "write_sheet_arrow",
    "write_sheets_arrow",
    "write_sheet_arrow_to_bytes",
    "write_sheets_arrow_to_bytes",
]

OPTIONS_SIGNATURE = (
    "auto_filter=False, freeze_rows=0, freeze_cols=0, auto_width=False, styled_headers=False, "
    "write_header_row=True, column_widths=None, column_formats=None, merge_cells=None, "
    "data_validations=None, hyperlinks=None, row_heights=None, cell_styles=None, formulas=None, "
    "conditional_formats=None, tables=None, charts=None, images=None, gridlines_visible=True, "
    "zoom_scale=None, tab_color=None, default_row_height=None, hidden_columns=None, "
    "hidden_rows=None, right_to_left=False, data_start_row=0, header_content=None"
)

SIGNATURES = {
    "write_sheet": "columns, filename, sheet_name=None, charts=None",
    "write_sheets": "sheets_data, filename, num_threads",
    "write_sheet_arrow": "arrow_data, filename, sheet_name=None, " + OPTIONS_SIGNATURE,
    "write_sheets_arrow": "arrow_sheets, filename, num_threads",
    "write_sheet_arrow_to_bytes": "arrow_data, sheet_name=None, " + OPTIONS_SIGNATURE,
    "write_sheets_arrow_to_bytes": "sheets_data, num_threads=1",
}

WRITE_SHEET_ARROW_HELP = "\n".join([
    "Write Arrow data to an Excel file with advanced formatting options.",
    "",
    "Args:",
    "    arrow_data: PyArrow Table or RecordBatch, or any object with __arrow_c_stream__ or __arrow_c_array__",
    "    filename (str, bytes or os.PathLike): Output file path",
    '    sheet_name (str, optional): Sheet name. Defaults to "Sheet1"',
    "    auto_filter (bool): Enable autofilter on headers",
    "    freeze_rows (int): Number of rows to freeze",
    "    freeze_cols (int): Number of columns to freeze",
    "    auto_width (bool): Auto-calculate column widths",
    "    styled_headers (bool): Write the header row in bold",
    "    write_header_row (bool): Write header row with column names",
    "    column_widths (dict[str, str|float], optional): Column widths - accepts:",
    "        - float/int: Excel character units (e.g., 15.5)",
    '        - "150px": Pixel width (converted to characters)',
    '        - "auto": Auto-calculate from data',
    '    column_formats (dict[str, str], optional): Number formats: "integer", "decimal2", '
    '"currency", "date", "percentage", etc.',
    "    merge_cells (list[tuple], optional): List of (start_row, start_col, end_row, end_col)",
    "    data_validations (list[dict], optional): Data validation rules",
    "    hyperlinks (list[tuple], optional): List of (row, col, url, display_text)",
    "    row_heights (dict[int, float], optional): Custom row heights",
    "    cell_styles (list[dict], optional): Custom cell styles with font, fill, border, alignment",
    "    formulas (list[tuple], optional): List of (row, col, formula, cached_value)",
    "    conditional_formats (list[dict], optional): Conditional formatting rules",
    "    tables (list[dict], optional): Excel table definitions",
    "    charts (list[dict], optional): Chart definitions",
    "    images (list[dict], optional): Image definitions",
    "    gridlines_visible (bool): Show gridlines (default: True)",
    "    zoom_scale (int, optional): Zoom level 10-400%",
    '    tab_color (str, optional): Sheet tab color in RGB format (e.g., "FFFF0000")',
    "    default_row_height (float, optional): Default row height for all rows",
    "    hidden_columns (list[int], optional): Column indices to hide",
    "    hidden_rows (list[int], optional): Row indices to hide",
    "    right_to_left (bool): Enable right-to-left layout (default: False)",
    "    data_start_row (int): Skip this many rows when calculating auto_width (for dummy rows)",
    "    header_content (list[tuple], optional): List of (row, col, text) written above the header",
])

HELP_TEXTS = {
    "write_sheet": "Write dict-based data to Excel (legacy API).\n\nArgs:\n"
    "    columns (dict): Dictionary of column_name -> list of values\n"
    "    filename (str, bytes or os.PathLike): Output file path\n"
    "    sheet_name (str, optional): Sheet name\n"
    "    charts (list[dict], optional): Chart definitions, as for write_sheet_arrow",
    "write_sheets": "Write several sheets of dict-based data to Excel (legacy API).\n\nArgs:\n"
    "    sheets_data (list[dict]): One dict per sheet, with the keys:\n"
    "        columns (dict): Dictionary of column_name -> list of values (required)\n"
    '        name (str, optional): Sheet name. Defaults to "Sheet{n}" for the n-th sheet\n'
    "    filename (str, bytes or os.PathLike): Output file path\n"
    "    num_threads (int): Number of parallel threads for XML generation",
    "write_sheet_arrow": WRITE_SHEET_ARROW_HELP,
    "write_sheets_arrow": "Write multiple Arrow tables to Excel with parallel processing.\n\nArgs:\n"
    "    arrow_sheets (list[dict]): One dict per sheet, with the keys:\n"
    "        data: PyArrow Table or RecordBatch (required)\n"
    "        name (str): Sheet name (required)\n"
    "        and any option of write_sheet_arrow by its name, header_content excepted\n"
    "    filename (str, bytes or os.PathLike): Output file path\n"
    "    num_threads (int): Number of parallel threads for XML generation",
    "write_sheet_arrow_to_bytes": "Write Arrow data to Excel bytes (in-memory, no file I/O).\n"
    "Returns bytes that can be directly base64 encoded or sent over HTTP.\n\n"
    + WRITE_SHEET_ARROW_HELP.split("\n\n", 1)[1].replace(
        "    filename (str, bytes or os.PathLike): Output file path\n", ""),
    "write_sheets_arrow_to_bytes": "Write multiple sheets to Excel bytes (in-memory, no file I/O).\n\nArgs:\n"
    "    sheets_data (list[dict]): One dict per sheet, with the keys:\n"
    "        data: PyArrow Table or RecordBatch (required)\n"
    '        name (str, optional): Sheet name. Defaults to "Sheet{n}" for the n-th sheet\n'
    "        auto_filter, freeze_rows, freeze_cols, auto_width, styled_headers, write_header_row,\n"
    "        data_start_row, column_widths, column_formats: as for write_sheet_arrow_to_bytes\n"
    "    num_threads (int): Number of parallel threads for XML generation (default: 1)",
}


class Untouchable:
    """Arrow data that must not be read: every refusal comes first."""

    def __arrow_c_stream__(self, requested_schema=None):
        raise AssertionError("Arrow data read before the arguments were checked")

    def __arrow_c_array__(self, requested_schema=None):
        raise AssertionError("Arrow data read before the arguments were checked")


@pytest.fixture
def table():
    return pa.table({"id": [1, 2, 3], "name": ["a", "b", "c"]})


# --- module surface ---------------------------------------------------------


def test_module_exports_the_six_functions_in_order():
    assert corvane.__all__ == FUNCTION_NAMES
    assert corvane.__doc__.startswith("Arrow tables to Excel workbooks (.xlsx)")
    own = [n for n in vars(corvane) if not n.startswith("__")]
    assert sorted(own) == sorted(FUNCTION_NAMES)
    for name in FUNCTION_NAMES:
        fn = getattr(corvane, name)
        assert fn.__name__ == name
        assert fn.__module__ == "corvane"
        assert fn.__self__ is corvane


@pytest.mark.parametrize("name", FUNCTION_NAMES)
def test_doc_string_and_signature(name):
    fn = getattr(corvane, name)
    assert fn.__text_signature__ == f"({SIGNATURES[name]})"
    assert fn.__doc__ == HELP_TEXTS[name]
    reference = {}
    exec(f"def {name}({SIGNATURES[name]}): pass", reference)
    assert inspect.signature(fn) == inspect.signature(reference[name])
    # Every parameter has its line under "Args:", in parameter order.
    documented = [line.split()[0].rstrip(":") for line in fn.__doc__.split("Args:\n", 1)[1].splitlines()
                  if line.startswith("    ") and not line.startswith("     ")]
    assert documented == list(inspect.signature(fn).parameters)


# --- binding ----------------------------------------------------------------


def _python_twin(name):
    ns = {}
    exec(f"def {name}({SIGNATURES[name]}): pass", ns)
    return ns[name]


BINDING_CASES = [
    ("write_sheet_arrow", (), {}),
    ("write_sheet_arrow", (Untouchable(),), {}),
    ("write_sheet_arrow", (), {"filename": "x.xlsx"}),
    ("write_sheet_arrow", (Untouchable(), "x.xlsx"), {"x": 1}),
    ("write_sheet_arrow", (Untouchable(), "x.xlsx"), {"auto_filer": True}),
    ("write_sheet_arrow", (Untouchable(), "x.xlsx"), {"filename": "y.xlsx"}),
    ("write_sheet_arrow", (Untouchable(),) * 31, {}),
    ("write_sheet_arrow", (Untouchable(),) * 31, {"zz": 1}),
    ("write_sheet_arrow", (Untouchable(),) * 31, {"header_content": None}),
    ("write_sheet_arrow", (), {"nonsense": 1}),
    ("write_sheet_arrow_to_bytes", (), {}),
    ("write_sheet_arrow_to_bytes", (Untouchable(),) * 30, {}),
    ("write_sheet_arrow_to_bytes", (Untouchable(), None), {"sheet_name": "a"}),
    ("write_sheets_arrow", (), {}),
    ("write_sheets_arrow", ([],), {}),
    ("write_sheets_arrow", ([], "x", 1, 2), {}),
    ("write_sheets_arrow_to_bytes", ([], 1, 2), {}),
    ("write_sheets_arrow_to_bytes", ([],), {"num_thread": 2}),
    ("write_sheet", (), {}),
    ("write_sheet", ({},), {"charts": None}),
    ("write_sheet", ({}, "x", None, None, None), {}),
    ("write_sheets", ([], "x"), {"sheets_data": []}),
]


@pytest.mark.parametrize("name,args,kwargs", BINDING_CASES)
def test_binding_errors_match_a_python_function(name, args, kwargs):
    with pytest.raises(TypeError) as expected:
        _python_twin(name)(*args, **kwargs)
    with pytest.raises(TypeError) as actual:
        getattr(corvane, name)(*args, **kwargs)
    assert str(actual.value) == str(expected.value)


def test_wording_of_binding_errors():
    with pytest.raises(TypeError, match=r"^write_sheet_arrow\(\) missing 1 required positional argument: 'filename'$"):
        corvane.write_sheet_arrow(Untouchable())
    with pytest.raises(TypeError, match=r"^write_sheet_arrow\(\) takes from 2 to 30 positional arguments but 31 were given$"):
        corvane.write_sheet_arrow(*(Untouchable(),) * 31)
    with pytest.raises(TypeError, match=r"^write_sheet_arrow\(\) got multiple values for argument 'filename'$"):
        corvane.write_sheet_arrow(Untouchable(), "a.xlsx", filename="b.xlsx")


# --- conversion -------------------------------------------------------------

NEGATIVE = "can't convert negative int to unsigned"
ZOOM_RANGE = "out of range integral type conversion attempted"

# (keyword arguments, exception class, exact message)
CONVERSION_ERRORS = [
    ({"sheet_name": 5}, TypeError, "argument 'sheet_name': 'int' object is not an instance of 'str'"),
    ({"auto_filter": 1}, TypeError, "argument 'auto_filter': 'int' object is not an instance of 'bool'"),
    ({"write_header_row": None}, TypeError,
     "argument 'write_header_row': 'NoneType' object is not an instance of 'bool'"),
    ({"right_to_left": np.int64(1)}, TypeError,
     "argument 'right_to_left': 'int64' object is not an instance of 'bool'"),
    ({"freeze_rows": -1}, OverflowError, "argument 'freeze_rows': " + NEGATIVE),
    ({"freeze_cols": 2**64}, OverflowError, None),
    ({"freeze_rows": 2.0}, TypeError, "argument 'freeze_rows': 'float' object cannot be interpreted as an integer"),
    ({"data_start_row": None}, TypeError,
     "argument 'data_start_row': 'NoneType' object cannot be interpreted as an integer"),
    ({"zoom_scale": 70000}, OverflowError, "argument 'zoom_scale': " + ZOOM_RANGE),
    ({"zoom_scale": -1}, OverflowError, "argument 'zoom_scale': " + ZOOM_RANGE),
    ({"zoom_scale": 2**70}, OverflowError, "argument 'zoom_scale': " + ZOOM_RANGE),
    ({"zoom_scale": "100"}, TypeError, "argument 'zoom_scale': 'str' object cannot be interpreted as an integer"),
    ({"column_widths": [("a", 1)]}, TypeError, "argument 'column_widths': 'list' object is not an instance of 'dict'"),
    ({"column_widths": {1: 10}}, TypeError, "argument 'column_widths': 'int' object is not an instance of 'str'"),
    ({"column_formats": {"id": 1}}, TypeError, "argument 'column_formats': 'int' object is not an instance of 'str'"),
    ({"merge_cells": [(0, 0, 1)]}, TypeError,
     "argument 'merge_cells': expected tuple of length 4, but got tuple of length 3"),
    ({"merge_cells": [[0, 0, 1, 1]]}, TypeError, "argument 'merge_cells': 'list' object is not an instance of 'tuple'"),
    ({"merge_cells": [(1, 0, -1, 1)]}, OverflowError, "argument 'merge_cells': " + NEGATIVE),
    ({"merge_cells": (1, 0, 1, 1)}, TypeError,
     "argument 'merge_cells': 'int' object is not an instance of 'tuple'"),
    ({"data_validations": [{}, 1]}, TypeError, "argument 'data_validations': 'int' object is not an instance of 'dict'"),
    ({"data_validations": {}}, TypeError,
     "argument 'data_validations': 'dict' object is not an instance of 'Sequence'"),
    ({"images": "x.png"}, TypeError, "argument 'images': 'str' object cannot be taken as a list"),
    ({"hyperlinks": [(2, 0, "https://x")]}, TypeError,
     "argument 'hyperlinks': expected tuple of length 4, but got tuple of length 3"),
    ({"hyperlinks": [(2, 0, None, None)]}, TypeError,
     "argument 'hyperlinks': 'NoneType' object is not an instance of 'str'"),
    ({"row_heights": {-1: 20}}, OverflowError, "argument 'row_heights': " + NEGATIVE),
    ({"row_heights": {2: "20"}}, TypeError, "argument 'row_heights': must be real number, not str"),
    ({"formulas": [(2, 0, "=1", 5)]}, TypeError, "argument 'formulas': 'int' object is not an instance of 'str'"),
    ({"tab_color": 0xFF0000}, TypeError, "argument 'tab_color': 'int' object is not an instance of 'str'"),
    ({"default_row_height": "20"}, TypeError, "argument 'default_row_height': must be real number, not str"),
    ({"hidden_rows": "12"}, TypeError, "argument 'hidden_rows': 'str' object cannot be taken as a list"),
    ({"hidden_columns": 3}, TypeError, "argument 'hidden_columns': 'int' object is not an instance of 'Sequence'"),
    ({"hidden_columns": [1, -2]}, OverflowError, "argument 'hidden_columns': " + NEGATIVE),
    ({"header_content": [(1, 0)]}, TypeError,
     "argument 'header_content': expected tuple of length 3, but got tuple of length 2"),
    ({"header_content": [(1, 0, b"x")]}, TypeError,
     "argument 'header_content': 'bytes' object is not an instance of 'str'"),
]


@pytest.mark.parametrize("kwargs,exc,message", CONVERSION_ERRORS)
@pytest.mark.parametrize("variant", ["file", "bytes"])
def test_conversion_errors(variant, kwargs, exc, message, tmp_path):
    target = tmp_path / "out.xlsx"
    with pytest.raises(exc) as info:
        if variant == "file":
            corvane.write_sheet_arrow(Untouchable(), str(target), **kwargs)
        else:
            corvane.write_sheet_arrow_to_bytes(Untouchable(), **kwargs)
    assert type(info.value) is exc
    if message is not None:
        assert str(info.value) == message
    # Every error of an option's conversion names the option.
    assert str(info.value).startswith(f"argument '{next(iter(kwargs))}': ")
    assert not target.exists()


@pytest.mark.parametrize("kwargs", [{"sheet_name": "a\ud800b"}, {"tab_color": "\udc80"},
                                    {"column_formats": {"a": "0.0\ud800"}}])
def test_text_that_is_no_utf8_names_its_option(kwargs):
    name = next(iter(kwargs))
    with pytest.raises(UnicodeEncodeError) as info:
        corvane.write_sheet_arrow_to_bytes(Untouchable(), **kwargs)
    # The error keeps its fields, and its reason names the option.
    assert info.value.reason == f"surrogates not allowed in argument '{name}'"
    assert str(info.value).endswith(f"in argument '{name}'")
    assert isinstance(info.value.__cause__, UnicodeEncodeError)


@pytest.mark.parametrize("filename", [None, 5, bytearray(b"out.xlsx"), ["out.xlsx"]])
def test_filename_must_be_a_path(filename):
    with pytest.raises(TypeError, match=r"^argument 'filename': expected str, bytes or os.PathLike object, not \w+$"):
        corvane.write_sheet_arrow(Untouchable(), filename)


class BytesPath:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return os.fsencode(self.path)


PATH_FORMS = {
    "str": str,
    "pathlib": lambda p: p,
    "bytes": os.fsencode,
    "PathLike of bytes": BytesPath,
    # A name the file system holds as bytes that are not UTF-8 comes back as
    # surrogates from os.listdir and must reach the same file.
    "undecodable": lambda p: p.with_name(os.fsdecode(b"\xff" + p.name.encode())),
}


@pytest.mark.parametrize("form", PATH_FORMS)
def test_every_function_writes_to_any_path_form(form, table, tmp_path):
    calls = {
        "write_sheet_arrow": lambda f: corvane.write_sheet_arrow(table, f),
        "write_sheets_arrow": lambda f: corvane.write_sheets_arrow([{"data": table, "name": "S"}], f, 1),
        "write_sheet": lambda f: corvane.write_sheet({"id": [1, 2, 3]}, f),
        "write_sheets": lambda f: corvane.write_sheets([{"columns": {"id": [1, 2, 3]}}], f, 1),
    }
    for name, call in calls.items():
        target = PATH_FORMS[form](tmp_path / f"{name}.xlsx")
        assert call(target) is None
        written = tmp_path / os.fsdecode(os.path.basename(os.fspath(target)))
        assert os.path.exists(os.fsencode(written)), name
        with open(os.fsencode(written), "rb") as f:
            assert [row[0] for row in open_workbook(f.read()).calamine_rows()[1:]] == [1, 2, 3], name


def test_filename_with_nul_is_refused(tmp_path):
    with pytest.raises(ValueError, match="null"):
        corvane.write_sheet_arrow(Untouchable(), str(tmp_path / "a\0b.xlsx"))
    assert list(tmp_path.iterdir()) == []


def test_prefixed_error_keeps_cause_and_traceback():
    class Index:
        def __index__(self):
            raise TypeError("no index today")

    with pytest.raises(TypeError) as info:
        corvane.write_sheet_arrow_to_bytes(Untouchable(), freeze_cols=Index())
    err = info.value
    assert str(err) == "argument 'freeze_cols': no index today"
    assert isinstance(err.__cause__, TypeError)
    assert str(err.__cause__) == "no index today"
    frames = []
    tb = err.__traceback__
    while tb is not None:
        frames.append(tb.tb_frame.f_code.co_name)
        tb = tb.tb_next
    assert "__index__" in frames


def test_only_type_errors_are_prefixed():
    class Index:
        def __index__(self):
            raise ZeroDivisionError("boom")

    with pytest.raises(ZeroDivisionError, match="^boom$"):
        corvane.write_sheet_arrow_to_bytes(Untouchable(), freeze_rows=Index())


def test_first_failing_parameter_in_parameter_order_wins():
    # Keyword order does not matter: auto_filter precedes freeze_rows.
    with pytest.raises(TypeError, match="^argument 'auto_filter'"):
        corvane.write_sheet_arrow_to_bytes(Untouchable(), freeze_rows=-1, auto_filter=1)
    # Every option is checked before the Arrow data is looked at.
    with pytest.raises(TypeError, match="^argument 'header_content'"):
        corvane.write_sheet_arrow_to_bytes(42, header_content=5)


@pytest.mark.parametrize("call", [
    lambda: corvane.write_sheets_arrow("abc", "x.xlsx", 1),
    lambda: corvane.write_sheets_arrow([{}, 1], "x.xlsx", 1),
    lambda: corvane.write_sheets_arrow([], 42, 1),
    lambda: corvane.write_sheets_arrow([], "x.xlsx", 1.5),
    lambda: corvane.write_sheets_arrow_to_bytes({"data": None}),
    lambda: corvane.write_sheets_arrow_to_bytes([], "2"),
    lambda: corvane.write_sheet([["a"]], "x.xlsx"),
    lambda: corvane.write_sheet({}, "x.xlsx", 1),
    lambda: corvane.write_sheet({}, "x.xlsx", None, "chart"),
    lambda: corvane.write_sheet({}, "x.xlsx", None, [[]]),
    lambda: corvane.write_sheets(None, "x.xlsx", 1),
    lambda: corvane.write_sheets([], "x.xlsx", None),
])
def test_other_functions_check_their_arguments(call):
    with pytest.raises(TypeError, match=r"^argument '\w+': "):
        call()


@pytest.mark.parametrize("call", [
    lambda: corvane.write_sheets_arrow([], "x.xlsx", -1),
    lambda: corvane.write_sheets_arrow_to_bytes([], num_threads=-3),
    lambda: corvane.write_sheets([], "x.xlsx", -1),
])
def test_negative_thread_counts_overflow(call):
    with pytest.raises(OverflowError, match=NEGATIVE):
        call()


# --- accepted values and results ---------------------------------------------


@pytest.mark.parametrize("flag", [np.True_, np.False_, np.bool_(1)])
def test_numpy_bool_is_a_flag(table, flag):
    data = corvane.write_sheet_arrow_to_bytes(table, auto_filter=flag, gridlines_visible=flag)
    wb = open_workbook(data)
    assert ("<autoFilter " in wb.sheet_xml()) == bool(flag)
    assert ('showGridLines="0"' in wb.sheet_xml()) == (not flag)


def test_index_objects_are_counts(table):
    data = corvane.write_sheet_arrow_to_bytes(table, freeze_rows=np.int64(1), zoom_scale=np.uint16(120))
    xml = open_workbook(data).sheet_xml()
    assert 'zoomScale="120"' in xml
    assert '<pane ySplit="1" topLeftCell="A2"' in xml


def test_write_to_file_returns_none(table, tmp_path):
    target = tmp_path / "out.xlsx"
    assert corvane.write_sheet_arrow(table, str(target)) is None
    wb = open_workbook(str(target))
    assert wb.openpyxl_book.sheetnames == ["Sheet1"]
    assert_matches_arrow(wb.calamine_rows(), table)


def test_write_to_bytes_returns_the_archive(table):
    data = corvane.write_sheet_arrow_to_bytes(table, "Données")
    assert type(data) is bytes
    assert data[:4] == b"PK\x03\x04"
    wb = open_workbook(data)
    assert wb.openpyxl_book.sheetnames == ["Données"]
    assert_matches_arrow(wb.calamine_rows(), table)


def test_file_and_bytes_variants_agree(table, tmp_path):
    target = tmp_path / "out.xlsx"
    options = dict(sheet_name="S", auto_filter=True, freeze_rows=1, column_widths={"id": 20})
    corvane.write_sheet_arrow(table, str(target), **options)
    from_file = open_workbook(str(target))
    from_bytes = open_workbook(corvane.write_sheet_arrow_to_bytes(table, **options))
    assert from_file.parts.keys() == from_bytes.parts.keys()
    for name, content in from_file.parts.items():
        if name != "docProps/core.xml":  # carries the time of writing
            assert content == from_bytes.parts[name], name


def test_str_subclass_is_text(table, tmp_path):
    class Name(str):
        pass

    target = tmp_path / "sub.xlsx"
    corvane.write_sheet_arrow(table, Name(str(target)), sheet_name=Name("Sub"))
    assert open_workbook(str(target)).openpyxl_book.sheetnames == ["Sub"]


def test_arrow_import_errors_pass_through():
    with pytest.raises(ValueError, match="^Expected object with __arrow_c_array__ or __arrow_c_stream__ method$"):
        corvane.write_sheet_arrow_to_bytes(42)


def test_missing_directory_is_an_io_error(table, tmp_path):
    with pytest.raises(OSError) as info:
        corvane.write_sheet_arrow(table, str(tmp_path / "no" / "such" / "out.xlsx"))
    assert type(info.value) is FileNotFoundError
    assert info.value.args == (2, "IO error: No such file or directory")


def test_sheet_name_too_long_is_a_validation_error(table, tmp_path):
    name = "x" * 32
    target = tmp_path / "long.xlsx"
    with pytest.raises(OSError) as info:
        corvane.write_sheet_arrow(table, str(target), sheet_name=name)
    assert info.value.args == (f"Validation error: Sheet name '{name}' exceeds 31 chars",)
    assert not target.exists()
    with pytest.raises(OSError, match="exceeds 31 chars"):
        corvane.write_sheet_arrow_to_bytes(table, name)


def test_held_objects_are_released(table):
    class Width:
        def __float__(self):
            return 12.0

    width = Width()
    validation = {"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0, "type": "list", "items": ["a"]}
    before = sys.getrefcount(width), sys.getrefcount(validation)
    for _ in range(3):
        corvane.write_sheet_arrow_to_bytes(table, column_widths={"id": width}, data_validations=[validation])
        with pytest.raises(OverflowError):
            corvane.write_sheet_arrow_to_bytes(table, column_widths={"id": width},
                                               data_validations=[validation], zoom_scale=-1)
        with pytest.raises(OSError):
            corvane.write_sheet_arrow_to_bytes(table, "?", column_widths={"id": width},
                                               data_validations=[validation])
    assert (sys.getrefcount(width), sys.getrefcount(validation)) == before


def test_calls_from_several_threads_run_side_by_side(table):
    big = pa.table({"n": list(range(20000)), "s": [f"row {i}" for i in range(20000)]})
    results = [None] * 4
    errors = []

    def work(i):
        try:
            results[i] = corvane.write_sheet_arrow_to_bytes(big, f"T{i}")
        except BaseException as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    for i, data in enumerate(results):
        wb = open_workbook(data)
        assert wb.openpyxl_book.sheetnames == [f"T{i}"]
        assert wb.sheet_xml() == open_workbook(results[0]).sheet_xml()


HUGE = "x" * 10**7
CUT = "'" + "x" * 80 + "'... (10000000 bytes)"


# A caller's value in a message is cut to a readable length, wherever the
# message is made.
@pytest.mark.parametrize("kwargs, start", [
    (dict(tab_color=HUGE), f"Validation error: tab_color {CUT} is not a colour"),
    (dict(sheet_name=HUGE), f"Validation error: Sheet name {CUT} exceeds 31 chars"),
    (dict(tables=[{"name": HUGE, "start_row": 1, "start_col": 0}]), f"Validation error: Table name {CUT}"),
])
def test_a_huge_value_is_echoed_cut_to_a_readable_length(table, kwargs, start):
    with pytest.raises(OSError) as info:
        corvane.write_sheet_arrow_to_bytes(table, **kwargs)
    assert str(info.value).startswith(start) and len(str(info.value)) < 400


def test_a_huge_value_in_a_warning_is_cut_too(table):
    with pytest.warns(UserWarning) as caught:
        corvane.write_sheet_arrow_to_bytes(table, charts=[{"chart_type": HUGE}])
    assert [str(w.message) for w in caught] == [
        f"charts[0] left out: chart_type is {CUT}, not one of column, bar, line, pie, scatter or area"]
