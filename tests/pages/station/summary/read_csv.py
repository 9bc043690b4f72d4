# Reads a CSV file as a spreadsheet import would (Python's csv module, UTF-8 behind a byte-order
# mark, blanks after a separator skipped) and writes its fields one row per line, separated by a
# unit separator, as UTF-8, with every line break inside a field written as \n or \r escapes.
# A third argument names another separator (";" as a spreadsheet of a semicolon locale splits).
import csv
import sys

delimiter = sys.argv[3] if len(sys.argv) > 3 else ','
with open(sys.argv[1], newline='', encoding='utf-8-sig') as source, \
        open(sys.argv[2], 'w', encoding='utf-8', newline='') as out:
    for row in csv.reader(source, delimiter=delimiter, skipinitialspace=True):
        fields = (field.replace('\\', '\\\\').replace('\r', '\\r').replace('\n', '\\n') for field in row)
        out.write('\x1f'.join(fields) + '\n')
