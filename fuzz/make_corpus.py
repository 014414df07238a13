#!/usr/bin/env python3
"""Writes the starting inputs of every fuzz target into one directory per
target, derived from the unit-test fixtures and the sample news files, so
that nothing binary has to be kept in the repository.

    fuzz/make_corpus.py OUTPUT_DIR

Text drop files come from the `std::vector<std::string> kName = {...}`
fixtures of tests/drop_files (every one: the drop-file target runs every
format on every input); the PCBoard records from the record-building
functions there (PatternRecord, PutText, PutLe16, PutLe32 and single-byte
stores are replayed). The drop-file names a whole call starts from are the
`.name` of the format tables in src/session.
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SEPARATOR = b"\n@@@@\n"  # as kPartSeparator in fuzz_common.h

ESCAPES = {"n": b"\n", "r": b"\r", "t": b"\t", "0": b"\0", "\\": b"\\", '"': b'"', "'": b"'",
           "a": b"\a", "b": b"\b", "f": b"\f", "v": b"\v", "e": b"\x1b"}


def unescape(body):
    """The bytes of a C++ string literal's body."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("latin-1", "replace")
            i += 1
            continue
        nxt = body[i + 1]
        if nxt == "x":
            m = re.match(r"[0-9a-fA-F]{1,2}", body[i + 2:])
            out.append(int(m.group(0), 16))
            i += 2 + len(m.group(0))
        elif nxt in "01234567" and re.match(r"[0-7]{1,3}", body[i + 1:]):
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            out += ESCAPES.get(nxt, nxt.encode("latin-1", "replace"))
            i += 2
    return bytes(out)


LITERAL = r'"((?:[^"\\]|\\.)*)"'


def literals(text):
    """Adjacent literals joined, as the compiler joins them."""
    items = []
    for m in re.finditer(LITERAL + r"|(,)", text):
        if m.group(2):
            items.append(None)
        else:
            if items and items[-1] is not None:
                items[-1] += unescape(m.group(1))
            else:
                items.append(unescape(m.group(1)))
    return [i for i in items if i is not None]


def text_fixtures():
    """The line lists of every text fixture, in file order."""
    found = []
    folder = ROOT / "tests" / "drop_files"
    for path in sorted(folder.glob("*_test.cpp")) + [folder / "sample_drop_files.h"]:
        source = path.read_text(encoding="latin-1")
        for m in re.finditer(r"std::vector<std::string>\s+k\w+\s*=\s*\{(.*?)\};", source, re.S):
            lines = literals(m.group(1))
            if lines:
                found.append(lines)
        # A one-line sample is kept as a single text.
        for m in re.finditer(r"std::string\s+k\w+\s*=\s*(\"[^;]*\");", source):
            found.append(literals(m.group(1)))
    return found


def drop_file_names():
    """The names the format tables of src/session give their files."""
    names = []
    for path in sorted((ROOT / "src" / "session").glob("*.cpp")):
        names += re.findall(r'\.name = "([^"]+)"', path.read_text(encoding="latin-1"))
    return [name.encode("latin-1") for name in names]


def pattern_record(size, salt):
    return bytearray(((i * 37 + salt * 11 + 5) & 0xFF) for i in range(size))


def put_text(record, offset, length, text, pad=b" "):
    text = (text + pad * length)[:length]
    record[offset:offset + length] = text


def record_functions():
    """The record-building functions of the drop-file tests and their
    fixtures: name to (parameter, body)."""
    functions = {}
    folder = ROOT / "tests" / "drop_files"
    for path in sorted(folder.glob("*_test.cpp")) + sorted(folder.glob("*.h")):
        source = path.read_text(encoding="latin-1")
        pattern = r"\n(?:inline |static )?std::string (\w+)\((?:\w+ (\w+))?\) \{\n(.*?)\n\}"
        for name, parameter, body in re.findall(pattern, source, re.S):
            functions.setdefault(name, (parameter, body))
    return functions


def replay(functions, name, argument=None):
    """The record function `name` builds (called with `argument`): its
    PatternRecord, or the record of the function it starts from, with the
    PutText, PutLe16, PutLe32 and single-byte stores replayed. None for a
    function that builds no record."""
    parameter, body = functions[name]
    if parameter and argument is not None:
        body = re.sub(r"\b%s\b" % parameter, str(argument), body)
    start = re.search(r"std::string (\w+) = PatternRecord\((\d+),\s*(\w+)\)", body)
    if start:
        record = pattern_record(int(start.group(2)), int(start.group(3)) if start.group(3).isdigit() else 0)
    else:
        start = re.search(r"std::string (\w+) = (\w+)\((-?\d*)\)", body)
        if not start or start.group(2) not in functions:
            return None
        built = replay(functions, start.group(2), int(start.group(3)) if start.group(3) else None)
        if built is None:
            return None
        record = bytearray(built)
    variable = start.group(1)
    for stmt in body.split(";"):
        stmt = stmt.strip()
        m = re.match(r"PutText\(%s, (\d+), (\d+), (?:std::string\(%s, (\d+)\)|%s)(?:, '(\\0|.)')?\)$"
                     % (variable, LITERAL, LITERAL), stmt)
        if m:
            text = unescape(m.group(3))[:int(m.group(4))] if m.group(3) is not None else unescape(m.group(5))
            pad = b"\0" if m.group(6) == "\\0" else (m.group(6) or " ").encode()
            put_text(record, int(m.group(1)), int(m.group(2)), text, pad)
            continue
        m = re.match(r"PutLe(16|32)\(%s, (\d+), (-?\d+)\)$" % variable, stmt)
        if m:
            width = int(m.group(1)) // 8
            value = int(m.group(3)) & ((1 << (8 * width)) - 1)
            record[int(m.group(2)):int(m.group(2)) + width] = value.to_bytes(width, "little")
            continue
        m = re.match(r"%s\[(\d+)\] = (?:char\()?(-?\d+)\)?$" % variable, stmt)
        if m:
            record[int(m.group(1))] = int(m.group(2)) & 0xFF
    return bytes(record)


def record_fixtures():
    """Records built by the PCBoard tests, by their size; a function that
    takes the caller's record number is built for record 2."""
    functions = record_functions()
    records = {}
    for name, (parameter, _) in functions.items():
        record = replay(functions, name, 2 if parameter else None)
        if record is not None:
            records.setdefault(len(record), []).append(record)
    return records


def dos(lines, end=b"\r\n"):
    return b"".join(line + end for line in lines)


def variants(lines):
    """The fixture whole, cut short at a few line counts, and with bare LFs."""
    out = [dos(lines), dos(lines, b"\n")]
    for cut in sorted({1, len(lines) // 4, len(lines) // 2, (3 * len(lines)) // 4}):
        if 0 < cut < len(lines):
            out.append(dos(lines[:cut]))
    return out


def pcb_dat(line78):
    lines = [b"X"] * 119
    lines[28] = b"USERS"
    lines[77] = line78
    return dos(lines)


def drop_inputs():
    """Each fixture alone and cut short, each after another (a reader that
    reads a second file first, as USERINFO.DAT its DOOR.SYS), and the
    PCBoard records with the PCBOARD.DAT and user file they read."""
    fixtures = text_fixtures()
    inputs = []
    for lines in fixtures:
        inputs.extend(variants(lines))
    for first in fixtures:
        for second in fixtures:
            if first is not second:
                inputs.append(dos(first) + SEPARATOR + dos(second))

    records = record_fixtures()
    sys_records = records.get(128) or [bytes(pattern_record(128, 1))]
    user_records = records.get(400) or [bytes(pattern_record(400, 2))]
    users_records = records.get(258) or [bytes(pattern_record(258, 9))]
    user_file = b"".join(user_records[:1] * 3)
    for sys_record in sys_records:
        for line78 in (b"-1", b"0"):
            inputs.append(sys_record + SEPARATOR + pcb_dat(line78) + SEPARATOR + user_file)
            for users in users_records:
                inputs.append(sys_record + SEPARATOR + pcb_dat(line78) + SEPARATOR + user_file +
                              SEPARATOR + users)
    return inputs, fixtures


def news_lines():
    lines = []
    for path in sorted((ROOT / "sample").glob("*.usa")):
        lines.append(path.read_bytes())
    return lines


def screen_inputs(news):
    ansi = [b"\x1b[5;10f\x1b[1;33;44mHi\x1b[0m", b"\x1b[2J\x1b[0K\x1b[s\x1b[24;1Hx\x1b[u",
            b"\x1b[1;31;40m Press (\x1b[0m\x1b[1;37;40m\x1b[5;37;40mENTER\x1b[0m\r\n",
            b"\x1b[6n\x1b[A\x1b[B\x1b[C\x1b[D\x1b[7m\t\x08\x07\x0c"]
    return ansi + [n[:600] for n in news]


def display_inputs(news):
    codes = [b" Press (%}ENTER}) to Continue ", b"%*{dim blink{!", b"Thank you for using ^Gazette^",
             b"Please wait while |Board| reloads.", b"@lone @ and `green` ~blue~ *^dim^"]
    return codes + [n[:300] for n in news[:4]]


def input_inputs():
    return [b"13\r", b"Q\r", b"abc\x08\x08\r", b"\x1b[6n" + b"x" * 100 + b" y" * 50 + b"\r",
            b"\x00\x48\x00\x50\x00\x44", b"\xff\xfe\x7f\x1b\x08\r\n"]


CALLERS = [b"\x1b[1;1R\r13\r\r\rq\r", b"\r1\r\r\rE\rG\rD\rZ\r2\r\x08\x08Q\r",
           b"\rD\rQ\rA\r99\r\r", b""]


def session_inputs(fixtures):
    """Whole calls: command tail, configuration, drop file, caller's bytes;
    every drop-file name with every fixture, a caller each in turn."""
    out = []
    turn = 0
    for name in drop_file_names():
        for lines in fixtures:
            number = turn % len(CALLERS)
            turn += 1
            tail = [b"NEWS.CFG", b"news.cfg /5 /FD", b"NEWS.CFG /%IRQ%", b"LOCAL"][number]
            config = dos([name, b"The Board", b"Sysop", b"Name", b"2", b"1", b"", b"N" if number else b"Y"])
            out.append(SEPARATOR.join([tail, config, dos(lines), CALLERS[number]]))
    # With the carrier dropped part-way, and with the sysop at the keyboard.
    config = dos([b"DOOR.SYS", b"The Board", b"Sysop", b"Name", b"", b"Y"])
    for lines in fixtures:
        for extra in [b"\xf4\x01", b"\x00\x10", b"\xff\xff\x00\x48\x00\x50\x00\x47\x00\x3d",
                      b"\xff\xff\x00\x44hello\r\x1b\x00\x43\x00\x43\x00\x42"]:
            out.append(SEPARATOR.join([b"NEWS.CFG", config, dos(lines), CALLERS[1], extra]))
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = pathlib.Path(sys.argv[1])
    news = news_lines()
    drops, fixtures = drop_inputs()
    corpora = {"fuzz_drop_files": drops}
    corpora["fuzz_session"] = session_inputs(fixtures)
    corpora["fuzz_screen_model"] = screen_inputs(news)
    corpora["fuzz_display_text"] = display_inputs(news)
    corpora["fuzz_get_input"] = input_inputs()
    corpora["fuzz_news_reader"] = news
    corpora["fuzz_feed_parser"] = [path.read_bytes() for path in
                                   sorted((ROOT / "tests" / "feeds" / "fixtures").rglob("*.xml"))]
    corpora["fuzz_telnet"] = [b"\xff\xfd\x01\xff\xfb\x03abc\xff\xff\r\x00\r\n",
                              b"\xff\xfa\x18\x00xterm\xff\xf0\xff\xfe\x00\xff\xfc\x22",
                              b"\xff\xfb\x00\xff\xfd\x00\r\x00x\xff\xf1\xff"]
    for target, items in corpora.items():
        directory = out / target
        directory.mkdir(parents=True, exist_ok=True)
        for number, data in enumerate(items):
            (directory / ("start-%03d" % number)).write_bytes(data)
    print("starting inputs for %d targets in %s" % (len(corpora), out))


if __name__ == "__main__":
    main()
