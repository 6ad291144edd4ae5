#!/usr/bin/python3
"""Generates the C++ of a SOAP proxy module from its schema table (*.soap).

The schema table is line-oriented:

    module <Name>
    port <PortName> {<GUID>}
      namespace none | <alias> | "<uri>"
      encoding "<encoding>"
      action "<pattern>"          (or: actions "|A|B|...")      strings may hold {alias}
      returns "A;B"               (optional)
      options ioDocument, ioLiteral
      param <Operation>.<name> "<wire name>"                     (repeatable, in order)
      header <Type> "<element>" <namespace>                      (repeatable, in order)
    operations
      <n> <Name>([var ]<param>[: <Type>], ...)[: <Type>]         untyped parameters are strings
    elements unqualified          (optional: every element member is unqualified)
    names local                   (optional: the namespaces are placeholders; replies are matched by
                                   local names alone)
    part <Table>                  (repeatable: the types of <Table>.soap beside this table follow here)
    types [namespace <alias>|"<uri>"]   (the namespace of every type whose line names none)
    - <Name> [(<attributes>)][: <members or values>]
    - <Name> = <Module>[.<Type>]  (the same line as in another module's table)

Type attributes, separated by ";": literal | enumeration | array of <Type> | base <Type> |
from <Type> | XML name "<x>" | external name "<x>" | namespace <alias>|"<uri>" | "<uri>" |
item "<element>" | string | Integer | Int64 | Double | Boolean (a named simple type).
Members: <name>[ ("<wire>") | (XML "<wire>")]: <Type> [o, u, n, uq, a, t, q], separated by "," or ";".
Enumeration values: <name>[ ("<wire>")], separated by ",". Lines that start with blanks continue the
line before. "#" starts a comment line.

A part table (named by a "part" line of a module table) holds only "elements unqualified" and "types"
sections; its types are the module's, registered where the part line stands, and their C++ goes to
<Table>.cpp so that a large module compiles in pieces.
"""
import argparse
import keyword
import os
import re
import sys

SCALARS = {
    "string": ("String", "QString"),
    "Integer": ("Integer", "int32_t"),
    "Int64": ("Int64", "int64_t"),
    "Double": ("Double", "double"),
    "Boolean": ("Boolean", "bool"),
    "TXSDateTime": ("DateTime", "TXSDateTime"),
    "TXSDate": ("Date", "TXSDate"),
    "TXSTime": ("Time", "TXSTime"),
    "TXSDecimal": ("Decimal", "TXSDecimal"),
    "TByteDynArray": ("Bytes", "QByteArray"),
}
XS_CLASSES = {"DateTime": "TXSDateTime", "Date": "TXSDate", "Time": "TXSTime", "Decimal": "TXSDecimal"}
XS_KINDS = set(XS_CLASSES)
SCALAR_ITEM_STORAGE = {"String": "QString", "Bytes": "QByteArray", "Boolean": "bool", "Integer": "int32_t",
                       "Int64": "int64_t", "Double": "double"}
FLAG_BITS = {"o": 0x1, "u": 0x2, "n": 0x4, "uq": 0x8, "a": 0x10, "t": 0x20, "q": 0x100}
CPP_KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield
decltype default delete do double dynamic_cast else enum explicit export extern false float for friend goto if
inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public
register reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch
template this thread_local throw true try typedef typeid typename union unsigned using virtual void volatile
wchar_t while xor xor_eq final override""".split())
# Macros of common system headers that would turn such names into something else.
MACROS = set("""None Status Success Bool True False Always Above Below Opposite Complex Convex Nonconvex Expose
KeyPress KeyRelease FocusIn FocusOut CursorShape Unsorted GrayScale DestroyAll TRUE FALSE NULL EOF errno stdin
stdout stderr assert DOMAIN OVERFLOW UNDERFLOW SING TLOSS PLOSS linux unix i386 major minor emit signals slots
foreach forever""".split())
# Names the runtime bases already use.
RESERVED = set("""TypeDesc SerializationOptions IsMemberSpecified IsMemberNil MarkSpecified MarkNil StaticDesc
FieldAddress Create Message SetMessage what FaultCode FaultActor FaultDetail SetFaultInfo Raise Settings
SetTransport AddHeader ClearHeaders ReceivedHeaders BuildRequest Invoke SetSerializationOptions""".split())
TURKISH = str.maketrans({"İ": "I", "ı": "i", "Ş": "S", "ş": "s", "Ğ": "G", "ğ": "g", "Ü": "U", "ü": "u",
                         "Ö": "O", "ö": "o", "Ç": "C", "ç": "c"})


class SchemaError(Exception):
    """An error in a table, its text "file:line: message"."""


def read_text(path, where=None):
    """The UTF-8 text of a table; where (the line naming it) locates a table that cannot be read."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise SchemaError("%s: cannot read %s: %s" % (where or path + ":1", path, e.strerror or e))
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as e:
        line = data[:e.start].count(b"\n") + 1
        raise SchemaError("%s:%d: the table is not UTF-8 text (byte 0x%02x)" % (path, line, data[e.start]))


def part_path(table, part):
    """A part table lies beside the module table that names it."""
    return os.path.join(os.path.dirname(table), part.strip() + ".soap")


def ident(name):
    """An ASCII C++ identifier for a name of the contract (the wire keeps the name itself)."""
    text = re.sub(r"[^A-Za-z0-9_]", "_", name.translate(TURKISH))
    if text[0].isdigit():
        text = "_" + text
    if text in CPP_KEYWORDS:
        text += "_"
    return text


def c_string(text):
    """A C string literal holding the UTF-8 bytes of text."""
    out = []
    for b in text.encode("utf-8"):
        c = chr(b)
        if c in '"\\':
            out.append("\\" + c)
        elif 32 <= b < 127:
            out.append(c)
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def q_string(text):
    if text == "":
        return "QString()"
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        else:
            out.append("\\u%04x" % ord(ch) if ord(ch) < 0x10000 else "\\U%08x" % ord(ch))
    return 'QStringLiteral("' + "".join(out) + '")'


def split_top(text, seps):
    """Splits at separators that are outside brackets, parentheses and quotes."""
    parts, depth, quote, current = [], 0, False, []
    for ch in text:
        if ch == '"':
            quote = not quote
        elif not quote and ch in "([":
            depth += 1
        elif not quote and ch in ")]":
            depth -= 1
        if not quote and depth == 0 and ch in seps:
            parts.append("".join(current).strip())
            current = []
        else:
            current.append(ch)
    if "".join(current).strip():
        parts.append("".join(current).strip())
    return parts


def unquote(text, where):
    text = text.strip()
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise SchemaError('%s: expected a quoted text, got %r' % (where, text))
    return text[1:-1]


class Member:
    def __init__(self, name, wire, type_name, flags, where):
        self.name, self.wire, self.type_name, self.flags, self.where = name, wire, type_name, flags, where

    def wire_name(self):
        return self.name if self.wire is None else self.wire


class Type:
    def __init__(self, name, where):
        self.name = name
        self.where = where
        self.kind = "Class"  # Class Exception Header Enumeration Array Simple
        self.base = None
        self.namespace = ""
        self.external = ""
        self.literal = False
        self.item = None
        self.item_name = None
        self.simple = None
        self.members = []  # own members
        self.values = []  # (name, wire)
        self.index = 0
        self.part = None  # the part table that declares the type, or None


class Operation:
    def __init__(self, name, params, result, where):
        self.name, self.params, self.result = name, params, result  # params: (name, type, inout)
        self.where = where


class Module:
    def __init__(self):
        self.name = None
        self.port = None
        self.guid = None
        self.port_namespace = ""
        self.encoding = "utf-8"
        self.action = None
        self.all_actions = None
        self.returns = None
        self.options = []
        self.params = []  # (operation, name, wire, where)
        self.headers = []  # (type, element, namespace, where)
        self.operations = []
        self.unqualified = False
        self.local_names = False
        self.type_namespace = ""
        self.types = []
        self.by_name = {}
        self.parts = []  # part table names, in order
        self.part = None  # the part table being read


def logical_lines(path, where=None):
    """(line number, text) of each statement; an indented line under a type line continues it."""
    raw = read_text(path, where).split("\n")
    lines = []
    for number, line in enumerate(raw, 1):
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        if line[0] in " \t" and not text.startswith("- ") and lines and lines[-1][1].startswith("- "):
            lines[-1][1] += " " + text
        else:
            lines.append([number, text])
    return [(n, text) for n, text in lines]


class Parser:
    def __init__(self, namespaces, schema_root):
        self.namespaces = namespaces
        self.schema_root = schema_root
        self.cache = {}

    def expand(self, text, where):
        def repl(m):
            if m.group(1) not in self.namespaces:
                raise SchemaError("%s: unknown namespace {%s}" % (where, m.group(1)))
            return self.namespaces[m.group(1)]
        return re.sub(r"\{([A-Za-z0-9_\-]+)\}", repl, text)

    def namespace(self, text, where):
        text = text.strip()
        if text == "none":
            return ""
        if text.startswith('"'):
            return self.expand(unquote(text, where), where)
        if text not in self.namespaces:
            raise SchemaError("%s: unknown namespace %s" % (where, text))
        return self.namespaces[text]

    def find_schema(self, module, where):
        for folder, _, files in os.walk(self.schema_root):
            if module + ".soap" in files:
                return os.path.join(folder, module + ".soap")
        raise SchemaError("%s: no schema table for module %s under %s" % (where, module, self.schema_root))

    def raw_type_line(self, module, type_name, where, seen):
        rest = self.find_type_line(self.find_schema(module, where), type_name, where, seen)
        if rest is None:
            raise SchemaError("%s: module %s has no type %s" % (where, module, type_name))
        return rest

    def find_type_line(self, path, type_name, where, seen):
        """The text after the name of type_name's line in the table at path or its parts, or None."""
        for number, line in logical_lines(path, where):
            here = "%s:%d" % (path, number)
            if line.startswith("part "):
                rest = self.find_type_line(part_path(path, line[len("part "):]), type_name, here, seen)
                if rest is not None:
                    return rest
                continue
            m = re.match(r"-\s+([^\s:(=]+)\s*(.*)$", line)
            if m and m.group(1) == type_name:
                rest = m.group(2)
                if rest.startswith("="):
                    return self.resolve_copy(rest[1:].strip(), type_name, here, seen)
                return rest
        return None

    def resolve_copy(self, target, type_name, where, seen=()):
        module, _, other = target.partition(".")
        key = (module, other or type_name)
        if key in seen:
            raise SchemaError("%s: the copy of %s.%s refers back to itself" % (where, key[0], key[1]))
        return self.raw_type_line(module, other or type_name, where, seen + (key,))

    def parse(self, path):
        mod = Module()
        self.read_table(mod, path, None)
        if not mod.name:
            raise SchemaError("%s:1: no module line" % path)
        self.check(mod)
        return mod

    def read_table(self, mod, path, part, where=None):
        """Reads the module table (part None) or one of its part tables into mod."""
        saved = (mod.unqualified, mod.type_namespace, mod.part)
        mod.unqualified, mod.type_namespace, mod.part = False, "", part
        section = None
        for number, line in logical_lines(path, where):
            where = "%s:%d" % (path, number)
            words = line.split(None, 1)
            head, rest = words[0], (words[1] if len(words) > 1 else "")
            if part and head in ("module", "port", "operations", "part"):
                raise SchemaError("%s: a part table holds only types" % where)
            if head == "part":
                name = rest.strip()
                if name in mod.parts:
                    raise SchemaError("%s: part %s is named twice" % (where, name))
                mod.parts.append(name)
                self.read_table(mod, part_path(path, name), name, where)
                section = None
            elif head == "module":
                mod.name = rest.strip()
            elif head == "port":
                m = re.match(r"(\S+)\s+(\{[0-9A-Fa-f\-]+\})$", rest.strip())
                if not m:
                    raise SchemaError("%s: port <Name> {GUID}" % where)
                mod.port, mod.guid = m.group(1), m.group(2)
                section = "port"
            elif head == "operations":
                section = "operations"
            elif head == "types":
                section = "types"
                if rest:
                    if rest.split()[0] != "namespace":
                        raise SchemaError("%s: types [namespace <alias>]" % where)
                    mod.type_namespace = self.namespace(rest[len("namespace"):], where)
            elif head == "elements" and rest.strip() == "unqualified":
                mod.unqualified = True
            elif head == "names" and rest.strip() == "local" and not part:
                mod.local_names = True
            elif section == "port":
                self.port_line(mod, head, rest, where)
            elif section == "operations":
                self.add_operation(mod, self.operation(line, where))
            elif section == "types":
                self.type_line(mod, line, where)
            else:
                raise SchemaError("%s: unexpected line %r" % (where, line))
        mod.unqualified, mod.type_namespace, mod.part = saved

    def port_line(self, mod, head, rest, where):
        if head == "namespace":
            mod.port_namespace = self.namespace(rest, where)
        elif head == "encoding":
            mod.encoding = unquote(rest, where)
        elif head == "action":
            mod.action = self.expand(unquote(rest, where), where)
        elif head == "actions":
            mod.all_actions = self.expand(unquote(rest, where), where)
        elif head == "returns":
            mod.returns = unquote(rest, where)
        elif head == "options":
            mod.options = [o.strip() for o in rest.split(",")]
            for o in mod.options:
                if o not in ("ioDocument", "ioLiteral", "ioSOAP12"):
                    raise SchemaError("%s: unknown invoke option %s" % (where, o))
        elif head == "param":
            m = re.match(r"(\S+)\.(\S+)\s+(\".*\")$", rest.strip())
            if not m:
                raise SchemaError('%s: param <Operation>.<name> "<wire>"' % where)
            mod.params.append((m.group(1), m.group(2), unquote(m.group(3), where), where))
        elif head == "header":
            m = re.match(r"(\S+)\s+(\"[^\"]*\")\s+(.+)$", rest.strip())
            if not m:
                raise SchemaError('%s: header <Type> "<element>" <namespace>' % where)
            mod.headers.append((m.group(1), unquote(m.group(2), where), self.namespace(m.group(3), where), where))
        else:
            raise SchemaError("%s: unknown port line %r" % (where, head))

    def operation(self, line, where):
        m = re.match(r"(\d+)\s+(\S+?)\((.*)\)\s*(?::\s*(\S+))?$", line)
        if not m:
            raise SchemaError("%s: <n> <Name>(<params>): <Result>" % where)
        params = []
        for p in split_top(m.group(3), ","):
            inout = p.startswith("var ")
            if inout:
                p = p[4:].strip()
            name, _, type_name = p.partition(":")
            if not name.strip():
                raise SchemaError("%s: a parameter of %s has no name" % (where, m.group(2)))
            if name.strip() in [q[0] for q in params]:
                raise SchemaError("%s: parameter %s of %s is named twice" % (where, name.strip(), m.group(2)))
            params.append((name.strip(), type_name.strip() or "string", inout))
        op = Operation(m.group(2), params, m.group(4), where)
        op.number = int(m.group(1))
        return op

    def add_operation(self, mod, op):
        """Operations are numbered 1, 2, ... in order (the number selects the SOAP action), names once."""
        if op.number != len(mod.operations) + 1:
            raise SchemaError("%s: operation %s is numbered %d, expected %d"
                              % (op.where, op.name, op.number, len(mod.operations) + 1))
        for other in mod.operations:
            if other.name == op.name:
                raise SchemaError("%s: operation %s is declared twice (first at %s)" % (op.where, op.name, other.where))
        mod.operations.append(op)

    def type_line(self, mod, line, where):
        m = re.match(r"-\s+([^\s:(=]+)\s*(.*)$", line)
        if not m:
            raise SchemaError("%s: a type line starts with '- '" % where)
        name, rest = m.group(1), m.group(2).strip()
        if rest.startswith("="):
            rest = self.resolve_copy(rest[1:].strip(), name, where)
        t = Type(name, where)
        t.namespace = mod.type_namespace
        attrs, body = "", rest
        if rest.startswith("("):
            depth, quote = 0, False
            for i, ch in enumerate(rest):
                if ch == '"':
                    quote = not quote
                elif not quote and ch == "(":
                    depth += 1
                elif not quote and ch == ")":
                    depth -= 1
                    if depth == 0:
                        attrs, body = rest[1:i], rest[i + 1:].strip()
                        break
        if body.startswith(":"):
            body = body[1:].strip()
        elif body:
            raise SchemaError("%s: unexpected %r after the type's attributes" % (where, body))
        for attr in split_top(attrs, ";"):
            self.type_attribute(t, attr, where)
        t.part = mod.part
        if t.kind == "Enumeration":
            for v in split_top(body, ","):
                vm = re.match(r"(\S+)(?:\s+\((?:XML\s+)?(\".*\")\))?$", v)
                if not vm:
                    raise SchemaError("%s: bad enumeration value %r" % (where, v))
                t.values.append((vm.group(1), unquote(vm.group(2), where) if vm.group(2) else None))
        elif body:
            if t.kind in ("Array", "Simple"):
                raise SchemaError("%s: %s %s has no members" % (where, t.kind.lower(), name))
            for part in split_top(body, ",;"):
                t.members.append(self.member(part, mod, where))
        if name in mod.by_name:
            raise SchemaError("%s: type %s is declared twice" % (where, name))
        t.index = len(mod.types)
        mod.types.append(t)
        mod.by_name[name] = t

    def type_attribute(self, t, attr, where):
        words = attr.split()
        if not words:
            raise SchemaError("%s: an empty type attribute" % where)
        if attr == "literal":
            t.literal = True
        elif attr == "enumeration":
            t.kind = "Enumeration"
        elif attr.startswith("array of "):
            t.kind, t.item = "Array", attr[len("array of "):].strip()
        elif words[0] in ("base", "from"):
            if len(words) != 2:
                raise SchemaError("%s: %s <Type>" % (where, words[0]))
            base = words[1]
            if base == "ERemotableException":
                t.kind = "Exception"
            elif base == "TSOAPHeader":
                t.kind = "Header"
            elif base != "TRemotable":
                t.base = base
        elif attr.startswith("XML name") or attr.startswith("external name") or attr.startswith("external "):
            t.external = unquote(attr.split(None, 2)[-1] if not attr.startswith("external \"") else attr[9:], where)
        elif words[0] == "namespace":
            t.namespace = self.namespace(attr[len("namespace"):], where)
        elif attr.startswith('"'):
            t.namespace = self.expand(unquote(attr, where), where)
        elif words[0] == "item":
            t.item_name = unquote(attr[4:], where)
        elif attr in ("string", "Integer", "Int64", "Double", "Boolean"):
            t.kind, t.simple = "Simple", attr
        else:
            raise SchemaError("%s: unknown type attribute %r" % (where, attr))

    def member(self, text, mod, where):
        m = re.match(r'(\S+)(?:\s+\((?:XML\s+)?(".*?")\))?\s*:\s*(\S+)\s*(?:\[(.*)\])?$', text)
        if not m:
            raise SchemaError("%s: bad member %r" % (where, text))
        flags = 0
        for f in (m.group(4) or "").split(","):
            f = f.strip()
            if f:
                if f not in FLAG_BITS:
                    raise SchemaError("%s: unknown flag %r" % (where, f))
                flags |= FLAG_BITS[f]
        if mod.unqualified and not flags & 0x30:
            flags |= 0x8
        return Member(m.group(1), unquote(m.group(2), where) if m.group(2) else None, m.group(3), flags, where)

    def check(self, mod):
        def known(type_name, what, where):
            if type_name not in SCALARS and type_name not in mod.by_name:
                raise SchemaError("%s: %s refers to unknown type %s" % (where, what, type_name))
        for t in mod.types:
            if t.base:
                known(t.base, t.name, t.where)
                base = mod.by_name[t.base]
                if base.index > t.index:
                    raise SchemaError("%s: %s is listed before its base %s" % (t.where, t.name, t.base))
                t.kind = base.kind if base.kind in ("Exception", "Header") else t.kind
            if t.item:
                known(t.item, t.name, t.where)
            for m in t.members:
                known(m.type_name, "%s.%s" % (t.name, m.name), m.where)
        for op in mod.operations:
            for p in op.params:
                known(p[1], "%s(%s)" % (op.name, p[0]), op.where)
            if op.result:
                known(op.result, op.name, op.where)
            else:
                raise SchemaError("%s: operation %s has no result" % (op.where, op.name))
        for h in mod.headers:
            known(h[0], "header", h[3])
        for op_name, name, _, where in mod.params:
            op = next((o for o in mod.operations if o.name == op_name), None)
            if op is None or name not in [p[0] for p in op.params]:
                raise SchemaError("%s: %s.%s is no parameter of an operation" % (where, op_name, name))
        for t in mod.types:
            self.check_wire_names(mod, t)

    def check_wire_names(self, mod, t):
        """A wire name that two members (or two values) share would be read into the first only."""
        if t.kind == "Enumeration":
            seen = {}
            for name, wire in t.values:
                wire = name if wire is None else wire
                if wire in seen:
                    raise SchemaError("%s: values %s and %s of %s are both written \"%s\""
                                      % (t.where, seen[wire], name, t.name, wire))
                seen[wire] = name
            return
        chain, c = [], t
        while c:
            chain.insert(0, c)
            c = mod.by_name[c.base] if c.base else None
        seen = {}
        for owner in chain:
            for m in owner.members:
                key = ("attribute" if m.flags & 0x10 else "element", m.wire_name())
                if m.flags & 0x20:
                    key = ("text", "")
                if key in seen:
                    first = seen[key]
                    raise SchemaError("%s: member %s of %s has the same wire name \"%s\" as %s (%s)"
                                      % (m.where, m.name, t.name, m.wire_name(), first.name, first.where))
                seen[key] = m


class Generator:
    def __init__(self, mod, source_name):
        self.mod = mod
        self.ns = "::" + mod.name
        self.source = source_name
        self.used = set()

    def q(self, type_name):
        return "%s::%s" % (self.ns, self.cpp_type_name(type_name))

    def cpp_type_name(self, type_name):
        name = ident(type_name)
        self.used.add(name)
        return name

    def all_members(self, t):
        chain = []
        while t:
            chain.insert(0, t)
            t = self.mod.by_name[t.base] if t.base else None
        result = []
        for c in chain:
            for m in c.members:
                result.append((c, m))
        return result

    def value_desc(self, type_name):
        if type_name in SCALARS:
            return "{TValueKind::%s, nullptr}" % SCALARS[type_name][0]
        t = self.mod.by_name[type_name]
        kind = {"Enumeration": "Enum", "Array": "Array", "Simple": SCALARS.get(t.simple, ("",))[0]}.get(t.kind, "Object")
        return "{TValueKind::%s, &desc::%s}" % (kind, ident(type_name))

    def member_value_desc(self, type_name):
        """A member's value: a text member is kept as UTF-8 (TSoapString), other texts as QStrings."""
        return self.value_desc(type_name).replace("{TValueKind::String,", "{TValueKind::Text,")

    def kind_of(self, type_name):
        if type_name in SCALARS:
            return SCALARS[type_name][0]
        t = self.mod.by_name[type_name]
        if t.kind == "Simple":
            return SCALARS[t.simple][0]
        return {"Enumeration": "Enum", "Array": "Array"}.get(t.kind, "Object")

    def storage(self, type_name):
        """C++ type of a member's storage field."""
        kind = self.kind_of(type_name)
        if kind in XS_KINDS:
            return "std::unique_ptr<%s>" % XS_CLASSES[kind]
        if kind == "Enum":
            return "int32_t"
        if kind == "Object":
            return "TOwned<%s>" % self.q(type_name)
        if kind == "Array":
            return self.q(type_name)
        return SCALARS[{"String": "string", "Integer": "Integer", "Int64": "Int64", "Double": "Double",
                        "Boolean": "Boolean", "Bytes": "TByteDynArray"}[kind]][1]

    def member_storage(self, type_name):
        """C++ type of a member's field: texts are kept as UTF-8 until they are asked for."""
        storage = self.storage(type_name)
        return "TSoapString" if storage == "QString" else storage

    def array_cpp(self, t):
        item_kind = self.kind_of(t.item)
        if item_kind == "Object":
            return "TArrayOf<%s>" % self.q(t.item)
        if item_kind == "Enum":
            return "QList<int32_t>"
        if item_kind not in SCALAR_ITEM_STORAGE:
            raise SchemaError("%s: array %s: items of type %s are not supported" % (t.where, t.name, t.item))
        return "QList<%s>" % SCALAR_ITEM_STORAGE[item_kind]

    def base_cpp(self, t):
        if t.base:
            return self.q(t.base)
        return {"Exception": "ERemotableException", "Header": "TSOAPHeader"}.get(t.kind, "TRemotable")

    def ordered_classes(self):
        classes = [t for t in self.mod.types if t.kind in ("Class", "Exception", "Header")]
        return classes  # bases are listed before derived types (checked by the parser)

    def member_idents(self, t):
        """C++ identifiers of the accessors of t's own members, checked for clashes."""
        taken = {}
        for owner, m in self.all_members(t):
            name = ident(m.name)
            if name in RESERVED or name == ident(t.name) or name == ident(owner.name):
                name += "_"
            for generated in (name, "Set" + name, name + "_Specified", name + "_IsNil", "Set" + name + "_Nil"):
                if generated in taken and taken[generated] is not m:
                    raise SchemaError("%s: accessor %s of %s.%s clashes with another member's"
                                      % (m.where, generated, t.name, m.name))
                taken[generated] = m
            m.ident = name
        return taken

    # ---- header
    def header(self):
        mod, out = self.mod, []
        body = []
        body.append("TSoapModule& Module();")
        body.append("// Registers the module's port and types with the SOAP runtime; only the first call does.")
        body.append("bool Initialize();")
        body.append("")
        body.append("namespace desc {")
        for t in mod.types:
            body.append("const TTypeDesc& %s();" % ident(t.name))
        if mod.port:
            body.append("const TPortDesc& %s();" % ident(mod.port))
        body.append("} // namespace desc")
        body.append("")
        for t in mod.types:
            if t.kind == "Enumeration":
                values = ", ".join(ident(v[0]) for v in t.values)
                body.append("enum class %s : int32_t { %s };" % (self.cpp_type_name(t.name), values))
                self.used.update(ident(v[0]) for v in t.values)
        for t in self.ordered_classes():
            body.append("class %s;" % self.cpp_type_name(t.name))
        for t in mod.types:
            if t.kind == "Array":
                body.append("using %s = %s;" % (self.cpp_type_name(t.name), self.array_cpp(t)))
            elif t.kind == "Simple":
                body.append("using %s = %s;" % (self.cpp_type_name(t.name), SCALARS[t.simple][1]))
        body.append("")
        for t in self.ordered_classes():
            body.extend(self.class_decl(t))
        if mod.port:
            body.extend(self.port_decl())
        macros = sorted(n for n in self.used | self.all_member_names() if n in MACROS)
        out.append("// Generated by tools/soapgen from %s; do not edit." % self.source)
        out.append("#pragma once")
        out.append("")
        out.append('#include "platform/soap/soap_port.h"')
        out.append('#include "platform/soap/soap_string.h"')
        out.append('#include "platform/soap/xs_value.h"')
        out.append("")
        out.append("#include <QByteArray>")
        out.append("#include <QList>")
        out.append("#include <QString>")
        out.append("")
        out.append("#include <cstdint>")
        out.append("#include <memory>")
        out.append("")
        for name in macros:
            out.append('#pragma push_macro("%s")' % name)
            out.append("#undef %s" % name)
        out.append("namespace %s {" % mod.name)
        out.append("")
        out.extend(body)
        out.append("} // namespace %s" % mod.name)
        for name in macros:
            out.append('#pragma pop_macro("%s")' % name)
        return "\n".join(out) + "\n"

    def all_member_names(self):
        names = set()
        for t in self.mod.types:
            for m in t.members:
                names.add(ident(m.name))
        for op in self.mod.operations:
            names.add(ident(op.name))
            names.update(ident(p[0]) for p in op.params)
        return names

    def class_decl(self, t):
        cls = ident(t.name)
        self.member_idents(t)
        first = len(self.all_members(t)) - len(t.members)
        out = ["class %s : public %s {" % (cls, self.base_cpp(t)), "public:"]
        out.append("    %s();" % cls)
        out.append("    static const TTypeDesc& StaticDesc();")
        out.append("    static std::unique_ptr<TRemotable> Create();")
        out.append("    static void* FieldAddress(TRemotable* AObject, int AIndex);")
        if t.kind == "Exception":
            out.append("    [[noreturn]] void Raise() override { throw std::move(*this); }")
        fields = []
        for i, m in enumerate(t.members, first):
            out.extend(self.accessors(t, m, i))
            init = " = 0" if self.storage(m.type_name) in ("int32_t", "int64_t", "double") else \
                (" = false" if self.storage(m.type_name) == "bool" else "")
            fields.append("    %s F%s%s;" % (self.member_storage(m.type_name), m.ident, init))
        out.append("")
        out.append("protected:")
        out.append("    explicit %s(const TTypeDesc& ADesc);" % cls)
        if fields:
            out.append("")
            out.append("private:")
            out.extend(fields)
        out.append("};")
        out.append("")
        return out

    def accessors(self, t, m, i):
        kind, name, f = self.kind_of(m.type_name), m.ident, "F" + m.ident
        mark = "MarkSpecified(%d); " % i
        out = []
        if kind == "Enum":
            e = self.q(m.type_name)
            out.append("    %s %s() const { return static_cast<%s>(%s); }" % (e, name, e, f))
            out.append("    void Set%s(%s AValue) { %s = static_cast<int32_t>(AValue); %s}" % (name, e, f, mark))
        elif kind in XS_KINDS:
            st = self.storage(m.type_name)
            value = st[len("std::unique_ptr<"):-1]
            out.append("    %s* %s() const { return %s.get(); }" % (value, name, f))
            out.append("    %s Set%s(%s AValue) { std::swap(%s, AValue); %sreturn AValue; }"
                       % (st, name, st, f, mark))
        elif kind == "Object":
            c = self.q(m.type_name)
            out.append("    %s* %s() const;" % (c, name))
            out.append("    std::unique_ptr<%s> Set%s(std::unique_ptr<%s> AValue);" % (c, name, c))
        elif kind == "Array":
            a = self.q(m.type_name)
            out.append("    const %s& %s() const { return %s; }" % (a, name, f))
            out.append("    %s Set%s(%s AValue) { std::swap(%s, AValue); %sreturn AValue; }" % (a, name, a, f, mark))
        else:
            st = self.storage(m.type_name)
            if st == "QString":
                out.append("    QString %s() const { return %s.ToString(); }" % (name, f))
                out.append("    void Set%s(const QString& AValue) { %s = AValue; %s}" % (name, f, mark))
            elif st == "QByteArray":
                out.append("    const %s& %s() const { return %s; }" % (st, name, f))
                out.append("    void Set%s(const %s& AValue) { %s = AValue; %s}" % (name, st, f, mark))
            else:
                out.append("    %s %s() const { return %s; }" % (st, name, f))
                out.append("    void Set%s(%s AValue) { %s = AValue; %s}" % (name, st, f, mark))
        if m.flags & 0x1:
            out.append("    bool %s_Specified() const { return IsMemberSpecified(%d); }" % (name, i))
        if m.flags & 0x4:
            out.append("    bool %s_IsNil() const { return IsMemberNil(%d); }" % (name, i))
            out.append("    void Set%s_Nil() { MarkNil(%d); }" % (name, i))
        return out

    def port_decl(self):
        mod, p = self.mod, ident(self.mod.port)
        out = ["class %s : public TSoapPort {" % p, "public:"]
        out.append("    explicit %s(TSoapSettings ASettings = {});" % p)
        out.append("    static const TPortDesc& StaticDesc();")
        for op in mod.operations:
            out.append("    %s %s(%s);" % (self.result_cpp(op), ident(op.name), self.params_cpp(op)))
        out.append("};")
        out.append("")
        return out

    def result_cpp(self, op):
        if not op.result:
            raise SchemaError("%s: operation %s has no result" % (op.where, op.name))
        kind = self.kind_of(op.result)
        if kind == "Object":
            return "std::unique_ptr<%s>" % self.q(op.result)
        if kind == "Enum" or kind == "Array" or op.result not in SCALARS:
            return self.q(op.result)
        return self.storage(op.result)

    def param_cpp(self, name, type_name, inout):
        kind = self.kind_of(type_name)
        if kind == "Object":
            t = "const %s*" % self.q(type_name)
        elif kind in XS_KINDS:
            t = "const %s*" % XS_CLASSES[kind]
        elif kind == "Enum":
            t = self.q(type_name)
        else:
            base = self.q(type_name) if type_name not in SCALARS else self.storage(type_name)
            t = ("%s&" if inout else ("const %s&" if base not in ("int32_t", "int64_t", "double", "bool") else "%s")) % base
        return "%s %s" % (t, ident(name))

    def params_cpp(self, op):
        return ", ".join(self.param_cpp(*p) for p in op.params)

    # ---- source
    def source_files(self, header_include, part=None, source=None, pieces=1):
        """source_file in pieces of about equal size: the first holds what the module defines besides its
        types, the others only types, so that a large table compiles in parallel."""
        types = [t for t in self.mod.types if t.part == part]
        classes = {id(t) for t in self.ordered_classes()}
        sizes = [len(self.type_desc(t)) + (len(self.class_def(t)) if id(t) in classes else 0) for t in types]
        extra = 0 if part is not None else len(self.registration()) + (len(self.port_def()) if self.mod.port else 0)
        share = (sum(sizes) + extra) / max(1, pieces)
        groups, done = [set() for _ in range(max(1, pieces))], extra
        for t, size in zip(types, sizes):
            groups[min(len(groups) - 1, int(done // share) if share else 0)].add(id(t))
            done += size
        return [self.source_file(header_include, part, source, group, index == 0)
                for index, group in enumerate(groups)]

    def source_file(self, header_include, part=None, source=None, only=None, first=True):
        """The module's source, or with part the source of that part table's types; with only, of those
        types alone (and of the module's other definitions when first)."""
        mod, out = self.mod, []
        if only is None:
            only = {id(t) for t in mod.types}
        out.append("// Generated by tools/soapgen from %s; do not edit." % (source or self.source))
        out.append('#include "%s"' % header_include)
        out.append("")
        macros = sorted(n for n in self.used | self.all_member_names() if n in MACROS)
        for name in macros:
            out.append("#undef %s" % name)
        out.append("namespace %s {" % mod.name)
        out.append("")
        if part is None and first:
            out.append("TSoapModule& Module() {")
            out.append("    static TSoapModule module(%s%s);" % (q_string(mod.name), ", true" if mod.local_names else ""))
            out.append("    return module;")
            out.append("}")
            out.append("")
        for t in mod.types:
            if t.part == part and id(t) in only:
                out.extend(self.type_desc(t))
        for t in self.ordered_classes():
            if t.part == part and id(t) in only:
                out.extend(self.class_def(t))
        if part is None and first:
            if mod.port:
                out.extend(self.port_def())
            out.extend(self.registration())
        out.append("} // namespace %s" % mod.name)
        return "\n".join(out) + "\n"

    def type_desc(self, t):
        name = ident(t.name)
        base = "&desc::%s" % ident(t.base) if t.base else "nullptr"
        out = ["const TTypeDesc& desc::%s() {" % name]
        if t.kind == "Enumeration":
            out.append("    static const char* const values[] = {%s};" % ", ".join(c_string(v[0]) for v in t.values))
            out.append("    static const TTypeDesc d{%s, TTypeKind::Enumeration, &Module, %d, nullptr, nullptr, 0, "
                       "nullptr, nullptr, values, %d};" % (c_string(t.name), t.index, len(t.values)))
        elif t.kind == "Array":
            out.append("    static const TTypeDesc d{%s, TTypeKind::Array, &Module, %d, nullptr, nullptr, 0, nullptr, "
                       "nullptr, nullptr, 0, %s, %s};" % (c_string(t.name), t.index, self.value_desc(t.item),
                                                          c_string(t.item_name) if t.item_name else "nullptr"))
        elif t.kind == "Simple":
            out.append("    static const TTypeDesc d{%s, TTypeKind::Simple, &Module, %d, nullptr, nullptr, 0, nullptr, "
                       "nullptr, nullptr, 0, {TValueKind::%s}};" % (c_string(t.name), t.index, SCALARS[t.simple][0]))
        else:
            members = self.all_members(t)
            if members:
                out.append("    static const TMemberDesc members[] = {")
                for owner, m in members:
                    out.append("        {%s, %s, 0x%04x, &desc::%s}," % (c_string(m.name), self.member_value_desc(m.type_name),
                                                                    m.flags, ident(owner.name)))
                out.append("    };")
            out.append("    static const TTypeDesc d{%s, TTypeKind::%s, &Module, %d, %s, %s, %d, &%s::Create, "
                       "&%s::FieldAddress};" % (c_string(t.name), t.kind, t.index, base,
                                                "members" if members else "nullptr", len(members),
                                                ident(t.name), ident(t.name)))
        out.append("    return d;")
        out.append("}")
        out.append("")
        return out

    def class_def(self, t):
        cls = ident(t.name)
        first = len(self.all_members(t)) - len(t.members)
        out = ["%s::%s() : %s(StaticDesc()) {}" % (cls, cls, cls), ""]
        out.append("%s::%s(const TTypeDesc& ADesc) : %s(ADesc) {%s}" % (
            cls, cls, self.base_cpp(t), " SetSerializationOptions(xoLiteralParam); " if t.literal else ""))
        out.append("")
        out.append("const TTypeDesc& %s::StaticDesc() { return desc::%s(); }" % (cls, cls))
        out.append("")
        out.append("std::unique_ptr<TRemotable> %s::Create() { return std::make_unique<%s>(); }" % (cls, cls))
        out.append("")
        out.append("void* %s::FieldAddress(TRemotable* AObject, int AIndex) {" % cls)
        if t.members:
            out.append("    auto* self = static_cast<%s*>(AObject);" % cls)
            out.append("    switch (AIndex) {")
            for i, m in enumerate(t.members, first):
                kind = self.kind_of(m.type_name)
                field = "&self->F%s" % m.ident
                if kind == "Object":
                    field = "static_cast<TOwnedBase*>(%s)" % field
                elif kind == "Array" and self.kind_of(self.mod.by_name[m.type_name].item) == "Object":
                    field = "static_cast<TObjectArray*>(%s)" % field
                out.append("    case %d: return %s;" % (i, field))
            out.append("    default: break;")
            out.append("    }")
        if t.base:
            out.append("    return %s::FieldAddress(AObject, AIndex);" % self.q(t.base))
        else:
            out.append("    return nullptr;")
        out.append("}")
        out.append("")
        for i, m in enumerate(t.members, first):
            if self.kind_of(m.type_name) == "Object":
                c = self.q(m.type_name)
                out.append("%s* %s::%s() const { return F%s.Get(); }" % (c, cls, m.ident, m.ident))
                out.append("")
                out.append("std::unique_ptr<%s> %s::Set%s(std::unique_ptr<%s> AValue) {" % (c, cls, m.ident, c))
                out.append("    MarkSpecified(%d);" % i)
                out.append("    return F%s.Exchange(std::move(AValue));" % m.ident)
                out.append("}")
                out.append("")
        return out

    def port_def(self):
        mod, p = self.mod, ident(self.mod.port)
        out = ["const TPortDesc& desc::%s() {" % p]
        for i, op in enumerate(mod.operations):
            if op.params:
                out.append("    static const TParamDesc p%d[] = {%s};" % (i, ", ".join(
                    "{%s, %s, TParamDirection::%s}" % (c_string(n), self.value_desc(t), "InOut" if io else "In")
                    for n, t, io in op.params)))
        out.append("    static const TOperationDesc operations[] = {")
        for i, op in enumerate(mod.operations):
            out.append("        {%s, %s, %d, %s}," % (c_string(op.name), "p%d" % i if op.params else "nullptr",
                                                      len(op.params), self.value_desc(op.result)))
        out.append("    };")
        out.append("    static const TPortDesc d{%s, %s, &Module, 0, operations, %d};"
                   % (c_string(mod.port), c_string(mod.guid), len(mod.operations)))
        out.append("    return d;")
        out.append("}")
        out.append("")
        out.append("%s::%s(TSoapSettings ASettings) : TSoapPort(StaticDesc(), std::move(ASettings)) {}" % (p, p))
        out.append("")
        out.append("const TPortDesc& %s::StaticDesc() { return desc::%s(); }" % (p, p))
        out.append("")
        for i, op in enumerate(mod.operations):
            out.extend(self.operation_def(i, op))
        return out

    def operation_def(self, index, op):
        p = ident(self.mod.port)
        out = ["%s %s::%s(%s) {" % (self.result_cpp(op), p, ident(op.name), self.params_cpp(op))]
        args = []
        for n, t, io in op.params:
            kind = self.kind_of(t)
            if kind == "Enum":
                out.append("    const int32_t %s_ordinal = static_cast<int32_t>(%s);" % (ident(n), ident(n)))
                args.append("&%s_ordinal" % ident(n))
            elif kind == "Object":
                args.append("static_cast<const TRemotable*>(%s)" % ident(n))
            elif kind in XS_KINDS:
                args.append("static_cast<const TXSValue*>(%s)" % ident(n))
            elif kind == "Array" and self.kind_of(self.mod.by_name[t].item) == "Object":
                args.append("static_cast<const TObjectArray*>(&%s)" % ident(n))
            else:
                args.append("&%s" % ident(n))
        if args:
            out.append("    const void* args[] = {%s};" % ", ".join(args))
        argv = "args" if args else "nullptr"
        kind = self.kind_of(op.result)
        if kind == "Object":
            out.append("    TOwned<%s> result;" % self.q(op.result))
            out.append("    Invoke(%d, %s, static_cast<TOwnedBase*>(&result));" % (index, argv))
            out.append("    return result.Release();")
        elif kind == "Enum":
            out.append("    int32_t result = 0;")
            out.append("    Invoke(%d, %s, &result);" % (index, argv))
            out.append("    return static_cast<%s>(result);" % self.q(op.result))
        else:
            out.append("    %s result{};" % self.result_cpp(op))
            if kind == "Array" and self.kind_of(self.mod.by_name[op.result].item) == "Object":
                out.append("    Invoke(%d, %s, static_cast<TObjectArray*>(&result));" % (index, argv))
            else:
                out.append("    Invoke(%d, %s, &result);" % (index, argv))
            out.append("    return result;")
        out.append("}")
        out.append("")
        return out

    def registration(self):
        mod = self.mod
        out = ["namespace {", "", "void Register(TSoapModule& AModule) {"]
        out.append("    TInvokableClassRegistry& inv = AModule.InvRegistry();")
        out.append("    TRemotableTypeRegistry& rem = AModule.RemClassRegistry();")
        if mod.port:
            port = "desc::%s()" % ident(mod.port)
            out.append("    inv.RegisterInterface(%s, %s, %s);" % (port, q_string(mod.port_namespace), q_string(mod.encoding)))
            if mod.all_actions is not None:
                out.append("    inv.RegisterAllSOAPActions(%s, %s);" % (port, q_string(mod.all_actions)))
            elif mod.action is not None:
                out.append("    inv.RegisterDefaultSOAPAction(%s, %s);" % (port, q_string(mod.action)))
            if mod.returns is not None:
                out.append("    inv.RegisterReturnParamNames(%s, %s);" % (port, q_string(mod.returns)))
            for o in mod.options:
                out.append("    inv.RegisterInvokeOptions(%s, %s);" % (port, o))
            for op, name, wire, _ in mod.params:
                out.append("    inv.RegisterExternalParamName(%s, %s, %s, %s);" % (port, q_string(op), q_string(name), q_string(wire)))
            for type_name, element, ns, _ in mod.headers:
                out.append("    inv.RegisterHeaderClass(%s, desc::%s(), %s, %s);" % (port, ident(type_name), q_string(element), q_string(ns)))
        for t in mod.types:
            call = "RegisterXSClass" if t.kind in ("Class", "Exception", "Header") else "RegisterXSInfo"
            d = "desc::%s()" % ident(t.name)
            args = [d, q_string(t.namespace), q_string(t.name)]
            if t.external:
                args.append(q_string(t.external))
            out.append("    rem.%s(%s);" % (call, ", ".join(args)))
            for m in t.members:
                if m.wire is not None:
                    out.append("    rem.RegisterExternalPropName(%s, %s, %s);" % (d, q_string(m.name), q_string(m.wire)))
            for v, wire in t.values:
                if wire is not None:
                    out.append("    rem.RegisterExternalPropName(%s, %s, %s);" % (d, q_string(v), q_string(wire)))
            if t.literal:
                out.append("    rem.RegisterSerializeOptions(%s, xoLiteralParam);" % d)
        out.append("}")
        out.append("")
        out.append("} // namespace")
        out.append("")
        out.append("bool Initialize() { return Module().RunOnce(&Register); }")
        out.append("")
        return out


def read_namespaces(path):
    table = {}
    if not path:
        return table
    for number, line in enumerate(read_text(path).split("\n"), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        m = re.match(r'namespace\s+([A-Za-z0-9_\-]+)\s*=\s*"(.*)"$', line)
        if not m:
            raise SchemaError("%s:%d: namespace <alias> = \"<uri>\"" % (path, number))
        table[m.group(1)] = m.group(2)
    return table


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def write_pieces(base, texts):
    """<base>.cpp, then <base>.2.cpp, <base>.3.cpp, ..."""
    for index, text in enumerate(texts, 1):
        write_if_changed(base + (".cpp" if index == 1 else ".%d.cpp" % index), text)


def namespaces_header(table, source):
    out = ["// Generated by tools/soapgen from %s; do not edit." % source, "#pragma once", "",
           "// The namespaces of the e-document services, by the names the schema tables use.",
           "namespace EDocumentNamespaces {"]
    for alias, uri in table.items():
        out.append("inline constexpr const char* %s = %s;" % (ident(alias.replace("-", "_")), c_string(uri)))
    out.append("} // namespace EDocumentNamespaces")
    return "\n".join(out) + "\n"


def aggregate(modules, headers):
    h = ["// Generated by tools/soapgen; do not edit.", "#pragma once", "", '#include "platform/soap/soap_module.h"',
         "", "#include <vector>", "",
         "// Registers every e-document proxy module (ports and types); only the first call registers.",
         "void RegisterEDocumentModules();", "// The modules in registration order.",
         "std::vector<TSoapModule*> EDocumentModules();"]
    c = ["// Generated by tools/soapgen; do not edit.", '#include "edocument/edocument_modules.h"', ""]
    c += ['#include "%s"' % header for header in headers]
    c += ["", "void RegisterEDocumentModules() {"]
    c += ["    %s::Initialize();" % m for m in modules]
    c += ["}", "", "std::vector<TSoapModule*> EDocumentModules() {", "    return {%s};" % ", ".join(
        "&%s::Module()" % m for m in modules), "}"]
    return "\n".join(h) + "\n", "\n".join(c) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--namespaces", help="the namespace constants table")
    parser.add_argument("--schema-root", help="where tables of other modules are found")
    parser.add_argument("--source-root", help="paths in the generated comments are relative to this")
    parser.add_argument("--out", required=True, help="folder of the generated files")
    parser.add_argument("--include-prefix", default="", help="how the generated headers are included")
    parser.add_argument("--aggregate", nargs="*", help="module names: write edocument_modules.{h,cpp}")
    parser.add_argument("--pieces", action="append", default=[], metavar="TABLE=N",
                        help="write the source of a table in N pieces: <table>.cpp, <table>.2.cpp, ...")
    parser.add_argument("schemas", nargs="*")
    args = parser.parse_args()
    try:
        table = read_namespaces(args.namespaces)
        rel = lambda p: os.path.relpath(p, args.source_root) if args.source_root else os.path.basename(p)
        if args.aggregate is not None:
            headers = [args.include_prefix + m + ".h" for m in args.aggregate]
            schema_headers = {}
            for schema in args.schemas:
                schema_headers[os.path.splitext(os.path.basename(schema))[0]] = rel(os.path.splitext(schema)[0]) + ".h"
            headers = [schema_headers.get(m, m + ".h") for m in args.aggregate]
            h, c = aggregate(args.aggregate, headers)
            write_if_changed(os.path.join(args.out, "edocument", "edocument_modules.h"), h)
            write_if_changed(os.path.join(args.out, "edocument", "edocument_modules.cpp"), c)
            if args.namespaces:
                write_if_changed(os.path.join(args.out, "edocument", "edocument_namespaces.h"),
                                 namespaces_header(table, rel(args.namespaces)))
            return 0
        pieces = dict((k, int(n)) for k, n in (a.split("=", 1) for a in args.pieces))
        p = Parser(table, args.schema_root or os.path.dirname(args.schemas[0]) or ".")
        for schema in args.schemas:
            mod = p.parse(schema)
            base = os.path.splitext(rel(schema))[0]
            g = Generator(mod, rel(schema))
            header = g.header()
            write_if_changed(os.path.join(args.out, base + ".h"), header)
            write_pieces(os.path.join(args.out, base),
                         g.source_files(base + ".h", pieces=pieces.get(os.path.basename(base), 1)))
            for part in mod.parts:
                part_base = os.path.join(os.path.dirname(base), part)
                write_pieces(os.path.join(args.out, part_base),
                             g.source_files(base + ".h", part, rel(part_path(schema, part)), pieces.get(part, 1)))
    except SchemaError as e:
        print(e, file=sys.stderr)
        return 1
    except OSError as e:
        print("soapgen: %s: %s" % (e.filename, e.strerror), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
