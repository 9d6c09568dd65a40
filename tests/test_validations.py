"""Data validations: the dicts of data_validations converted key by key, the
exact dataValidation texts, and what openpyxl reads back."""
import re

import pyarrow as pa
import pytest

import corvane
from warnings_check import warns_exactly
from workbook_check import open_workbook

TABLE = pa.table({"qty": [1, 2, 3], "name": ["ab", "cd", "ef"], "price": [0.5, 1.5, 2.5]})


def rule(type_, **keys):
    return {"start_row": 2, "start_col": 1, "end_row": 10, "end_col": 1, "type": type_, **keys}


def validations_xml(*rules):
    xml = open_workbook(corvane.write_sheet_arrow_to_bytes(TABLE, data_validations=list(rules))).sheet_xml()
    m = re.search(r"<dataValidations.*</dataValidations>", xml)
    return m.group(0) if m else None


@pytest.mark.parametrize(
    "given, text",
    [
        (rule("list", items=["yes", "no"]),
         '<dataValidation sqref="B2:B10" type="list" showDropDown="0"><formula1>"yes,no"</formula1></dataValidation>'),
        (rule("list", items=("a&b", "<c>"), show_dropdown=False),
         '<dataValidation sqref="B2:B10" type="list" showDropDown="1"><formula1>"a&amp;b,&lt;c&gt;"</formula1></dataValidation>'),
        (rule("whole_number", min=1, max=10),
         '<dataValidation sqref="B2:B10" type="whole" operator="between"><formula1>1</formula1><formula2>10</formula2></dataValidation>'),
        (rule("whole_number", min=-(2**63), max=2**63 - 1),
         '<dataValidation sqref="B2:B10" type="whole" operator="between">'
         '<formula1>-9223372036854775808</formula1><formula2>9223372036854775807</formula2></dataValidation>'),
        (rule("decimal", min=0, max=1.5),
         '<dataValidation sqref="B2:B10" type="decimal" operator="between"><formula1>0.0</formula1><formula2>1.5</formula2></dataValidation>'),
        (rule("text_length", min=2, max=30, error_title="Too long", error_message='Keep it "short" & simple'),
         '<dataValidation sqref="B2:B10" type="textLength" operator="between" showErrorMessage="1" errorTitle="Too long" '
         'error="Keep it &quot;short&quot; &amp; simple"><formula1>2</formula1><formula2>30</formula2></dataValidation>'),
        # A quote inside an item is written twice, as the formula's text syntax has it.
        (rule("list", items=['12" pipe', '"x"']),
         '<dataValidation sqref="B2:B10" type="list" showDropDown="0">'
         '<formula1>"12&quot;&quot; pipe,&quot;&quot;x&quot;&quot;"</formula1></dataValidation>'),
        # A message alone also turns the error box on; without one the rule is written as it stands.
        (rule("list", items=["y"], error_message="Pick y"),
         '<dataValidation sqref="B2:B10" type="list" showDropDown="0" showErrorMessage="1" error="Pick y">'
         '<formula1>"y"</formula1></dataValidation>'),
        # Titles that are not text are left out (said, unless None); the rule stays.
        (rule("text_length", min=0, max=5, error_title=None, error_message=7),
         '<dataValidation sqref="B2:B10" type="textLength" operator="between"><formula1>0</formula1><formula2>5</formula2></dataValidation>'),
    ],
)
@pytest.mark.filterwarnings("ignore:data_validations. error_message left out")
def test_validation_texts(given, text):
    assert validations_xml(given) == f'<dataValidations count="1">{text}</dataValidations>'


def test_validations_read_back_by_openpyxl():
    rules = [
        {"start_row": 2, "start_col": 0, "end_row": 4, "end_col": 0, "type": "whole_number", "min": 1, "max": 9},
        {"start_row": 2, "start_col": 1, "end_row": 4, "end_col": 1, "type": "list", "items": ["ab", "cd"],
         "error_title": "Pick one", "error_message": "From the list"},
        {"start_row": 2, "start_col": 2, "end_row": 4, "end_col": 2, "type": "decimal", "min": 0.25, "max": 9.5},
        {"start_row": 5, "start_col": 1, "end_row": 9, "end_col": 2, "type": "text_length", "min": 1, "max": 3},
    ]
    wb = open_workbook(corvane.write_sheet_arrow_to_bytes(TABLE, data_validations=rules))
    got = [(dv.type, str(dv.sqref), dv.operator, dv.formula1, dv.formula2, dv.errorTitle, dv.error, dv.showErrorMessage)
           for dv in wb.openpyxl_book.worksheets[0].data_validations.dataValidation]
    assert got == [
        ("whole", "A2:A4", "between", "1", "9", None, None, False),
        ("list", "B2:B4", None, '"ab,cd"', None, "Pick one", "From the list", True),
        ("decimal", "C2:C4", "between", "0.25", "9.5", None, None, False),
        ("textLength", "B5:C9", "between", "1", "3", None, None, False),
    ]


TYPES = "not one of list, whole_number, decimal or text_length"


@pytest.mark.parametrize(
    "refused, reason",
    [
        (rule("List", items=["a"]), f"type is 'List', {TYPES}; did you mean 'list'?"),  # compared exactly
        (rule("range", min=1, max=2), f"type is 'range', {TYPES}"),
        (rule(3, items=["a"]), "type is 3, not a str"),
        (rule("list", items="ab"), "items is 'ab', not a list of str"),  # one text is not a list of texts
        (rule("list", items=["a", 1]), "items is a list of 2 items, not a list of str"),
        (rule("list", items=["a"], show_dropdown=1), "show_dropdown is 1, not a bool"),
        (rule("whole_number", min=1.5, max=3), "min is 1.5, not an int that fits 64 bits"),
        (rule("whole_number", min=1, max=2**63), "max is 9223372036854775808, not an int that fits 64 bits"),
        (rule("decimal", min="0", max=1), "min is '0', not a number"),
        (rule("text_length", min=-1, max=3), "min is -1, not a non-negative int"),
        ({**rule("list", items=["a"]), "start_row": -1}, "start_row is -1, not a non-negative int"),
        ({**rule("list", items=["a"]), "end_col": "B"}, "end_col is 'B', not a non-negative int"),
    ],
)
def test_refused_rules_are_left_out_and_the_others_written(refused, reason):
    kept = rule("whole_number", min=1, max=2)
    with warns_exactly(f"data_validations[0] left out: {reason}", f"data_validations[2] left out: {reason}"):
        written = validations_xml(refused, kept, refused)
    assert written == (
        '<dataValidations count="1"><dataValidation sqref="B2:B10" type="whole" operator="between">'
        "<formula1>1</formula1><formula2>2</formula2></dataValidation></dataValidations>"
    )


@pytest.mark.parametrize(
    "given, missing",
    [
        ({"start_col": 0, "end_row": 2, "end_col": 0, "type": "list", "items": []}, "start_row"),
        ({"start_row": 2, "start_col": 0, "end_row": 2, "type": "list", "items": []}, "end_col"),
        ({"start_row": 2, "start_col": 0, "end_row": 2, "end_col": 0}, "type"),
        (rule("list"), "items"),
        (rule("decimal", max=1.0), "min"),
        (rule("whole_number", min=1), "max"),
    ],
)
def test_missing_required_key_raises_before_anything_is_written(tmp_path, given, missing):
    target = tmp_path / "out.xlsx"
    with pytest.raises(KeyError, match=f"^'{missing}'$"):
        corvane.write_sheet_arrow(TABLE, str(target), data_validations=[rule("list", items=["a"]), given])
    assert not target.exists()


def test_a_list_item_with_a_comma_is_refused_by_name(tmp_path):
    # It would become two items of the drop-down.
    target = tmp_path / "out.xlsx"
    with pytest.raises(OSError) as info:
        corvane.write_sheet_arrow(TABLE, str(target), data_validations=[rule("list", items=["a", "Oslo, Norway"])])
    assert str(info.value) == (
        "Validation error: The data_validations list item 'Oslo, Norway' holds a comma, which spreadsheet programs "
        "read as the end of an item; put such items in cells and list the range instead")
    assert not target.exists()


def test_a_list_item_with_quotes_reads_back_whole():
    wb = open_workbook(corvane.write_sheet_arrow_to_bytes(TABLE, data_validations=[rule("list", items=['say "hi"', "b"])]))
    (dv,) = wb.openpyxl_book.worksheets[0].data_validations.dataValidation
    assert dv.formula1 == '"say ""hi"",b"'


def test_a_refused_type_is_found_before_a_missing_parameter():
    # Keys are read in order: an unknown type drops the rule before its
    # parameters are looked for.
    with warns_exactly(f"data_validations[0] left out: type is 'colour', {TYPES}"):
        assert validations_xml(rule("colour")) is None


def test_lists_up_to_the_longest_a_spreadsheet_program_takes(tmp_path):
    # 255 characters, items and commas together, counted as spreadsheet
    # programs count them (a character past U+FFFF counts two).
    longest = ["é" * 50] * 4 + ["😀" * 25 + "z"]  # 200 + 51 + 4 commas
    wb = open_workbook(corvane.write_sheet_arrow_to_bytes(TABLE, data_validations=[rule("list", items=longest)]))
    dv = wb.openpyxl_book.worksheets[0].data_validations.dataValidation[0]
    assert dv.formula1 == '"' + ",".join(longest) + '"'

    target = tmp_path / "out.xlsx"
    target.write_bytes(b"before")
    with pytest.raises(OSError, match=r"^Validation error: A data_validations list of 257 characters "
                                      r"\(its items and the commas between them\); spreadsheet programs "
                                      r"take at most 255$"):
        corvane.write_sheet_arrow(TABLE, str(target), data_validations=[rule("list", items=longest + ["x"])])
    assert target.read_bytes() == b"before"


def test_a_title_that_is_no_text_is_left_out_and_said(recwarn):
    validations_xml(rule("list", items=["a"], error_title=None, error_message=None))
    assert not recwarn
    with pytest.warns(UserWarning, match="^data_validations: error_message left out: a value of type 'int' is not a text$"):
        validations_xml(rule("list", items=["a"], error_title="ok", error_message=7))
    with pytest.warns(UserWarning, match="^data_validations: error_title left out: a value of type 'bytes' is not a text$"):
        validations_xml(rule("list", items=["a"], error_title=b"x"))


# What spreadsheet programs refuse or repair: an error box title past 32
# characters or a message past 255 (counted in UTF-16 units), and decimal
# bounds that are no finite numbers, which no formula text carries.
REFUSED = {
    "long_title": (rule("list", items=["a"], error_title="t" * 33), "error_title of 33 characters is longer than 32"),
    "long_title_astral": (rule("list", items=["a"], error_title="😀" * 16 + "x"), "error_title of 33 characters is longer than 32"),
    "long_message": (rule("list", items=["a"], error_message="m" * 256), "error_message of 256 characters is longer than 255"),
    "infinite_max": (rule("decimal", min=0, max=float("inf")), "max inf is not a finite number; a decimal rule takes finite bounds only"),
    "nan_min": (rule("decimal", min=float("nan"), max=1), "min nan is not a finite number"),
    "minus_infinite_min": (rule("decimal", min=-float("inf"), max=float("nan")), "min -inf is not a finite number"),
}


@pytest.mark.parametrize("given, message", REFUSED.values(), ids=REFUSED.keys())
def test_texts_and_bounds_readers_refuse_are_refused(tmp_path, given, message):
    target = tmp_path / "out.xlsx"
    target.write_bytes(b"before")
    with pytest.raises(OSError, match="^Validation error: Sheet 'Sheet1': data_validations item 2: " + re.escape(message)):
        corvane.write_sheet_arrow(TABLE, str(target), data_validations=[rule("list", items=["a"]), given])
    assert target.read_bytes() == b"before"


def test_texts_at_their_limits_are_written():
    title, message = "😀" * 16, "m" * 255
    wb = open_workbook(corvane.write_sheet_arrow_to_bytes(
        TABLE, data_validations=[rule("list", items=["a"], error_title=title, error_message=message),
                                 rule("decimal", min=-1.7976931348623157e308, max=5e-324)]))
    first, second = wb.openpyxl_book.worksheets[0].data_validations.dataValidation
    assert (first.errorTitle, first.error) == (title, message)
    assert (float(second.formula1), float(second.formula2)) == (-1.7976931348623157e308, 5e-324)
