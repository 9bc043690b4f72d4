"""The error log read whole, each line held to what an error line may say: the line form, a kind of
failure this platform has, a result code that is a failure's (never 0x00000000, which reads as
success) or none, no system error number the failure did not give (the number in a module text
stands in its message as "error N"), a module file that is there, and a message that says what went
wrong."""
import os
import re

LINE = re.compile(r"\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \| Module: (?P<module>.+?) \| Source Addr: (?P<address>-?\d+|none) \| "
                  r"Class: (Runtime|Debug) \| Type: (?P<type>\w+) \| Priority: (Low|Medium|High) \| "
                  r"HRESULT (?P<code>0x[0-9a-f]{8}|none) \| Msg: (?P<message>.*)")
# "ERROR in FILE", "ERROR: 0xNNNNNNNN in FILE" (a system error number of that failure), or the
# program itself for what it tells at its start.
MODULE = re.compile(r"ERROR(: 0x(?P<number>[0-9A-F]{8}))? in (?P<file>/.+)|Velmora")
# A report whose module could not be named (memory refused while it was made) has no module file
# and so no source address.
UNNAMED = re.compile(r"ERROR(: 0x(?P<number>[0-9A-F]{8}))?(?P<file>)")
KINDS = ("IO", "File", "Memory", "COM")


def untrue(line):
    """Why an error log line says what is not so, or None when every field holds."""
    fields = LINE.fullmatch(line)
    if not fields:
        return "not in the error line's form"
    if fields["type"] not in KINDS:
        return "a kind of failure this platform has not: %s" % fields["type"]
    code = fields["code"]
    if code != "none" and not int(code, 16) & 0x80000000:
        return "a result code of success for a failure: %s" % code
    if fields["address"] != "none" and int(fields["address"]) == 0:
        return "a source address of 0"
    module = MODULE.fullmatch(fields["module"]) or (fields["address"] == "none" and UNNAMED.fullmatch(fields["module"]))
    if not module:
        return "a module text of another form"
    if module["file"] and not os.path.exists(module["file"]):
        return "a module file that is not there"
    if module["number"] and "error %d" % int(module["number"], 16) not in fields["message"]:
        return "a system error number the failure did not give (its message does not name it)"
    message = fields["message"].strip()
    if not message or message.startswith("Unknown Error"):
        return "a message that does not say what went wrong"
    return None


def untrue_lines(root):
    """Every line of the device root's error log that says what is not so, each with why."""
    path = os.path.join(root, "Windows", "ErrorLog.txt")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", newline="") as log:
        lines = log.read().split("\r\n")
    if lines and lines[-1] == "":
        lines.pop()
    return ["%s: %s" % (why, line) for line, why in ((line, untrue(line)) for line in lines) if why]


def assert_true(test, program):
    """The program's whole error log, so far, holds no line whose code or text is untrue."""
    test.assertEqual(untrue_lines(program.root), [])
