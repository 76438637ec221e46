#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt for the plug-in from what the build really contains.

What goes in is read from the build, not listed by hand:
  - the JUCE modules compiled in: the members of the shared-code archive;
  - the libraries linked: the symbols the archive leaves undefined (curl_*, png_*, FT_*, ...);
  - the parts of the VST3 SDK and LV2 that JUCE compiles in: the plug-in formats built, the
    VST3 SDK symbols the archive defines and whether JUCE's LV2 support libraries have code;
  - the C and C++ runtime every program built by this compiler links.
Each library's shared object is found through the compiler, its soname read with readelf and its
Debian package with dpkg; the notices are that package's /usr/share/doc/<package>/copyright, with
the Debian packaging's own entries left out. The typeface's notice is the font package's
LICENSE_FONT.

Debian's copyright files refer to the full text of common licences by their path in
/usr/share/common-licenses, which only a Debian system has: every licence file a section cites is
appended once, in a last section, read from that folder (--common-licenses) at build time. A
citation of a file the folder does not hold, or of the folder without a file name, fails the run.

With --table it also writes the resource table that embeds the text (namespace TalmNoticesData:
namedResourceList, originalFilenames, getNamedResource, getNamedResourceOriginalFilename), the
same kind of table as the framework's binary resources. Both files are only rewritten when they
change.
"""
import argparse
import os
import re
import subprocess
import sys
import textwrap

RULE = "=" * 78

# Libraries the plug-in may link, each recognised by the symbols the code calls.
LINKABLE = [
    # (name, link name, symbol prefixes)
    ("libsodium", "sodium", ("crypto_", "sodium_", "randombytes_")),
    ("FFTW", "fftw3f", ("fftwf_",)),
    ("libcurl", "curl", ("curl_",)),
    ("FreeType", "freetype", ("FT_",)),
    ("zlib", "z", ("inflate", "deflate")),
    ("libpng", "png16", ("png_",)),
    ("libjpeg-turbo", "jpeg", ("jpeg_",)),
    ("Expat", "expat", ("XML_",)),
]

# The runtime of every C++ program this compiler builds for Linux.
RUNTIME = [
    ("GNU C Library", ("libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"), "LGPL-2.1+",
     [(r"^\* Most of the GNU C library", r"^\* ")]),
    ("GCC runtime libraries", ("libstdc++.so.6", "libgcc_s.so.1"),
     "GPL-3+ with the GCC Runtime Library Exception 3.1",
     [(r"^The following runtime libraries are licensed", r"^The libbacktrace library"),
      (r"^GCC RUNTIME LIBRARY EXCEPTION", r"^libquadmath")]),
]


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, errors="replace").stdout


# --- the archive -------------------------------------------------------------------------------

def read_archive(path):
    """Members, symbols defined, symbols left undefined, and the members that define code."""
    members = [m for m in run("ar", "t", path).split("\n") if m]
    defined, undefined, with_code = set(), set(), set()
    for line in run("nm", "-A", path).split("\n"):
        # archive:member:      U name   |   archive:member:0000 T name
        m = re.match(r"^.*?:([^:]+\.o):\s*(?:[0-9a-fA-F]+\s+)?([A-Za-z])\s+(\S+)$", line)
        if not m:
            continue
        member, kind, name = m.groups()
        if kind == "U":
            undefined.add(name)
        else:
            defined.add(name)
            if kind in "TtWw":
                with_code.add(member)
    return members, defined, undefined - defined, with_code


def juce_modules(members, modules_dir):
    """The JUCE modules whose code is among the archive's members."""
    known = set(os.listdir(modules_dir))
    found = set()
    for m in members:
        base = m.split(".")[0]
        while base and base not in known:
            base = base.rsplit("_", 1)[0] if "_" in base else ""
        if base:
            found.add(base)
    return sorted(found)


# --- where a library comes from ----------------------------------------------------------------

def library_file(compiler, file_name):
    path = run(compiler, "-print-file-name=" + file_name).strip()
    return os.path.realpath(path) if os.path.isabs(path) and os.path.exists(path) else None


def soname(path):
    m = re.search(r"Library soname: \[([^\]]+)\]", run("readelf", "-d", path))
    return m.group(1) if m else os.path.basename(path)


def package_of(path):
    candidates = [path]
    if path.startswith("/usr/lib/"):
        candidates.append(path[len("/usr"):])
    elif path.startswith("/lib/"):
        candidates.append("/usr" + path)
    for p in candidates:
        r = subprocess.run(["dpkg", "-S", p], capture_output=True, text=True)
        if r.returncode == 0 and r.stdout:
            return r.stdout.split(":")[0].strip()
    raise SystemExit(f"make_notices: no Debian package holds {path}")


def copyright_text(package):
    path = f"/usr/share/doc/{package}/copyright"
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


# --- Debian copyright files ----------------------------------------------------------------------

def paragraphs(text):
    """Machine-readable copyright paragraphs as lists of (field, [lines])."""
    result, current, field = [], [], None
    for line in text.split("\n") + [""]:
        if not line.strip():
            if current:
                result.append(current)
            current, field = [], None
        elif line[0] in " \t" and current:
            current[-1][1].append(line)
        else:
            key, _, value = line.partition(":")
            current.append((key.strip(), [value.strip()] if value.strip() else []))
    return result


def field(paragraph, name):
    for key, lines in paragraph:
        if key.lower() == name.lower():
            return lines
    return None


def body(lines):
    """Continuation lines of a field as text: the leading space dropped, '.' as a blank line."""
    out = []
    for line in lines:
        s = line[1:] if line.startswith(" ") else line.lstrip("\t")
        out.append("" if s.strip() == "." else s.rstrip())
    return out


def is_machine_readable(text):
    return text.startswith("Format:") and "copyright-format" in text.split("\n", 1)[0]


def licence_names(value):
    names = re.split(r"\s+(?:or|and)\s+|,\s*", value.strip())
    return [n.strip() for n in names if n.strip()]


def render_dep5(text, keep=lambda files: True):
    """The Files paragraphs that `keep` accepts (never the Debian packaging's own) and the full
    text of every licence they name."""
    paras = paragraphs(text)
    licences = {}
    for p in paras:
        if field(p, "Files") is None and field(p, "License"):
            lines = field(p, "License")
            licences[lines[0]] = body(lines[1:])

    out, named = [], []
    for p in paras:
        files = field(p, "Files")
        if files is None:
            continue
        patterns = " ".join(files).split()
        if all(f.startswith("debian/") for f in patterns) or not keep(patterns):
            continue
        lic = field(p, "License") or ["(none given)"]
        out.extend(textwrap.wrap("Files: " + " ".join(patterns), 92, subsequent_indent="       ",
                                 break_on_hyphens=False, break_long_words=False))
        copyright_lines = field(p, "Copyright") or []
        if copyright_lines:
            out.append("Copyright: " + copyright_lines[0].strip())
            out.extend("           " + c.strip() for c in copyright_lines[1:])
        out.append("License: " + lic[0])
        if len(lic) > 1:
            out.extend("  " + l if l else "" for l in body(lic[1:]))
        out.append("")
        for n in licence_names(lic[0]):
            if n not in named:
                named.append(n)

    for n in named:
        if n in licences and licences[n]:
            out.append("License: " + n)
            out.extend("  " + l if l else "" for l in licences[n])
            out.append("")
    return out


def excerpt(text, spans):
    """The parts of a free-form copyright file between each (start, end) pair of line patterns;
    the whole file when a start is missing."""
    lines = text.split("\n")
    out = []
    for start, end in spans:
        first = next((i for i, l in enumerate(lines) if re.match(start, l)), None)
        if first is None:
            return lines
        last = next((i for i in range(first + 1, len(lines)) if re.match(end, lines[i])), len(lines))
        out.extend(l.rstrip() for l in lines[first:last])
    return out


def trim(lines):
    while lines and not lines[-1].strip():
        lines = lines[:-1]
    while lines and not lines[0].strip():
        lines = lines[1:]
    return lines


# --- the document --------------------------------------------------------------------------------

class Section:
    def __init__(self, name, licence, lines):
        self.name, self.licence, self.lines = name, licence, trim(lines)


def juce_section(args, members, defined, with_code):
    text = copyright_text(args.juce_package)
    modules = juce_modules(members, args.juce_modules)
    paras = paragraphs(text)
    excluded = " ".join(field(paras[0], "Files-Excluded") or [])
    isc = []
    for p in paras:
        files = field(p, "Files")
        lic = field(p, "License")
        if files and lic and lic[0] == "ISC" and any(f.startswith("modules/juce_") and "format_types" not in f
                                                     for f in " ".join(files).split()):
            isc = [f.split("/")[1] for f in " ".join(files).split() if f.startswith("modules/juce_")]
    isc_in = [m for m in modules if m in isc]

    lines = wrap("JUCE is used here under the GNU General Public License version 3, from Raw Material "
                 "Software Ltd. Of the modules compiled in, " + join_words(isc_in) + " are under the ISC licence.")
    lines += [""] + wrap("Modules compiled in: " + ", ".join(modules)) + [""]
    system_copies = [name for name, path in (("zlib", "zlib/"), ("libpng", "pnglib/"), ("libjpeg", "jpglib/"))
                     if path in excluded]
    if system_copies:
        lines += wrap("Debian's JUCE leaves out its own copies of " + join_words(system_copies) + " and uses "
                      "the system's libraries instead; they have entries of their own below.") + [""]

    def core(files):
        # The whole tree, and the modules compiled in (their plug-in format SDKs come below).
        # Oboe is JUCE's Android audio back end, never compiled here.
        return files == ["*"] or any(f.startswith("modules/") and f.split("/")[1] in modules
                                     and "format_types/" not in f and "/oboe/" not in f for f in files)
    lines += render_dep5(text, core)

    vst3 = "VST3" in args.format or any("Steinberg" in s for s in defined)
    if vst3:
        lines += ["-- VST3 SDK (compiled in by JUCE) --", ""]
        lines += render_dep5(text, lambda files: any("VST3_SDK" in f for f in files))
    if "LV2" in args.format:
        libs_compiled = any("lv2_libs" in m for m in with_code)
        lines += ["-- LV2 (compiled in by JUCE) --", ""]
        lines += render_dep5(text, lambda files: any(("LV2_SDK/lv2/" in f) or (libs_compiled and "LV2_SDK/*/*" in f)
                                                     for f in files))
    return Section("JUCE", "GPL-3.0; " + join_words(isc_in) + " under the ISC licence", lines)


def wrap(text, width=92):
    return textwrap.wrap(text, width, break_on_hyphens=False)


def join_words(words):
    words = list(words)
    if len(words) <= 1:
        return "".join(words)
    return ", ".join(words[:-1]) + " and " + words[-1]


def font_section(args):
    with open(os.path.join(args.fonts, "LICENSE_FONT"), encoding="utf-8") as f:
        return Section("DM Sans typeface", "SIL Open Font License 1.1", f.read().split("\n"))


def summary(paras):
    """The licence of the whole tree; without one, the licences of its parts, most used first."""
    counts = {}
    for p in paras:
        files, lic = field(p, "Files"), field(p, "License")
        if files is None or not lic:
            continue
        patterns = " ".join(files).split()
        if patterns == ["*"]:
            return lic[0]
        if all(f.startswith("debian/") for f in patterns):
            continue
        for n in licence_names(lic[0]):
            counts[n] = counts.get(n, 0) + 1
    return ", ".join(sorted(counts, key=lambda n: (-counts[n], n))) or "see below"


def library_section(name, sonames, package, licence, lines):
    head = ["Linked as: " + ", ".join(sonames) + " (Debian package " + package + ")", ""]
    return Section(name, licence, head + lines)


def linked_sections(args, undefined):
    sections = []
    for name, link, prefixes in LINKABLE:
        if not any(s.startswith(prefixes) for s in undefined):
            continue
        path = library_file(args.compiler, "lib" + link + ".so")
        if path is None:
            raise SystemExit(f"make_notices: the compiler finds no lib{link}.so")
        package = package_of(path)
        text = copyright_text(package)
        if is_machine_readable(text):
            licence = summary(paragraphs(text))
            lines = render_dep5(text)
        else:
            licence, lines = "see below", text.split("\n")
        sections.append(library_section(name, [soname(path)], package, licence, lines))

    for name, sonames, licence, spans in RUNTIME:
        path = library_file(args.compiler, sonames[0])
        if path is None:
            raise SystemExit(f"make_notices: the compiler finds no {sonames[0]}")
        package = package_of(path)
        sections.append(library_section(name, list(sonames), package, licence,
                                        excerpt(copyright_text(package), spans)))
    return sections


COMMON_LICENSES = "/usr/share/common-licenses"
CITATION = re.compile(re.escape(COMMON_LICENSES) + r"/([A-Za-z0-9][A-Za-z0-9+_.-]*[A-Za-z0-9+])")


def cited_licences(sections):
    """The licence files the sections cite, in the order of their first citation."""
    cited = []
    for s in sections:
        for line in s.lines:
            for m in CITATION.finditer(line):
                if m.group(1) not in cited:
                    cited.append(m.group(1))
            rest = CITATION.sub("", line)
            if "common-licenses" in rest:
                raise SystemExit(f"make_notices: the {s.name} section cites a common licence without naming "
                                 f"its file, so its text cannot be added: {line.strip()}")
    return cited


def licence_texts_section(sections, folder):
    """The full text of every cited licence file, each once (names that are links to the same file,
    as GPL to GPL-3, share one text); None when nothing is cited."""
    cited = cited_licences(sections)
    if not cited:
        return None
    texts = []  # (real path, [cited names], text)
    for name in cited:
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            raise SystemExit(f"make_notices: the notices cite {COMMON_LICENSES}/{name}, but {path} does not "
                             "exist: its text cannot be added")
        real = os.path.realpath(path)
        for t in texts:
            if t[0] == real:
                t[1].append(name)
                break
        else:
            with open(path, encoding="utf-8", errors="replace") as f:
                texts.append((real, [name], f.read()))

    lines = wrap("The sections above quote Debian's copyright files, which refer to the full text of "
                 "these licences in " + COMMON_LICENSES + " on a Debian system. Those texts follow, "
                 "each once.") + [""]
    for _, names, text in texts:
        lines += ["-- " + " = ".join(COMMON_LICENSES + "/" + n for n in names) + " --", ""]
        lines += trim(text.split("\n")) + [""]
    return Section("Licence texts", join_words(n for _, names, _ in texts for n in names), lines)


def document(args):
    members, defined, undefined, with_code = read_archive(args.archive)
    sections = [juce_section(args, members, defined, with_code), font_section(args)]
    sections += linked_sections(args, undefined)
    texts = licence_texts_section(sections, args.common_licenses)
    if texts is not None:
        sections.append(texts)

    out = [args.product + " -- third-party notices", "",
           args.product + " includes the software and the typeface listed below. Their licences",
           "require these notices to accompany it.", "",
           "Contents:"]
    for i, s in enumerate(sections, 1):
        out.append(f"   {i}. {s.name} ({s.licence})")
    for i, s in enumerate(sections, 1):
        out += ["", RULE, f"{i}. {s.name}", "   " + s.licence, RULE, ""]
        out += s.lines
    return "\n".join(l.rstrip() for l in out) + "\n"


def resource_name(file_name):
    """The table's name for a file: letters and digits kept, dots made underscores."""
    return "".join(c if c.isalnum() else "_" for c in file_name if c.isalnum() or c == ".")


def name_hash(name):
    """31 * h + c over the name's bytes as signed characters, in 32 bits."""
    h = 0
    for b in name.encode("utf-8"):
        c = b - 256 if b > 127 else b
        h = (31 * h + c) & 0xFFFFFFFF
    return h


def table(data, file_name):
    name = resource_name(file_name)
    rows = []
    for i in range(0, len(data), 24):
        rows.append("    " + ",".join(str(b) for b in data[i:i + 24]) + ",")
    return "\n".join([
        "// Generated by tools/notices/make_notices.py from " + file_name + "; do not edit.",
        "#include <cstring>",
        "",
        "namespace TalmNoticesData",
        "{",
        "static const unsigned char data0[] =",
        "{",
        *rows,
        "    0",
        "};",
        "",
        "const char* namedResourceList[] = { \"" + name + "\" };",
        "const char* originalFilenames[] = { \"" + file_name + "\" };",
        "",
        "const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)",
        "{",
        "    unsigned int hash = 0;",
        "    if (resourceNameUTF8 != nullptr)",
        "        while (*resourceNameUTF8 != 0)",
        "            hash = 31 * hash + (unsigned int) (signed char) *resourceNameUTF8++;",
        "",
        "    if (hash == 0x%08xu)" % name_hash(name),
        "    {",
        "        dataSizeInBytes = %d;" % len(data),
        "        return (const char*) data0;",
        "    }",
        "    dataSizeInBytes = 0;",
        "    return nullptr;",
        "}",
        "",
        "const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)",
        "{",
        "    if (resourceNameUTF8 != nullptr && std::strcmp (resourceNameUTF8, namedResourceList[0]) == 0)",
        "        return originalFilenames[0];",
        "    return nullptr;",
        "}",
        "} // namespace TalmNoticesData",
        ""])


def write_if_changed(path, text):
    old = None
    if os.path.exists(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            old = f.read()
    if text != old:
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--archive", required=True, help="the plug-in's shared-code archive")
    parser.add_argument("--format", action="append", default=[], help="a plug-in format built (VST3, LV2)")
    parser.add_argument("--compiler", default="c++")
    parser.add_argument("--juce-modules", required=True, help="the JUCE modules folder")
    parser.add_argument("--juce-package", default="juce-modules-source")
    parser.add_argument("--fonts", required=True, help="the DM Sans font package folder")
    parser.add_argument("--common-licenses", default=COMMON_LICENSES,
                        help="where the cited licence files are read from")
    parser.add_argument("--product", default="Veyrant Spectrum Analyzer")
    parser.add_argument("--out", required=True, help="the notices text")
    parser.add_argument("--table", help="the resource table's C++ source")
    args = parser.parse_args()

    text = document(args)
    write_if_changed(args.out, text)
    if args.table:
        write_if_changed(args.table, table(text.encode("utf-8"), os.path.basename(args.out)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
