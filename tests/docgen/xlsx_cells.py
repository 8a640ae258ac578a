"""Prints each cell of the first sheet of an .xlsx as openpyxl reads it: its reference, its type
("n" number, "s" text, "f" formula) and its value, one JSON line a cell."""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        print(json.dumps({"ref": cell.coordinate, "type": cell.data_type, "value": cell.value}, ensure_ascii=False))
for letter, dimension in sorted(sheet.column_dimensions.items()):
    if dimension.width:
        print(json.dumps({"column": letter, "width": dimension.width}))
