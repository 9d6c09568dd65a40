"""Conditional formats end to end: the exact element of each rule kind, the
differential formats they name, which dicts are dropped and which raise, and
what openpyxl and LibreOffice see of them."""
import re

import pyarrow as pa
import pytest

import corvane
from libreoffice import convert, needs_libreoffice
from warnings_check import warns_exactly
from workbook_check import open_workbook

RANGE = {"start_row": 2, "start_col": 1, "end_row": 100, "end_col": 1}
DEFAULT_DXF = '  <dxf><font><b/><color rgb="FFFF0000"/></font></dxf>\n'


@pytest.fixture
def table() -> pa.Table:
    return pa.table({"name": ["a", "b", "c", "d"], "score": pa.array([10, 55, 70, None], pa.int64())})


def write(table, rules, **options):
    return open_workbook(corvane.write_sheet_arrow_to_bytes(table, conditional_formats=rules, **options))


def rule(rule_type, **keys):
    return {**RANGE, "rule_type": rule_type, **keys}


def formattings(book) -> list[str]:
    return re.findall(r"<conditionalFormatting .*?</conditionalFormatting>", book.sheet_xml())


def dxfs(book) -> str:
    return re.search(r"<dxfs count=\"\d+\">\n(.*?)</dxfs>", book.text("xl/styles.xml"), re.S).group(1)


def element(inner: str, sqref: str = "B2:B100") -> str:
    return f'<conditionalFormatting sqref="{sqref}">{inner}</conditionalFormatting>'


@pytest.mark.parametrize(
    "given,inner",
    [
        (rule("cell_value", operator="greater_than_or_equal", value="50"),
         '<cfRule type="cellIs" dxfId="0" operator="greaterThanOrEqual" priority="1"><formula>50</formula></cfRule>'),
        (rule("cell_value", operator="greater_than", value="1", priority=3),
         '<cfRule type="cellIs" dxfId="0" operator="greaterThan" priority="3"><formula>1</formula></cfRule>'),
        (rule("cell_value", operator="gt", value="1"),
         '<cfRule type="cellIs" dxfId="0" operator="greaterThan" priority="1"><formula>1</formula></cfRule>'),
        (rule("cell_value", operator="between", value='"a<b"', value2='"c"'),
         '<cfRule type="cellIs" dxfId="0" operator="between" priority="1"><formula>&quot;a&lt;b&quot;</formula>'
         '<formula>&quot;c&quot;</formula></cfRule>'),
        # Both bounds of a range, each given as text or as a number.
        (rule("cell_value", operator="between", value=10, value2="$C$1"),
         '<cfRule type="cellIs" dxfId="0" operator="between" priority="1"><formula>10</formula>'
         '<formula>$C$1</formula></cfRule>'),
        (rule("cell_value", operator="not_between", value=-2.5, value2=1e20),
         '<cfRule type="cellIs" dxfId="0" operator="notBetween" priority="1"><formula>-2.5</formula>'
         '<formula>1e+20</formula></cfRule>'),
        # A number is written as that number; a second bound of a one-bound operator is not used.
        (rule("cell_value", operator="equal", value=50, value2=60),
         '<cfRule type="cellIs" dxfId="0" operator="equal" priority="1"><formula>50</formula></cfRule>'),
        (rule("cell_value", operator="less_than", value=0.5),
         '<cfRule type="cellIs" dxfId="0" operator="lessThan" priority="1"><formula>0.5</formula></cfRule>'),
        (rule("cell_value", operator="greater_than", value=2**70),
         '<cfRule type="cellIs" dxfId="0" operator="greaterThan" priority="1"><formula>1180591620717411303424</formula></cfRule>'),
        (rule("cell_value", operator="not_equal", value="B$1"),
         '<cfRule type="cellIs" dxfId="0" operator="notEqual" priority="1"><formula>B$1</formula></cfRule>'),
        (rule("top10", rank=5, bottom=True), '<cfRule type="top10" dxfId="0" priority="1" rank="5" bottom="1"/>'),
        (rule("top10", rank=2, priority=0), '<cfRule type="top10" dxfId="0" priority="0" rank="2"/>'),
        (rule("color_scale", min_color="F8696B", max_color="#63be7b"),
         '<cfRule type="colorScale" priority="1"><colorScale><cfvo type="min"/><cfvo type="max"/>'
         '<color rgb="FFF8696B"/><color rgb="FF63BE7B"/></colorScale></cfRule>'),
        (rule("color_scale", min_color="F8696B", max_color="63BE7B", mid_color="80FFEB84"),
         '<cfRule type="colorScale" priority="1"><colorScale><cfvo type="min"/><cfvo type="percentile" val="50"/>'
         '<cfvo type="max"/><color rgb="FFF8696B"/><color rgb="80FFEB84"/><color rgb="FF63BE7B"/></colorScale></cfRule>'),
        (rule("color_scale", min_color="F8696B", max_color="63BE7B", mid_color=None),
         '<cfRule type="colorScale" priority="1"><colorScale><cfvo type="min"/><cfvo type="max"/>'
         '<color rgb="FFF8696B"/><color rgb="FF63BE7B"/></colorScale></cfRule>'),
        (rule("data_bar", color="638EC6"),
         '<cfRule type="dataBar" priority="1"><dataBar><cfvo type="min"/><cfvo type="max"/>'
         '<color rgb="FF638EC6"/></dataBar></cfRule>'),
        (rule("data_bar", color="638EC6", show_value=False, style={"font": {"bold": True}}),
         '<cfRule type="dataBar" priority="1"><dataBar showValue="0"><cfvo type="min"/><cfvo type="max"/>'
         '<color rgb="FF638EC6"/></dataBar></cfRule>'),
    ],
)
def test_exact_rule_text(table, given, inner):
    warned = []
    if given.get("operator") == "gt":
        warned = ["conditional_formats[0]: operator 'gt' read as greater_than: not one of greater_than, less_than, "
                  "equal, not_equal, greater_than_or_equal, less_than_or_equal, between or not_between"]
    with warns_exactly(*warned):
        book = write(table, [given])
    assert formattings(book) == [element(inner)]
    # Only highlights have a differential format; without a style it is bold red.
    assert dxfs(book) == (DEFAULT_DXF if "dxfId" in inner else "")


def test_rules_follow_the_merges_and_precede_the_hyperlinks(table):
    book = write(
        table,
        [rule("top10", rank=1, start_row=3, start_col=0, end_row=3, end_col=0), rule("data_bar", color="000000")],
        merge_cells=[(6, 0, 6, 1)],
        hyperlinks=[(2, 0, "https://example.com/", None)],
    )
    xml = book.sheet_xml()
    assert re.search(r"</mergeCells>(<conditionalFormatting .*?</conditionalFormatting>){2}<hyperlinks>", xml)
    assert formattings(book)[0].startswith('<conditionalFormatting sqref="A3:A3">')


def test_styles_become_workbook_differential_formats(table):
    styled = {
        "font": {"italic": True, "underline": True, "color": "9c0006", "size": 20, "name": "Arial"},
        "fill": {"pattern": "gray125", "fg_color": "FFC7CE"},
        "border": {"bottom": {"style": "thin", "color": "000000"}},
        "alignment": {"horizontal": "center", "wrap_text": True},
        "number_format": '0.0 "pts"',
    }
    book = write(
        table,
        [
            rule("color_scale", min_color="000000", max_color="FFFFFF"),
            rule("cell_value", operator="less_than", value="20", style=styled),
            rule("top10", rank=1, style={"number_format": "percentage"}),
            rule("cell_value", operator="equal", value="0", style={}),
        ],
        cell_styles=[{"row": 2, "col": 0, "number_format": '0.0000 "x"'}],
    )
    assert [re.search(r'dxfId="(\d+)"', f) for f in formattings(book)][0] is None
    assert [re.search(r'dxfId="(\d+)"', f).group(1) for f in formattings(book)[1:]] == ["0", "1", "2"]
    # Size, font name, wrapping and the pattern are not part of a highlight;
    # the number format keeps its code (and the custom code its own id).
    assert dxfs(book) == (
        '  <dxf><font><i/><u/><color rgb="FF9C0006"/></font><numFmt numFmtId="179" formatCode="0.0 &quot;pts&quot;"/>'
        '<fill><patternFill patternType="solid"><fgColor rgb="FFFFC7CE"/><bgColor rgb="FFFFC7CE"/></patternFill></fill>'
        '<alignment horizontal="center"/><border><left/><right/><top/><bottom style="thin"><color rgb="FF000000"/>'
        "</bottom></border></dxf>\n"
        '  <dxf><numFmt numFmtId="9" formatCode="0%"/></dxf>\n'
        "  <dxf></dxf>\n"
    )
    styles = book.text("xl/styles.xml")
    assert '<numFmt numFmtId="178" formatCode="0.0000 &quot;x&quot;"/>' in styles
    assert '<numFmt numFmtId="179" formatCode="0.0 &quot;pts&quot;"/>' in styles


def test_openpyxl_sees_the_rules_and_their_styles(table):
    book = write(table, [
        rule("cell_value", operator="less_than_or_equal", value="20", style={"fill": {"pattern": "solid", "fg_color": "FFC7CE"}}),
        rule("color_scale", min_color="F8696B", max_color="63BE7B", start_col=0, end_col=1),
        rule("data_bar", color="638EC6", priority=2),
        rule("top10", rank=3),
    ])
    ws = book.openpyxl_book.active
    found = {r.type: (str(cf.sqref), r) for cf in ws.conditional_formatting for r in cf.rules}
    assert {t: sqref for t, (sqref, _) in found.items()} == {
        "cellIs": "B2:B100", "colorScale": "A2:B100", "dataBar": "B2:B100", "top10": "B2:B100"}
    cell_is, scale, bar, top = (found[t][1] for t in ("cellIs", "colorScale", "dataBar", "top10"))
    assert (cell_is.operator, cell_is.formula, cell_is.dxf.fill.fgColor.rgb) == ("lessThanOrEqual", ["20"], "FFFFC7CE")
    assert [c.rgb for c in scale.colorScale.color] == ["FFF8696B", "FF63BE7B"]
    assert (bar.priority, bar.dataBar.color.rgb) == (2, "FF638EC6")
    assert (top.rank, top.bottom, top.dxf.font.b, top.dxf.font.color.rgb) == (3, None, True, "FFFF0000")


PRIORITY = "not an int from 0 to 2147483647"
RANK = "not an int from 0 to 4294967295"
BOUND = "not a str or a finite number"


@pytest.mark.parametrize(
    "bad,reason",
    [
        (rule("Data_Bar", color="000000"), "rule_type is 'Data_Bar', not one of cell_value, color_scale, data_bar "
                                           "or top10; did you mean 'data_bar'?"),
        (rule("databar", color="000000"), "rule_type is 'databar', not one of cell_value, color_scale, data_bar "
                                          "or top10; did you mean 'data_bar'?"),
        (rule(5), "rule_type is 5, not a str"),
        (rule("top10", rank=1, priority=-1), f"priority is -1, {PRIORITY}"),
        # the file format's priority is a signed 32-bit integer
        (rule("top10", rank=1, priority=2**31), f"priority is 2147483648, {PRIORITY}"),
        (rule("top10", rank=1, priority="1"), f"priority is '1', {PRIORITY}"),
        ({**rule("top10", rank=1), "start_row": "2"}, "start_row is '2', not a non-negative int"),
        ({**rule("top10", rank=1), "end_col": -1}, "end_col is -1, not a non-negative int"),
        (rule("top10", rank=-1), f"rank is -1, {RANK}"),
        (rule("top10", rank=2**32), f"rank is 4294967296, {RANK}"),
        (rule("top10", rank=1, bottom=1), "bottom is 1, not a bool"),
        (rule("data_bar", color=0x638EC6), f"color is {0x638EC6}, not a str"),
        (rule("data_bar", color="638EC6", show_value="no"), "show_value is 'no', not a bool"),
        (rule("cell_value", operator=1, value="5"), "operator is 1, not a str"),
        (rule("cell_value", operator="equal", value=True), f"value is True, {BOUND}"),  # a bool is no number
        (rule("cell_value", operator="equal", value=float("nan")), f"value is nan, {BOUND}"),
        (rule("cell_value", operator="between", value=1, value2=float("inf")), f"value2 is inf, {BOUND}"),
        (rule("cell_value", operator="equal", value=["5"]), f"value is a list of 1 item, {BOUND}"),
        (rule("color_scale", min_color=None, max_color="FFFFFF"), "min_color is None, not a str"),
        (rule("cell_value", operator="equal", value="5", style="bold"), "style is 'bold', not a dict"),
        (rule("cell_value", operator="equal", value="5", style={"font": {"bold": 1}}),
         "style['font']['bold'] is 1, not a bool"),
        (rule("color_scale", min_color="000000", max_color="FFFFFF", style={"fill": "solid"}),
         "style['fill'] is 'solid', not a dict"),
    ],
)
def test_malformed_rule_is_dropped_and_the_rest_is_written(table, bad, reason):
    good = rule("top10", rank=2, start_row=3, end_row=5)
    with warns_exactly(f"conditional_formats[0] left out: {reason}"):
        book = write(table, [bad, good])
    assert formattings(book) == [element('<cfRule type="top10" dxfId="0" priority="1" rank="2"/>', "B3:B5")]
    assert dxfs(book) == DEFAULT_DXF


@pytest.mark.parametrize(
    "given,key",
    [
        *[({k: v for k, v in rule("top10", rank=1).items() if k != key}, key)
          for key in ("start_row", "start_col", "end_row", "end_col", "rule_type")],
        ({**RANGE, "rule_type": "top10"}, "rank"),
        ({**RANGE, "rule_type": "data_bar"}, "color"),
        ({**RANGE, "rule_type": "cell_value", "value": "1"}, "operator"),
        ({**RANGE, "rule_type": "cell_value", "operator": "equal"}, "value"),
        ({**RANGE, "rule_type": "cell_value", "operator": "between", "value": "1"}, "value2"),
        ({**RANGE, "rule_type": "cell_value", "operator": "not_between", "value": 1}, "value2"),
        ({**RANGE, "rule_type": "color_scale", "max_color": "FFFFFF"}, "min_color"),
        ({**RANGE, "rule_type": "color_scale", "min_color": "FFFFFF"}, "max_color"),
        (rule("top10", rank=1, style={"border": {"left": {"color": "000000"}}}), "style"),
    ],
)
def test_missing_key_raises_before_anything_is_written(table, tmp_path, given, key):
    target = tmp_path / "out.xlsx"
    with pytest.raises(KeyError) as info:
        corvane.write_sheet_arrow(table, str(target), conditional_formats=[rule("top10", rank=1), given])
    assert info.value.args == (key,)
    assert not target.exists()


@pytest.mark.parametrize(
    "given,message",
    [
        (rule("data_bar", color="blue"), "conditional_formats color 'blue' is not a colour"),
        (rule("color_scale", min_color="#12", max_color="FFFFFF"), "conditional_formats min_color '#12' is not a colour"),
        (rule("color_scale", min_color="000000", max_color="FFFFFF", mid_color="mid"),
         "conditional_formats mid_color 'mid' is not a colour"),
        (rule("top10", rank=1, style={"font": {"color": "red"}}), "conditional_formats style font color 'red' is not a colour"),
        (rule("top10", rank=1, start_row=0), "Sheet 'Sheet1': conditional_formats item 1: row 0 is before the first row 1"),
        (rule("top10", rank=1, end_col=16384),
         "Sheet 'Sheet1': conditional_formats item 1: column 16384 is past the last column XFD (16383)"),
        (rule("top10", rank=1, end_row=1048577),
         "Sheet 'Sheet1': conditional_formats item 1: row 1048577 is past the last row 1048576"),
        (rule("cell_value", operator="equal", value="1+" * 4096 + "1"),
         "Sheet 'Sheet1': conditional_formats item 1: value (a formula) of 8193 characters is longer than 8192"),
        (rule("top10", rank=1, style={"number_format": "0" * 256}),
         "Sheet 'Sheet1': conditional_formats item 1: format code of 256 characters is longer than 255"),
    ],
)
def test_refused_values_fail_the_call(table, tmp_path, given, message):
    target = tmp_path / "out.xlsx"
    with pytest.raises(OSError) as info:
        corvane.write_sheet_arrow(table, str(target), conditional_formats=[given])
    assert str(info.value).startswith("Validation error: " + message)
    assert not target.exists()


def test_invalid_custom_code_in_a_rule_style_fails_the_write(table):
    with pytest.raises(OSError) as info:
        corvane.write_sheet_arrow_to_bytes(table, conditional_formats=[rule("top10", rank=1, style={"number_format": "pts"})])
    assert str(info.value).startswith("Validation error: Invalid format code: 'pts'.")


@needs_libreoffice
@pytest.mark.filterwarnings("ignore:.*extension is not supported:UserWarning")  # openpyxl, on LibreOffice's own extensions
def test_libreoffice_keeps_the_rules_and_the_highlight_number_format(table, tmp_path):
    source = str(tmp_path / "rules.xlsx")
    corvane.write_sheet_arrow(table, source, conditional_formats=[
        rule("cell_value", operator="greater_than", value="50",
             style={"number_format": "currency", "fill": {"pattern": "solid", "fg_color": "C6EFCE"}}),
        rule("cell_value", operator="less_than", value="20", style={"number_format": "0.000"}),
        rule("color_scale", min_color="F8696B", max_color="63BE7B", mid_color="FFEB84"),
        rule("data_bar", color="638EC6"),
        rule("top10", rank=1, bottom=True),
    ])
    book = open_workbook(convert(source, "xlsx", str(tmp_path)))
    ws = book.openpyxl_book.active
    found = {r.type: r for cf in ws.conditional_formatting for r in cf.rules}
    assert set(found) >= {"cellIs", "colorScale", "dataBar", "top10"}
    highlights = sorted((r.operator, r.formula, r.dxf.numFmt.formatCode if r.dxf.numFmt else None)
                        for cf in ws.conditional_formatting for r in cf.rules if r.type == "cellIs")
    # LibreOffice reads a highlight's format from its code and writes it back.
    assert highlights == [("greaterThan", ["50"], "\\$#,##0.00"), ("lessThan", ["20"], "0.000")]
    assert [c.rgb for c in found["colorScale"].colorScale.color] == ["FFF8696B", "FFFFEB84", "FF63BE7B"]
    assert (found["top10"].rank, found["top10"].bottom) == (1, True)
