"""A workbook served as bytes from a minimal HTTP handler: nothing touches
the disk.

Usage: python examples/http_bytes.py [port]   then open http://127.0.0.1:PORT/report.xlsx
"""
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pyarrow as pa

import corvane

XLSX = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"


def report_bytes() -> bytes:
    table = pa.table({"item": ["Tea", "Coffee"], "price": [3.5, 4.25]})
    return corvane.write_sheet_arrow_to_bytes(table, sheet_name="Prices", styled_headers=True,
                                              column_formats={"price": "currency"})


class ReportHandler(BaseHTTPRequestHandler):
    def do_GET(self) -> None:
        if self.path != "/report.xlsx":
            self.send_error(404)
            return
        body = report_bytes()   # the lock is released while it is written
        self.send_response(200)
        self.send_header("Content-Type", XLSX)
        self.send_header("Content-Disposition", 'attachment; filename="report.xlsx"')
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format: str, *args: object) -> None:
        pass


def serve(port: int) -> ThreadingHTTPServer:
    return ThreadingHTTPServer(("127.0.0.1", port), ReportHandler)


if __name__ == "__main__":
    server = serve(int(sys.argv[1]) if len(sys.argv) > 1 else 8000)
    print(f"serving on http://127.0.0.1:{server.server_address[1]}/report.xlsx")
    server.serve_forever()
