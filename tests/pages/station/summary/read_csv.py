# Reads a CSV file as a spreadsheet import would (Python's csv module, Latin-1 text) and writes its
# fields one row per line, separated by a unit separator, as UTF-8.
import csv
import sys

with open(sys.argv[1], newline='', encoding='latin-1') as source, open(sys.argv[2], 'w', encoding='utf-8') as out:
    for row in csv.reader(source):
        out.write('\x1f'.join(field.strip() for field in row) + '\n')
