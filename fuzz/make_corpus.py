#!/usr/bin/env python3
"""Writes the starting inputs of every fuzz target into one directory per
target, derived from the unit-test fixtures and the sample news files, so
that nothing binary has to be kept in the repository.

    fuzz/make_corpus.py OUTPUT_DIR

Text drop files come from the `std::vector<std::string> kName = {...}`
fixtures of tests/drop_files/*_test.cpp; the PCBoard records from the
record-building functions there (PatternRecord, PutText, PutLe16, PutLe32
and single-byte stores are replayed). A target whose fixture does not exist
(yet) gets a small built-in file instead, so every target starts somewhere.
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SEPARATOR = b"\n@@@@\n"  # as kPartSeparator in fuzz_common.h

# Fixture variable name (lower case, without the k) to the target it feeds.
TEXT_FIXTURES = {
    "doorsys": "door_sys",
    "callinfo": "callinfo",
    "dorinfo": "dorinfo",
    "userinfo": "userinfo",
    "sfdoors": "sfdoors",
    "tribbs": "tribbs",
    "chaintxt": "chain_txt",
    "chain": "chain_txt",
    "gtuser": "gtuser",
    "door32sys": "door32_sys",
}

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
    found = {}
    folder = ROOT / "tests" / "drop_files"
    for path in sorted(folder.glob("*_test.cpp")) + [folder / "sample_drop_files.h"]:
        source = path.read_text(encoding="latin-1")
        for m in re.finditer(r"std::vector<std::string>\s+k(\w+)\s*=\s*\{(.*?)\};", source, re.S):
            target = TEXT_FIXTURES.get(m.group(1).lower())
            if target:
                found.setdefault(target, []).append(literals(m.group(2)))
        # A one-line sample is kept as a single text.
        for m in re.finditer(r"std::string\s+k(\w+)\s*=\s*(\"[^;]*\");", source):
            target = TEXT_FIXTURES.get(m.group(1).lower())
            if target:
                found.setdefault(target, []).append(literals(m.group(2)))
    return found


def pattern_record(size, salt):
    return bytearray(((i * 37 + salt * 11 + 5) & 0xFF) for i in range(size))


def put_text(record, offset, length, text, pad=b" "):
    text = (text + pad * length)[:length]
    record[offset:offset + length] = text


def record_fixtures():
    """Records built by the PCBoard tests, by their size."""
    records = {}
    for path in sorted((ROOT / "tests" / "drop_files").glob("*_test.cpp")):
        source = path.read_text(encoding="latin-1")
        for body in re.findall(r"\n(?:std::string|static std::string) \w+\([^)]*\) \{\n(.*?)\n\}", source, re.S):
            start = re.search(r"std::string (\w+) = PatternRecord\((\d+),\s*(\w+)\)", body)
            if not start:
                continue
            name, size = start.group(1), int(start.group(2))
            salt = int(start.group(3)) if start.group(3).isdigit() else 0
            record = pattern_record(size, salt)
            for stmt in body.split(";"):
                stmt = stmt.strip()
                m = re.match(r"PutText\(%s, (\d+), (\d+), (?:std::string\(%s, (\d+)\)|%s)(?:, '(\\0|.)')?\)$"
                             % (name, LITERAL, LITERAL), stmt)
                if m:
                    text = unescape(m.group(3))[:int(m.group(4))] if m.group(3) is not None \
                        else unescape(m.group(5))
                    pad = b"\0" if m.group(6) == "\\0" else (m.group(6) or " ").encode()
                    put_text(record, int(m.group(1)), int(m.group(2)), text, pad)
                    continue
                m = re.match(r"PutLe(16|32)\(%s, (\d+), (-?\d+)\)$" % name, stmt)
                if m:
                    width = int(m.group(1)) // 8
                    value = int(m.group(3)) & ((1 << (8 * width)) - 1)
                    record[int(m.group(2)):int(m.group(2)) + width] = value.to_bytes(width, "little")
                    continue
                m = re.match(r"%s\[(\d+)\] = (?:char\()?(-?\d+)\)?$" % name, stmt)
                if m:
                    record[int(m.group(1))] = int(m.group(2)) & 0xFF
            records.setdefault(size, []).append(bytes(record))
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


def b(items):
    return [s.encode("latin-1") for s in items]


# Used where the unit tests have no fixture of their own.
BUILT_IN = {
    "door_sys": [b(["COM1:", "2400", "8", "1", "19200", "Y", "N", "Y", "N", "JOHN SMITH",
                    "SPRINGFIELD", "555-1212", "555-3434", "SECRET", "30", "42", "03/14/93",
                    "3600", "60", "GR", "23", "Y", "1", "1", "12/31/99", "17", "Z", "5", "7",
                    "100", "1024", "01/02/60", "C:\\PCB", "C:\\GEN", "SYSOP", "JOHNNY",
                    "02:00", "Y", "Y", "N", "7", "0", "03/13/93", "11:30", "10:15", "10", "1",
                    "200", "300", "A COMMENT", "4", "9"])],
    "callinfo": [b(["JOHN SMITH", "0", "SPRINGFIELD", "30", "60", "COLOR", "SECRET", "17", "5",
                    "X", "11:30 03/14/93", "1,2", "1", "1024", "100", "0", "555-1212",
                    "03/13/93 10:15", "N", "Z", "03/13/93", "42", "23", "X", "5", "7", "X",
                    "REMOTE", "COM1", "01/02/60", "19200", "X", "MNP", "X", "2", "X"])],
    "dorinfo": [b(["BOARD", "SYSOP", "NAME", "COM1", "2400 BAUD,N,8,1", "0", "JOHN", "SMITH",
                   "SPRINGFIELD", "1", "30", "60", "X"])],
    "userinfo": [b(["JOHN SMITH", "2400", "X", "X", "Y", "11:30", "X", "60", "X", "1", "2", "X",
                    "3", "X", "JOHNNY", "X", "4", "5", "03/13/93"])],
    "sfdoors": [b(["17", "JOHN SMITH", "SECRET", "JOHN", "2400", "1", "60", "1", "X", "TRUE",
                   "30", "5", "7", "90", "41400", "3", "X", "X", "X", "X", "TRUE", "X", "X", "2",
                   "4", "1", "1024", "100", "200", "300", "555-1212", "SPRINGFIELD", "X"])],
    "tribbs": [b(["17", "JOHN SMITH", "SECRET", "30", "N", "Y", "60", "555-1212", "SPRINGFIELD",
                  "01/02/60", "2", "1", "2400", "19200", "X", "Y", "BOARD", " SYSOP NAME "])],
    "chain_txt": [b(["17", "JOHNNY", "JOHN SMITH", "X", "X", "X", "X", "03/13/93", "X", "23",
                     "30", "X", "0", "1", "X", "3599", "X", "X", "X", "2400", "1", "X", "X",
                     "41400", "X", "100", "5", "200", "7"])],
    "gtuser": [b(["A JOHN SMITH X 2400,2400 ANSI 03/13/93 60 90 11:30"]),
               b(["z JOHN ; SY LOCAL NONE 03/13/93 60 45 23:50"])],
}


def pcb_dat(line78):
    lines = [b"X"] * 119
    lines[28] = b"USERS"
    lines[77] = line78
    return dos(lines)


def drop_inputs():
    fixtures = text_fixtures()
    inputs = {}
    for target, builtin in BUILT_IN.items():
        for lines in fixtures.get(target, builtin):
            inputs.setdefault(target, []).extend(variants(lines))
    # USERINFO.DAT is read after the DOOR.SYS beside it.
    door = fixtures.get("door_sys", BUILT_IN["door_sys"])[0]
    inputs["userinfo"] = [u + SEPARATOR + dos(door) for u in inputs["userinfo"]]

    records = record_fixtures()
    sys_records = records.get(128) or [bytes(pattern_record(128, 1))]
    user_records = records.get(400) or [bytes(pattern_record(400, 2))]
    users_records = records.get(258) or [bytes(pattern_record(258, 9))]
    user_file = b"".join(user_records[:1] * 3)
    for sys_record in sys_records:
        for line78 in (b"-1", b"0"):
            inputs.setdefault("pcboard_sys", []).append(
                sys_record + SEPARATOR + pcb_dat(line78) + SEPARATOR + user_file)
            for users in users_records:
                inputs.setdefault("users_sys", []).append(
                    users + SEPARATOR + sys_record + SEPARATOR + pcb_dat(line78) + SEPARATOR +
                    user_file)
    return inputs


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


DROP_NAMES = {"door_sys": b"DOOR.SYS", "callinfo": b"c:\\bbs\\callinfo.bbs",
              "dorinfo": b"DORINFO2.DEF", "sfdoors": b"SFDOORS.DAT", "tribbs": b"TRIBBS.SYS",
              "chain_txt": b"CHAIN.TXT", "gtuser": b"GTUSER.BBS"}
CALLERS = [b"\x1b[1;1R\r13\r\r\rq\r", b"\r1\r\r\rE\rG\rD\rZ\r2\r\x08\x08Q\r",
           b"\rD\rQ\rA\r99\r\r", b""]


def session_inputs(drops):
    """Whole calls: command tail, configuration, drop file, caller's bytes."""
    out = []
    for target, name in DROP_NAMES.items():
        drop = drops.get(target, [b""])[0]
        for number, caller in enumerate(CALLERS):
            tail = [b"NEWS.CFG", b"news.cfg /5 /FD", b"NEWS.CFG /%IRQ%", b"LOCAL"][number]
            config = dos([name, b"The Board", b"Sysop", b"Name", b"2", b"1", b"", b"N" if number else b"Y"])
            out.append(SEPARATOR.join([tail, config, drop, caller]))
    # With the carrier dropped part-way, and with the sysop at the keyboard.
    door = drops["door_sys"][0]
    config = dos([b"DOOR.SYS", b"The Board", b"Sysop", b"Name", b"", b"Y"])
    for extra in [b"\xf4\x01", b"\x00\x10", b"\xff\xff\x00\x48\x00\x50\x00\x47\x00\x3d",
                  b"\xff\xff\x00\x44hello\r\x1b\x00\x43\x00\x43\x00\x42"]:
        out.append(SEPARATOR.join([b"NEWS.CFG", config, door, CALLERS[1], extra]))
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = pathlib.Path(sys.argv[1])
    news = news_lines()
    drops = drop_inputs()
    corpora = {"fuzz_drop_" + k: v for k, v in drops.items()}
    corpora["fuzz_session"] = session_inputs(drops)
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
