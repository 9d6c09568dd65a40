"""Strict oracle for written workbooks.

`open_workbook` takes the archive (bytes or a path) and checks, before any test
looks at values, that every XML part parses with a strict parser, that
[Content_Types].xml covers every part, that a small workbook passes the
ECMA-376 schema check of openxml-audit, and that openpyxl and python-calamine
both load the workbook.
"""
from __future__ import annotations

import datetime as dt
import io
import math
import os
import posixpath
import tempfile
import zipfile
from pathlib import Path
from dataclasses import dataclass, field

import openpyxl
import python_calamine
from lxml import etree
from openxml_audit import OpenXmlValidator, ValidationErrorType, ValidationSeverity

CT_NS = "{http://schemas.openxmlformats.org/package/2006/content-types}"

# The parts every workbook has, in the order the package writer adds them.
PACKAGE_PARTS = [
    "[Content_Types].xml",
    "_rels/.rels",
    "docProps/core.xml",
    "docProps/app.xml",
    "xl/workbook.xml",
    "xl/_rels/workbook.xml.rels",
    "xl/styles.xml",
]

_STRICT = etree.XMLParser(resolve_entities=False, recover=False, huge_tree=True, no_network=True)


@dataclass
class Workbook:
    raw: bytes
    parts: dict[str, bytes]
    trees: dict[str, etree._Element]
    openpyxl_book: openpyxl.Workbook
    calamine_book: python_calamine.CalamineWorkbook
    names: list[str] = field(default_factory=list)

    def text(self, path: str) -> str:
        return self.parts[path].decode("utf-8")

    def sheet_xml(self, n: int = 1) -> str:
        return self.text(f"xl/worksheets/sheet{n}.xml")

    def calamine_rows(self, sheet: int | str = 0) -> list[list]:
        if isinstance(sheet, int):
            s = self.calamine_book.get_sheet_by_index(sheet)
        else:
            s = self.calamine_book.get_sheet_by_name(sheet)
        return s.to_python(skip_empty_area=False)

    def openpyxl_rows(self, sheet: int | str = 0) -> list[tuple]:
        ws = self.openpyxl_book.worksheets[sheet] if isinstance(sheet, int) else self.openpyxl_book[sheet]
        return [tuple(c for c in row) for row in ws.iter_rows(values_only=True)]


def archive_entries(raw: bytes) -> list[tuple[str, bytes]]:
    """The entries of an archive in their order, with their uncompressed content."""
    zf = zipfile.ZipFile(io.BytesIO(raw))
    return [(n, zf.read(n)) for n in zf.namelist()]


def same_archive(a, b) -> bool:
    """Byte-identical archives; when they differ, the entries are compared as
    well so that a failure says whether only the compressed bytes moved."""
    if a == b:
        return True
    if isinstance(a, bytes) and isinstance(b, bytes) and archive_entries(a) == archive_entries(b):
        print("same entries and contents, different compressed bytes")
    return False


def _content_type_covers(ct_root, path: str) -> bool:
    # Package readers compare part names and extensions without regard to case.
    defaults = {d.get("Extension").lower() for d in ct_root.iter(CT_NS + "Default")}
    overrides = {o.get("PartName").lower() for o in ct_root.iter(CT_NS + "Override")}
    if "/" + path.lower() in overrides:
        return True
    # Extension as the packaging conventions see it: whatever follows the last
    # dot of the last segment, so "_rels/.rels" has the extension "rels".
    base = posixpath.basename(path)
    return "." in base and base.rsplit(".", 1)[1].lower() in defaults


def _assert_content_types_unique(ct_root) -> None:
    """One Default per extension and one Override per part, compared as package
    readers compare them, without regard to case; no empty extension."""
    extensions = [d.get("Extension") for d in ct_root.iter(CT_NS + "Default")]
    assert all(extensions), f"empty Default extension in {extensions}"
    lowered = [e.lower() for e in extensions]
    assert len(lowered) == len(set(lowered)), f"Default extensions collide: {extensions}"
    names = [o.get("PartName").lower() for o in ct_root.iter(CT_NS + "Override")]
    assert len(names) == len(set(names)), "duplicate Override part names"


# The schema check reads every element in Python: fine for the workbooks tests
# write, far too slow for sheets of many megabytes.
SCHEMA_CHECK_MAX_BYTES = 256 << 10

# Findings that every workbook has by design: there is no theme part, and
# cells hold inline strings rather than a shared-strings table.
_EXPECTED_FINDINGS = ("relationships/theme' is missing", "inline-string cell")


def schema_findings(raw: bytes) -> list[str]:
    """Findings of the ECMA-376 schema check that a workbook must not have:
    every schema finding, and any other error but the expected ones."""
    fd, path = tempfile.mkstemp(suffix=".xlsx")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(raw)
        result = OpenXmlValidator(max_errors=0).validate(path)
    finally:
        os.unlink(path)
    found = []
    for e in result.errors:
        if any(x in e.description for x in _EXPECTED_FINDINGS):
            continue
        if e.error_type == ValidationErrorType.SCHEMA or e.severity == ValidationSeverity.ERROR:
            found.append(f"{e.error_type.value} {e.part_uri} {e.node}: {e.description}")
    return found


def open_workbook(source: bytes | str, schema_check: bool | None = None) -> Workbook:
    raw = source if isinstance(source, bytes) else Path(source).read_bytes()
    assert raw[:4] == b"PK\x03\x04", "not a ZIP local header"
    zf = zipfile.ZipFile(io.BytesIO(raw))
    assert zf.testzip() is None, "CRC mismatch in archive"
    names = zf.namelist()
    assert len(names) == len(set(names)), "duplicate entry names"
    parts = {n: zf.read(n) for n in names}
    trees = {}
    for name, content in parts.items():
        if name.endswith(".xml") or name.endswith(".rels"):
            trees[name] = etree.fromstring(content, _STRICT)
    ct = trees["[Content_Types].xml"]
    _assert_content_types_unique(ct)
    for name in names:
        if name == "[Content_Types].xml":
            continue
        assert _content_type_covers(ct, name), f"{name} has no content type"
    for o in ct.iter(CT_NS + "Override"):
        assert o.get("PartName")[1:] in parts, f"override for missing part {o.get('PartName')}"
    if schema_check is None:
        schema_check = sum(len(c) for c in parts.values()) <= SCHEMA_CHECK_MAX_BYTES
    if schema_check:
        findings = schema_findings(raw)
        assert not findings, "schema check:\n" + "\n".join(findings)
    book = openpyxl.load_workbook(io.BytesIO(raw))
    cal = python_calamine.CalamineWorkbook.from_filelike(io.BytesIO(raw))
    return Workbook(raw=raw, parts=parts, trees=trees, openpyxl_book=book, calamine_book=cal, names=names)


def iso_text(value) -> str:
    """A date or date and time before 1900 as the writer puts it in a text
    cell: ISO 8601, the fraction of the second without trailing zeros."""
    if not isinstance(value, dt.datetime):
        return value.isoformat()
    text = value.strftime("%Y-%m-%dT%H:%M:%S") if value.year >= 1000 else value.isoformat(timespec="seconds")
    if value.microsecond:
        text += f".{value.microsecond:06d}".rstrip("0")
    return text


def expected_cell(value, arrow_type) -> object:
    """What a spreadsheet reader should give back for one Arrow value."""
    import pyarrow as pa

    if value is None:
        return None
    if pa.types.is_floating(arrow_type) and not math.isfinite(value):
        return None if math.isnan(value) else ("inf" if value > 0 else "-inf")
    if pa.types.is_timestamp(arrow_type) and value.tzinfo is not None:
        value = value.astimezone(dt.timezone.utc).replace(tzinfo=None)
    if pa.types.is_timestamp(arrow_type) or pa.types.is_date(arrow_type):
        day = value.date() if isinstance(value, dt.datetime) else value
        if day < dt.date(1900, 1, 1):
            return iso_text(value)
    return value


def assert_matches_arrow(rows: list[list], table, header: bool = True, first_row: int = 0) -> None:
    """Compares reader rows (calamine's to_python) with a pyarrow table, cell by cell.

    Integers and floats must be exact, dates and timestamps equal to the
    millisecond the readers round to.
    """
    import pyarrow as pa

    if header:
        assert [str(c) for c in rows[first_row][: table.num_columns]] == table.column_names
        first_row += 1
    columns = [table.column(i).to_pylist() for i in range(table.num_columns)]
    types = [f.type for f in table.schema]
    for r in range(table.num_rows):
        row = rows[first_row + r] if first_row + r < len(rows) else []
        for c in range(table.num_columns):
            got = row[c] if c < len(row) else ""
            want = expected_cell(columns[c][r], types[c])
            _assert_cell(got, want, types[c], r, c)


def _assert_cell(got, want, arrow_type, r, c):
    import pyarrow as pa

    where = f"row {r} col {c}"
    if want is None or (pa.types.is_string(arrow_type) or pa.types.is_large_string(arrow_type)) and want == "":
        assert got in ("", None), f"{where}: expected empty, got {got!r}"
        return
    if pa.types.is_boolean(arrow_type):
        assert got is want or got == want, f"{where}: {got!r} != {want!r}"
    elif pa.types.is_integer(arrow_type):
        assert isinstance(got, (int, float)) and got == want, f"{where}: {got!r} != {want!r}"
        if isinstance(got, float):
            assert int(got) == want
    elif pa.types.is_floating(arrow_type):
        assert float(got) == float(want), f"{where}: {got!r} != {want!r}"
    elif isinstance(want, str):
        assert got == want, f"{where}: {got!r} != {want!r}"
    elif pa.types.is_date32(arrow_type) or pa.types.is_date64(arrow_type) or pa.types.is_timestamp(arrow_type):
        if isinstance(got, dt.datetime) and not isinstance(want, dt.datetime):
            got = got.date()
        if isinstance(want, dt.datetime) and isinstance(got, dt.date) and not isinstance(got, dt.datetime):
            got = dt.datetime.combine(got, dt.time())
        if isinstance(want, dt.datetime):
            assert abs(got - want) <= dt.timedelta(milliseconds=1), f"{where}: {got!r} != {want!r}"
        else:
            assert got == want, f"{where}: {got!r} != {want!r}"
    else:
        assert got == want, f"{where}: {got!r} != {want!r}"
