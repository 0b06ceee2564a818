#!/usr/bin/env python3
"""Builds the help folder of the desktop: its pages and its full-text index.

  build_help.py pages TABLES FOLDER   writes into FOLDER a page for every page id of the
                                      help tables (src/ide/shell/help_tables.cpp), made
                                      from the titles of its rows, the contents ch.htm
                                      and the alphabetical index help_index.htm
  build_help.py index FOLDER          writes FOLDER/kova_help.idx from the pages of
                                      FOLDER (every *.htm but ch.htm and help_index.htm)

The index is seven blocks, each a 32-bit byte count (most significant byte first) and
that many bytes: page names, their offsets, page titles, their offsets, keyword texts,
postings (16-bit page, 16-bit count) and keyword records (text offset, posting count,
posting offset). Keywords are the words of a page's text in lower case, characters
outside ASCII written as "&#N;".
"""
import glob
import html
import html.parser
import os
import re
import struct
import sys

APL_FONT = "DejaVu Sans Mono"
MAX_BLOCK = 1 << 20

# The tables' sections, in the order of the contents page: the table, a page id prefix,
# the heading, and how a key is written as APL text.
SECTIONS = [
    ("HelpSC", "ch_020_010_047", "Control structures", lambda k: ":" + k.capitalize()),
    ("HelpPrimitives", "", "Primitive functions and operators", lambda k: k),
    ("HelpSysCmds", "", "System commands", lambda k: ")" + k),
    ("HelpQuads", "ch_020_070_", "System functions and variables", lambda k: "\u2395" + k),
    ("HelpQuads", "ch_020_071_", "Component files", lambda k: "\u2395" + k),
    ("HelpQuads", "ch_020_080_", "Object members", lambda k: "\u2395" + k),
    ("HelpQwi", "ch_030_020_", "Window objects: classes", lambda k: "'" + k + "'"),
    ("HelpQwi", "ch_030_030_", "Window objects: properties", lambda k: "'" + k + "'"),
    ("HelpQwi", "ch_030_040_", "Window objects: methods", lambda k: "'" + k + "'"),
    ("HelpQwi", "ch_030_050_", "Window objects: events", lambda k: "'" + k + "'"),
]


def read_tables(path):
    """{table: [(key, title, page)]} from the C++ source of the tables."""
    tables, current = {}, None
    row = re.compile(r'^\s*\{"((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)", "([^"]*)"\},')
    primitive = re.compile(r'^\s*\{(\d+), "((?:[^"\\]|\\.)*)", "([^"]*)"\},\s*//\s*(.*)$')
    for line in open(path, encoding="utf-8"):
        m = re.match(r"^const Help\w+ (Help\w+)\[", line)
        if m:
            current = tables.setdefault(m.group(1), [])
            continue
        m = primitive.match(line)
        if m and current is not None:
            symbol = m.group(4).strip()
            current.append(("\\" if symbol == "backslash" else symbol, m.group(2), m.group(3)))
            continue
        m = row.match(line)
        if m and current is not None:
            current.append((m.group(1).replace('\\"', '"').replace("\\\\", "\\"), m.group(2), m.group(3)))
    return tables


def entities(text):
    """HTML text: <, > and & escaped, characters outside ASCII as numeric entities."""
    return "".join(c if ord(c) < 128 else "&#%d;" % ord(c) for c in html.escape(text, quote=False))


def page_html(title, rows):
    body = "\n".join(f'<LI><FONT FACE="{APL_FONT}">{entities(apl)}</FONT> &mdash; {entities(t)}</LI>'
                     for apl, t in rows)
    return (f'<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">\n<HTML>\n<HEAD>\n<TITLE>{entities(title)}</TITLE>\n'
            '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=utf-8">\n</HEAD>\n<BODY>\n'
            f"<H2>{entities(title)}</H2>\n<UL>\n{body}\n</UL>\n<HR>\n"
            '<CENTER>[ <A HREF="ch.htm">Contents</A> | <A HREF="help_index.htm">Index</A> ]</CENTER>\n'
            "</BODY></HTML>\n")


def write_pages(tables_path, folder):
    tables = read_tables(tables_path)
    os.makedirs(folder, exist_ok=True)
    pages = {}  # page id: (title, [(apl text, title)])
    sections = []
    for table, prefix, heading, apl in SECTIONS:
        entries = []
        for key, title, page in tables.get(table, []):
            if prefix and not page.startswith(prefix):
                continue
            if table == "HelpQuads" and prefix == "ch_020_070_" and page.startswith(("ch_020_071_", "ch_020_080_")):
                continue
            if page not in pages:
                pages[page] = (heading if table == "HelpSC" else title, [])
                entries.append((page, pages[page][0]))
            pages[page][1].append((apl(key), title))
        sections.append((heading, entries))
    # Pages whose prefix no section claimed (the few outside the sections' numbers).
    for table in tables.values():
        for key, title, page in table:
            if page not in pages:
                pages[page] = (title, [(key, title)])
    for page, (title, rows) in pages.items():
        with open(os.path.join(folder, page + ".htm"), "w", encoding="utf-8") as f:
            f.write(page_html(title, rows))
    contents = []
    for heading, entries in sections:
        links = "\n".join(f'<LI><A HREF="{p}.htm">{entities(t)}</A></LI>' for p, t in entries)
        contents.append(f"<H3>{entities(heading)}</H3>\n<UL>\n{links}\n</UL>")
    with open(os.path.join(folder, "ch.htm"), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">\n<HTML>\n<HEAD>\n<TITLE>KOVA Help</TITLE>\n'
                '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=utf-8">\n</HEAD>\n<BODY>\n'
                "<H2>KOVA Help: Contents</H2>\n" + "\n".join(contents) +
                '\n<HR>\n<CENTER>[ <A HREF="help_index.htm">Index</A> ]</CENTER>\n</BODY></HTML>\n')
    topics = sorted(((apl, t, page) for page, (_, rows) in pages.items() for apl, t in rows),
                    key=lambda r: (r[0].lstrip("\u2395)':").lower(), r[0]))
    items = "\n".join(f'<LI><A HREF="{p}.htm"><FONT FACE="{APL_FONT}">{entities(a)}</FONT></A> &mdash; {entities(t)}</LI>'
                      for a, t, p in topics)
    with open(os.path.join(folder, "help_index.htm"), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">\n<HTML>\n<HEAD>\n<TITLE>KOVA Help: Index</TITLE>\n'
                '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=utf-8">\n</HEAD>\n<BODY>\n'
                f"<H2>KOVA Help: Index</H2>\n<UL>\n{items}\n</UL>\n"
                '<HR>\n<CENTER>[ <A HREF="ch.htm">Contents</A> ]</CENTER>\n</BODY></HTML>\n')
    return len(pages)


class PageText(html.parser.HTMLParser):
    """The title and the visible text of a page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title, self.text, self.in_title = "", [], False

    def handle_starttag(self, tag, attrs):
        self.in_title = tag == "title"

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        else:
            self.text.append(data)


def keywords_of(text):
    """Counts of the words of a text: runs of letters, digits, "_" and "-" and of
    characters outside ASCII, in lower case, those outside ASCII as entities."""
    counts = {}
    for word in re.findall(r"[A-Za-z0-9_\-\u0080-\U0010ffff]+", text):
        word = word.strip("-")
        if not word:
            continue
        key = "".join(c.lower() if ord(c) < 128 else "&#%d;" % ord(c) for c in word)
        counts[key] = counts.get(key, 0) + 1
    return counts


def write_index(folder):
    names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(folder, "*.htm"))
                   if os.path.basename(p) not in ("ch.htm", "help_index.htm"))
    if len(names) > 0xFFFF:
        sys.exit(f"{len(names)} pages: the index holds at most 65535")
    blocks = {k: bytearray() for k in ("names", "name_offsets", "titles", "title_offsets", "keywords",
                                       "postings", "records")}
    postings = {}
    for index, name in enumerate(names):
        parser = PageText()
        parser.feed(open(os.path.join(folder, name), encoding="utf-8", errors="replace").read())
        blocks["name_offsets"] += struct.pack(">I", len(blocks["names"]))
        blocks["names"] += name.encode("ascii") + b"\0"
        blocks["title_offsets"] += struct.pack(">I", len(blocks["titles"]))
        blocks["titles"] += entities(parser.title.strip()).encode("ascii") + b"\0"
        for word, count in keywords_of(parser.title + " " + " ".join(parser.text)).items():
            postings.setdefault(word, []).append((index, min(count, 0xFFFF)))
    for word in sorted(postings):
        blocks["records"] += struct.pack(">III", len(blocks["keywords"]), len(postings[word]), len(blocks["postings"]))
        blocks["keywords"] += word.encode("ascii") + b"\0"
        for page, count in postings[word]:
            blocks["postings"] += struct.pack(">HH", page, count)
    out = bytearray()
    for key in ("names", "name_offsets", "titles", "title_offsets", "keywords", "postings", "records"):
        if not 1 <= len(blocks[key]) <= MAX_BLOCK:
            sys.exit(f"the {key} block has {len(blocks[key])} bytes: an index block holds 1 to {MAX_BLOCK}")
        out += struct.pack(">I", len(blocks[key])) + blocks[key]
    path = os.path.join(folder, "kova_help.idx")
    with open(path + ".new", "wb") as f:
        f.write(out)
    os.replace(path + ".new", path)
    return len(names), len(postings)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "pages":
        write_pages(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "index":
        write_index(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
