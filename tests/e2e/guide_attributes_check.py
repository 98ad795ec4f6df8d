#!/usr/bin/env python3
"""guide_attributes_check.py PROJECT [GUIDE]: the user guide's table of the
elements and attributes each primitive and operation reads, checked
against the readers' source (designer/primitives, designer/operations).

For every operation name the builder knows (the names tested in
CFDTDOperationCreate::createPrimitive and CFDTDOperationList's
createOperation) the names its reader asks for are gathered from the
source of its class and of its base classes up to CFDTDOperation:

  - every identifier-like string literal in the functions of the class's
    .cpp file that take a "const QDomElement&" (readXml, resolveLinks, ...)
    and in the functions of the helpers they call (CFDTDSourceFaces);
  - every entry of the class's parameter table (parameters()), with the
    attributes its member's type implies: an ExpressionValue element has
    "value", "svalue" and "unit", an ExpressionPoint element "x", "sx",
    "ux", "y", "sy", "uy", "z", "sz", "uz", a point list its "Position"
    elements;
  - the same attributes for every ExpressionValue or ExpressionPoint the
    functions read with readXml.

CFDTDOperation's own names (name, id, relativeCS, Sources, ...) are the
guide's row "every operation".  The guide's table lies between the lines
"<!-- operation-table: begin -->" and "<!-- operation-table: end -->": a
row names one or more operations in its first cell and lists in its
second cell, in backticks, what they read (`<Radius value svalue unit/>`,
`axis`); every identifier in those backticks counts.  The names of each
operation's row must be exactly the names of its reader, every operation
must have a row and every row must name an operation.

The guide's table of output elements (between "<!-- output-table: begin
-->" and "<!-- output-table: end -->") is checked the same way against the
readers of designer/settings/outputs: for every element CFDTDOutput::create
makes, the identifier-like literals of the functions taking a const
QDomElement& of its class and its bases.  PortOutput, read with the
waveguide ports, has the guide's waveguide-port tables instead (between
"<!-- port-table: begin -->" and "<!-- port-table: end -->"): the names in
backticks in the first column of the first table must be what both
PortExcitation and PortOutput read (CFDTDPort), and with those of the
second table what PortExcitation reads besides (CFDTDExcitationPort and
CFDTDECommon, its ExpressionValue elements with "value", "svalue" and
"unit"), the second naming nothing that PortExcitation does not read.
Exit status 0 when the tables agree, else one line per difference.
"""
import os
import re
import sys

VALUE = ["value", "svalue", "unit"]
POINT = ["x", "sx", "ux", "y", "sy", "uy", "z", "sz", "uz"]
COMMON = "every operation"
FOLDERS = ("designer/primitives", "designer/operations")
OUTPUT_FOLDERS = ("designer/settings/outputs",)
# Output elements the guide's output table leaves to the port tables.
OUTPUTS_ELSEWHERE = {"PortOutput"}
PORT_FOLDERS = ("designer/ports", "designer/settings/sources")


def fail_exit(text):
    print("guide_attributes_check: FAIL " + text)
    sys.exit(1)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def body_at(text, start):
    """The text between the brace at or after start and its partner."""
    i = text.index("{", start)
    depth = 0
    for j in range(i, len(text)):
        if text[j] == "{":
            depth += 1
        elif text[j] == "}":
            depth -= 1
            if depth == 0:
                return text[i:j + 1]
    fail_exit("unbalanced braces")


class Source:
    def __init__(self, root, folders=FOLDERS):
        self.files = {}
        self.parent = {}
        self.headers = {}
        for folder in folders:
            for name in sorted(os.listdir(os.path.join(root, folder))):
                if not name.endswith((".cpp", ".h")):
                    continue
                text = strip_comments(open(os.path.join(root, folder, name)).read())
                self.files[name] = text
                if name.endswith(".h"):
                    for m in re.finditer(r"\bclass\s+(\w+)\s*:\s*public\s+(?:virtual\s+)?(\w+)", text):
                        self.parent[m.group(1)] = m.group(2)
                        self.headers[m.group(1)] = text

    def cpp(self, cls):
        return self.files.get(cls + ".cpp", "")

    def element_functions(self, cls):
        """Bodies of the functions of cls's .cpp that take a const
        QDomElement& (members of cls and free helpers of that file)."""
        text = self.cpp(cls)
        out = []
        for m in re.finditer(r"^[\w:<>&\*\s,]*?\b(\w+::)?(\w+)\s*\(([^)]*)\)\s*(const\s*)?\{", text, re.M):
            owner = (m.group(1) or "")[:-2]
            if "const QDomElement&" not in m.group(3):
                continue
            if owner and owner != cls:
                continue
            out.append(body_at(text, m.end() - 1))
        return out

    def member_type(self, cls, name):
        """ExpressionValue, ExpressionPoint, a point list or a plain type of
        member (or struct field) name in the headers of cls and its bases."""
        c = cls
        while c:
            text = self.headers.get(c, "")
            for m in re.finditer(r"([\w:<>]+)\s+" + re.escape(name) + r"\s*(\[[^\]]*\])?\s*(=[^;]*|\{[^;]*\})?;", text):
                if m.group(1) != "return":
                    return m.group(1)
            c = self.parent.get(c)
        return None

    def chain(self, cls):
        out = []
        while cls and cls != "CFDTDOperation" and cls in self.parent:
            out.append(cls)
            cls = self.parent[cls]
        return out

    def names_of(self, cls):
        names = set()
        for c in self.chain(cls):
            # CFDTDOperationCreate's generic reader reads the table
            # entries, gathered below.
            bodies = [] if c == "CFDTDOperationCreate" else self.element_functions(c)
            for body in bodies:
                names |= literals(body)
                for m in re.finditer(r"([\w\.\[\]]+?)\s*\.\s*(readXml|read|pair)\s*\(", body):
                    var = re.sub(r"\[.*?\]", "", m.group(1)).split(".")[-1]
                    kind = self.member_type(c, var) or local_type(body, var)
                    if kind == "ExpressionValue" and m.group(2) == "readXml":
                        names |= set(VALUE)
                    elif kind == "ExpressionPoint" and m.group(2) == "readXml":
                        names |= set(POINT)
                    elif kind == "CFDTDSourceFaces":
                        for helper in self.element_functions("CFDTDSourceFaces"):
                            names |= literals(helper)
            names |= self.table_names(c)
        return names

    def table_names(self, cls):
        text = self.cpp(cls)
        m = re.search(r"\b" + cls + r"::parameters\s*\(\)\s*const", text)
        if not m:
            return set()
        names = set()
        for e in re.finditer(r'\{\s*"(\w+)"\s*,\s*&\w+::(\w+)\s*\}', body_at(text, m.end())):
            names.add(e.group(1))
            kind = self.member_type(cls, e.group(2))
            if kind == "ExpressionValue":
                names |= set(VALUE)
            elif kind == "ExpressionPoint":
                names |= set(POINT)
            elif kind and "ExpressionPoint" in kind:
                names |= set(["Position"] + POINT)
            elif kind is None:
                fail_exit("%s: no type found for the table member %s" % (cls, e.group(2)))
        return names


def literals(body):
    return {s for s in re.findall(r'"([^"\\]*)"', body) if re.fullmatch(r"[A-Za-z_]\w*", s)}


def local_type(body, var):
    m = re.search(r"\b(ExpressionValue|ExpressionPoint)\s+" + re.escape(var) + r"\b", body)
    return m.group(1) if m else None


def operation_classes(src, files=("CFDTDOperationCreate.cpp", "CFDTDOperationList.cpp"), least=30):
    out = {}
    for name in files:
        for m in re.finditer(r'==\s*QLatin1String\("(\w+)"\)\)\s*return\s+std::make_unique<(\w+)>', src.files[name]):
            out[m.group(1)] = m.group(2)
    if len(out) < least:
        fail_exit("only %d element names found in the readers' source" % len(out))
    return out


def common_names(src):
    names = set()
    for body in src.element_functions("CFDTDOperation"):
        names |= literals(body)
    return names


def guide_rows(path, table="operation"):
    text = open(path).read()
    m = re.search(r"<!-- %s-table: begin -->(.*?)<!-- %s-table: end -->" % (table, table), text, re.S)
    if not m:
        fail_exit("%s has no %s table between its markers" % (path, table))
    rows = {}
    for line in m.group(1).splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not (cells[0].startswith("`") or cells[0] == COMMON):
            continue
        names = set()
        for token in re.findall(r"`([^`]*)`", cells[1]):
            names |= set(re.findall(r"[A-Za-z_]\w*", token))
        ops = [COMMON] if cells[0] == COMMON else re.findall(r"`([^`]*)`", cells[0])
        for op in ops:
            if op in rows:
                fail_exit("%s has two rows for %s" % (path, op))
            rows[op] = names
    return rows


def first_column_tables(path, table):
    """The identifiers in backticks of the first cell of every row, one set
    per markdown table between the table's markers."""
    text = open(path).read()
    m = re.search(r"<!-- %s-table: begin -->(.*?)<!-- %s-table: end -->" % (table, table), text, re.S)
    if not m:
        fail_exit("%s has no %s table between its markers" % (path, table))
    tables, current = [], None
    for line in m.group(1).splitlines():
        if not line.strip().startswith("|"):
            current = None
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if current is None:
            current = set()
            tables.append(current)
            continue  # the header row
        for token in re.findall(r"`([^`]*)`", cells[0]):
            current |= set(re.findall(r"[A-Za-z_]\w*", token))
    return tables


def reader_names(src, classes):
    names = set()
    for cls in classes:
        for body in src.element_functions(cls):
            names |= literals(body)
            for m in re.finditer(r"([\w\.\[\]]+?)\s*\.\s*readXml\s*\(", body):
                if src.member_type(cls, m.group(1).split(".")[-1]) == "ExpressionValue":
                    names |= set(VALUE)
    return names


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__)
        return 2
    root = argv[1]
    guide = argv[2] if len(argv) == 3 else os.path.join(root, "docs", "user-guide.md")
    src = Source(root)
    classes = operation_classes(src)
    rows = guide_rows(guide)
    faults = 0

    def compare(what, code, doc):
        nonlocal faults
        if code != doc:
            faults += 1
            print("guide_attributes_check: FAIL %s: the reader asks for %s%s" % (
                what, sorted(code - doc) and "%s, which the guide does not list" % sorted(code - doc) or "nothing more",
                sorted(doc - code) and "; the guide lists %s, which the reader does not ask for" % sorted(doc - code) or ""))

    if COMMON not in rows:
        faults += 1
        print("guide_attributes_check: FAIL the guide's table has no row for %s" % COMMON)
    else:
        compare(COMMON, common_names(src), rows[COMMON])
    for op, cls in sorted(classes.items()):
        if op not in rows:
            faults += 1
            print("guide_attributes_check: FAIL the guide's table has no row for %s (%s)" % (op, cls))
            continue
        compare("%s (%s)" % (op, cls), src.names_of(cls), rows[op])
    for op in sorted(set(rows) - set(classes) - {COMMON}):
        faults += 1
        print("guide_attributes_check: FAIL the guide's table names %s, which the builder does not read" % op)
    # The output elements.
    out_src = Source(root, OUTPUT_FOLDERS)
    outputs = {k: v for k, v in operation_classes(out_src, ("CFDTDOutput.cpp",), 8).items() if k not in OUTPUTS_ELSEWHERE}
    out_rows = guide_rows(guide, "output")
    for tag, cls in sorted(outputs.items()):
        if tag not in out_rows:
            faults += 1
            print("guide_attributes_check: FAIL the guide's output table has no row for %s (%s)" % (tag, cls))
            continue
        names = set()
        for c in out_src.chain(cls):
            for body in out_src.element_functions(c):
                names |= literals(body)
        compare("%s (%s)" % (tag, cls), names, out_rows[tag])
    for tag in sorted(set(out_rows) - set(outputs)):
        faults += 1
        print("guide_attributes_check: FAIL the guide's output table names %s, which the builder does not read" % tag)
    # The waveguide ports.
    port_src = Source(root, PORT_FOLDERS)
    tables = first_column_tables(guide, "port")
    if len(tables) != 2:
        faults += 1
        print("guide_attributes_check: FAIL the guide's port tables are %d tables, not 2" % len(tables))
    else:
        both = reader_names(port_src, ["CFDTDPort", "CFDTDOutputPort"])
        source = reader_names(port_src, ["CFDTDExcitationPort", "CFDTDECommon"])
        compare("PortExcitation and PortOutput (CFDTDPort)", both, tables[0])
        compare("PortExcitation (CFDTDExcitationPort, CFDTDECommon)", source | both, tables[0] | tables[1])
        if tables[1] - source:
            faults += 1
            print("guide_attributes_check: FAIL the guide's PortExcitation table lists %s, which its reader does not "
                  "ask for" % sorted(tables[1] - source))
    if faults:
        print("guide_attributes_check: FAIL %d difference(s)" % faults)
        return 1
    print("guide_attributes_check: ok, %d operations, %d outputs and the waveguide ports read as the guide's tables "
          "say" % (len(classes), len(outputs)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
