"""Two sheets whose rows are not where the defaults put them: title rows over
a header moved down by data_start_row, a merged title, row heights and hidden
rows outside the data, the sheet's filter on one, two tables on the other
(one on the header row, one on a header row inserted inside the data), and on
each a chart whose series take their names from the row above their data.
Every reader must find each value, the filter, the tables and the names where
they were put. One sheet per workbook, as only the one-sheet call takes
header_content."""
import pyarrow as pa

import corvane

SALES = pa.table({
    "month": ["Jan", "Feb", "Mar", "Apr", "May", "Jun"],
    "north": [12.0, 15.5, 9.0, 20.0, 17.5, 11.0],
    "south": [8.0, 11.0, 14.5, 10.0, 12.5, 16.0],
})
DATA = [list(row.values()) for row in SALES.to_pylist()]
HEADER = SALES.column_names


def chart(kind, data_range, top, title):
    return dict(chart_type=kind, data_range=data_range, category_col=0, from_col=4, from_row=top,
                to_col=11, to_row=top + 14, title=title)


SHEETS = {
    "Filtered": dict(
        data_start_row=4, auto_filter=True,
        header_content=[(1, 0, "Sales report & co"), (2, 0, "first half")],
        merge_cells=[(1, 0, 1, 2)], row_heights={1: 30.0, 3: 6.0, 12: 20.0}, hidden_rows=[11],
        # Header on row 4, data on rows 5 to 10, zero-based 4 to 9.
        charts=[chart("column", (4, 0, 9, 2), 0, "By month")],
    ),
    "Tabled": dict(
        data_start_row=2, header_content=[(1, 0, "Tables")],
        # Top: the header row and the first three months; Low: its own header
        # row inserted above April, then the last three.
        tables=[{"name": "Top", "start_row": 2, "start_col": 0, "end_row": 5},
                {"name": "Low", "start_row": 6, "start_col": 0, "style": "TableStyleLight9"}],
        charts=[chart("line", (6, 0, 8, 2), 0, "Second quarter")],
    ),
}

# What a reader finds, row by row from A1, trailing empty cells left out.
EXPECTED = {
    "Filtered": [["Sales report & co"], ["first half"], [], HEADER, *DATA],
    "Tabled": [["Tables"], HEADER, *DATA[:3], HEADER, *DATA[3:]],
}
FILTERS = {"Filtered": "A4:C10", "Tabled": None}
TABLES = {"Filtered": {}, "Tabled": {"Top": "A2:C5", "Low": "A6:C9"}}
# Every chart's series: the cell that names it and the name shown.
SERIES_NAMES = {
    "Filtered": [("$B$4", "north"), ("$C$4", "south")],
    "Tabled": [("$B$6", "north"), ("$C$6", "south")],
}


def write(name, path=None):
    """The workbook of sheet `name`: its bytes, or written to `path`."""
    if path is None:
        return corvane.write_sheet_arrow_to_bytes(SALES, sheet_name=name, **SHEETS[name])
    corvane.write_sheet_arrow(SALES, path, sheet_name=name, **SHEETS[name])
    return None


def trimmed(rows):
    """Rows without trailing empty cells or trailing empty rows, as every reader pads differently."""
    out = [["" if c is None else c for c in r] for r in rows]
    for r in out:
        while r and r[-1] == "":
            r.pop()
    while out and not out[-1]:
        out.pop()
    return out


def series_names(chart_xml: str) -> list[tuple[str, str]]:
    """(cell, cached text) of every series name that refers to a cell, in series order."""
    import re

    return re.findall(r"<c:tx>\s*<c:strRef>\s*<c:f>'?[^'!<]*'?!([^<]*)</c:f>\s*<c:strCache>.*?<c:v>([^<]*)</c:v>",
                      chart_xml, re.S)
