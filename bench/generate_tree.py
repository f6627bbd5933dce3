#!/usr/bin/env python3
"""Generates a realistic Visual Studio C++ solution tree, seeded and reproducible.

The tree: a solution file, a readme and many projects in area folders. Each project has its
project file, filters, resource script, resource header, readme, headers and sources, plus files
that are not listed for rewriting: icons, bitmaps, object files, a program database. A hidden
.vs folder holds settings that mention the old text and must stay untouched.

The old text (OLD, in several letter cases) occurs in about a tenth of the listed files and in
some file and folder names (always spelled OLD exactly there). Lines are CR LF, as Visual Studio
writes them, with a few LF-only files; a few header lines are longer than one piece (511
characters) but never hold the old text, so every tool that replaces line by line or across the
whole file reaches the same result.

Usage: generate_tree.py --files N [--seed S] [--old TEXT] OUT_FOLDER
"""

import argparse
import os
import random
import sys

OLD = "Orion"
GENERATOR_VERSION = 4  # bump when the output changes, so cached trees are rebuilt

WORDS = (
    "Account Action Adapter Address Array Asset Audio Batch Bitmap Block Buffer Cache Camera "
    "Canvas Channel Client Clock Codec Color Column Command Config Connection Context Control "
    "Cursor Data Debug Device Dialog Document Driver Editor Engine Entry Event Export Field File "
    "Filter Font Frame Geometry Graph Grid Handle Header Host Image Import Index Input Item Job "
    "Key Layer Layout Library Light Line List Loader Lock Log Manager Map Material Matrix Menu "
    "Mesh Message Model Module Monitor Mouse Network Node Object Option Output Packet Page Panel "
    "Parser Path Pipe Pixel Player Plugin Point Policy Pool Port Printer Process Profile Property "
    "Protocol Proxy Query Queue Range Reader Record Rect Region Registry Render Report Request "
    "Resource Result Root Route Rule Sample Scene Schema Screen Script Scroll Section Segment "
    "Selection Sensor Server Service Session Setting Shader Shape Signal Socket Sound Source "
    "Stack State Status Storage Stream String Style Surface Symbol Table Task Template Terrain "
    "Text Texture Thread Timer Token Tool Track Transform Tree Type Unit User Value Vector Vertex "
    "View Volume Widget Window Worker Writer Zone"
).split()
VERBS = (
    "Add Apply Begin Build Calc Check Clear Close Compute Convert Copy Create Decode Delete Draw "
    "Encode End Find Flush Get Handle Init Insert Load Lock Make Merge Move Open Parse Post Process "
    "Read Refresh Release Remove Render Reset Resize Resolve Run Save Scan Send Set Sort Split "
    "Start Stop Store Sync Test Unlock Update Validate Write"
).split()
TYPES = "int UINT DWORD BOOL LONG HRESULT size_t bool double float CString HWND HANDLE void*".split()
AREAS = "Core Net Ui Render Audio Tools Data Plugins Services Platform Shared Tests".split()
LISTED = ("cpp h hpj rc vcproj vcxproj filters sln txt htm html pln c cc cxx hpp hxx inl ixx idl "
          "odl def rc2 rgs reg props targets vcxitems manifest cmake dsp dsw mak").split()


class Tree:
    def __init__(self, rng, root, old):
        self.rng = rng
        self.root = root
        self.old = old
        self.files = 0
        self.listed = 0
        self.with_old = 0
        self.bytes = 0
        self.line_pool = self.make_line_pool(4000)
        self.noise = rng.randbytes(1 << 20)

    # --- text -----------------------------------------------------------------------------
    def ident(self):
        r = self.rng
        return r.choice(VERBS) + r.choice(WORDS) + (r.choice(WORDS) if r.random() < 0.3 else "")

    def make_line_pool(self, count):
        r = self.rng
        lines = []
        for _ in range(count):
            kind = r.random()
            if kind < 0.25:
                lines.append("    %s %s = %s(%s, %d);" % (r.choice(TYPES), "m_n" + r.choice(WORDS),
                                                       self.ident(), "m_p" + r.choice(WORDS),
                                                       r.randrange(1000)))
            elif kind < 0.4:
                lines.append("    // %s the %s before the %s is %s." % (
                    r.choice(VERBS), r.choice(WORDS).lower(), r.choice(WORDS).lower(),
                    r.choice(["released", "ready", "valid", "drawn", "sent"])))
            elif kind < 0.55:
                lines.append("    if (%s(%s) != %s)" % (self.ident(), "p" + r.choice(WORDS),
                                                      r.choice(["NULL", "0", "FALSE", "S_OK"])))
            elif kind < 0.65:
                lines.append("    {")
            elif kind < 0.75:
                lines.append("    }")
            elif kind < 0.85:
                lines.append("        return %s->%s();" % ("m_p" + r.choice(WORDS), self.ident()))
            elif kind < 0.92:
                lines.append("")
            else:
                lines.append("        %s.%s(%s, %s);" % ("m_" + r.choice(WORDS).lower(),
                                                      self.ident(), r.randrange(100),
                                                      '"%s"' % r.choice(WORDS)))
        return lines

    def old_line(self):
        """A line holding the old text in one of the cases people write it."""
        r, old = self.rng, self.old
        forms = [
            "namespace %s" % old,
            '#include "%s%s.h"' % (old, r.choice(WORDS)),
            "    %s::%s(%s);" % (old, self.ident(), r.choice(["this", "0", "hWnd"])),
            "#define %s_%s_API __declspec(dllexport)" % (old.upper(), r.choice(WORDS).upper()),
            "    static const char* kName = \"%s_%s\";" % (old.lower(), r.choice(WORDS).lower()),
            "// Part of the %s suite: %s %s." % (old, r.choice(VERBS).lower(), r.choice(WORDS).lower()),
        ]
        return r.choice(forms)

    def body(self, target_bytes, header=False):
        r = self.rng
        out = []
        size = 0
        pool = self.line_pool
        while size < target_bytes:
            if r.random() < 0.08:
                name = self.ident()
                line = "%s %s::%s(%s %s)" % (r.choice(TYPES), r.choice(WORDS), name,
                                            r.choice(TYPES), "n" + r.choice(WORDS))
                if header:
                    line = "    virtual %s %s(%s n%s) = 0;" % (r.choice(TYPES), name,
                                                          r.choice(TYPES), r.choice(WORDS))
            else:
                line = pool[r.randrange(len(pool))]
            out.append(line)
            size += len(line) + 2
        return out

    def sprinkle_old(self, lines, chance=0.1):
        """With the given chance, puts the old text into a few lines; returns whether it did."""
        r = self.rng
        if r.random() >= chance or not lines:
            return False
        for _ in range(r.choice([1, 1, 2, 3, 6])):
            lines.insert(r.randrange(len(lines) + 1), self.old_line())
        return True

    def long_line(self):
        """A generated table row longer than one piece, without the old text."""
        r = self.rng
        values = ", ".join("0x%08X" % r.getrandbits(32) for _ in range(r.randrange(60, 200)))
        return "static const unsigned kTable%s[] = { %s };" % (r.choice(WORDS), values)

    # --- files ------------------------------------------------------------------------------
    def write_text(self, path, lines, listed=True, crlf=None):
        if crlf is None:
            crlf = self.rng.random() < 0.9
        sep = "\r\n" if crlf else "\n"
        data = (sep.join(lines) + sep).encode("latin-1")
        if self.rng.random() < 0.03:
            data = data[: -len(sep)]  # a last line without a line end
        self.write_bytes(path, data)
        if listed:
            self.listed += 1
            if self.old.lower().encode() in data.lower():
                self.with_old += 1

    def write_bytes(self, path, data):
        with open(path, "wb") as f:
            f.write(data)
        self.files += 1
        self.bytes += len(data)

    def binary(self, size, mention=None):
        start = self.rng.randrange(len(self.noise) - 1)
        data = bytearray()
        while len(data) < size:
            data += self.noise[start : start + size - len(data)]
            start = 0
        if mention:  # object files carry symbol names
            tag = ("?%s@@YAXXZ\0" % mention).encode()
            for _ in range(3):
                at = self.rng.randrange(max(1, len(data) - len(tag)))
                data[at : at + len(tag)] = tag
        return bytes(data)

    # --- projects ---------------------------------------------------------------------------
    def project(self, folder, name, guid, sources):
        r = self.rng
        os.makedirs(folder, exist_ok=True)
        inc = os.path.join(folder, "include")
        src = os.path.join(folder, "src")
        res = os.path.join(folder, "res")
        obj = os.path.join(folder, "x64", "Debug")
        for d in (inc, src, res, obj):
            os.makedirs(d, exist_ok=True)
        # The project's own files hold its name: the old text when the name does.
        mentions = self.old in name
        units = []
        for i in range(sources):
            unit = r.choice(WORDS) + r.choice(WORDS)
            if r.random() < 0.02:
                unit = self.old + unit
            if unit in units:
                unit += str(i)
            units.append(unit)
        for unit in units:
            h = ["#pragma once", "", '#include "stdafx.h"', ""]
            h.append("class C%s" % unit)
            h.append("{")
            h.append("public:")
            h += self.body(r.randrange(1500, 9000), header=True)
            if r.random() < 0.05:
                h.append(self.long_line())
            h.append("};")
            self.sprinkle_old(h)
            self.write_text(os.path.join(inc, unit + ".h"), h)
            c = ['#include "stdafx.h"', '#include "%s.h"' % unit, ""]
            c += self.body(r.randrange(4000, 30000))
            self.sprinkle_old(c)
            self.write_text(os.path.join(src, unit + ".cpp"), c)
            if r.random() < 0.5:
                self.write_bytes(os.path.join(obj, unit + ".obj"),
                                 self.binary(r.randrange(15000, 60000),
                                             self.old if r.random() < 0.1 else unit))
        for base in ("stdafx",):
            self.write_text(os.path.join(folder, base + ".h"),
                            ["#pragma once", "#include <windows.h>", "#include <vector>"])
            self.write_text(os.path.join(folder, base + ".cpp"), ['#include "stdafx.h"'])
        # Project file and filters.
        items = "\r\n".join('    <ClCompile Include="src\\%s.cpp" />' % u for u in units)
        heads = "\r\n".join('    <ClInclude Include="include\\%s.h" />' % u for u in units)
        vcx = [
            '<?xml version="1.0" encoding="utf-8"?>',
            '<Project DefaultTargets="Build" ToolsVersion="15.0" '
            'xmlns="http://schemas.microsoft.com/developer/msbuild/2003">',
            "  <PropertyGroup Label=\"Globals\">",
            "    <ProjectGuid>{%s}</ProjectGuid>" % guid,
            "    <RootNamespace>%s</RootNamespace>" % name,
            "  </PropertyGroup>",
            "  <ItemGroup>", items, "  </ItemGroup>",
            "  <ItemGroup>", heads, "  </ItemGroup>",
            "  <ItemGroup>", '    <ResourceCompile Include="%s.rc" />' % name, "  </ItemGroup>",
            "</Project>",
        ]
        self.sprinkle_old(vcx, 0.03 if not mentions else 0)
        self.write_text(os.path.join(folder, name + ".vcxproj"), vcx, crlf=True)
        flt = ['<?xml version="1.0" encoding="utf-8"?>', "<Project>", "  <ItemGroup>"]
        flt += ['    <ClCompile Include="src\\%s.cpp"><Filter>Source Files</Filter></ClCompile>'
                % u for u in units]
        flt += ["  </ItemGroup>", "</Project>"]
        self.write_text(os.path.join(folder, name + ".vcxproj.filters"), flt, crlf=True)
        rc = ['#include "resource.h"', "IDI_MAIN ICON \"res\\\\%s.ico\"" % name,
              "STRINGTABLE", "BEGIN", '    IDS_APP_TITLE "%s"' % name, "END",
              "VS_VERSION_INFO VERSIONINFO", "BEGIN",
              '    VALUE "ProductName", "%s"' % name, "END"]
        self.write_text(os.path.join(folder, name + ".rc"), rc, crlf=True)
        self.write_text(os.path.join(folder, "resource.h"),
                        ["#define IDI_MAIN 101", "#define IDS_APP_TITLE 102"], crlf=True)
        readme = ["%s" % name, "", "Build with Visual Studio 2019."] + self.body(800)
        self.sprinkle_old(readme)
        self.write_text(os.path.join(folder, "readme.txt"), readme)
        # Files that are not listed: images and build output.
        self.write_bytes(os.path.join(res, name + ".ico"), self.binary(r.randrange(2000, 25000)))
        for i in range(r.randrange(1, 4)):
            self.write_bytes(os.path.join(res, "toolbar%d.bmp" % i),
                             self.binary(r.randrange(3000, 40000)))
        self.write_bytes(os.path.join(obj, name + ".pdb"), self.binary(r.randrange(30000, 120000), name))
        log = ["Build started.", "1>------ Build started: Project: %s ------" % name]
        self.write_text(os.path.join(obj, name + ".log"), log, listed=False)

    def solution(self, files_wanted):
        r = self.rng
        os.makedirs(self.root, exist_ok=True)
        projects = []
        index = 0
        while True:
            sources = r.randrange(8, 28)
            # files per project: 2 per unit, ~0.5 obj per unit, 12 fixed ones, ~2 images.
            estimate = int(sources * 2.5) + 11
            if self.files + estimate > files_wanted and projects:
                break
            area = AREAS[index % len(AREAS)]
            name = r.choice(WORDS) + r.choice(WORDS)
            if r.random() < 0.06:
                name = self.old + name
            name += str(index)
            area_folder = area if r.random() < 0.9 else self.old + area
            guid = "%08X-%04X-%04X-%04X-%012X" % (r.getrandbits(32), r.getrandbits(16),
                                                  r.getrandbits(16), r.getrandbits(16),
                                                  r.getrandbits(48))
            self.project(os.path.join(self.root, area_folder, name), name, guid, sources)
            projects.append((area_folder, name, guid))
            index += 1
        sln = ["Microsoft Visual Studio Solution File, Format Version 12.00",
               "# Visual Studio Version 16"]
        for area, name, guid in projects:
            sln.append('Project("{8BC9CEB8-8B4A-11D0-8D11-00A0C91BC942}") = "%s", '
                       '"%s\\%s\\%s.vcxproj", "{%s}"' % (name, area, name, name, guid))
            sln.append("EndProject")
        self.write_text(os.path.join(self.root, os.path.basename(self.root) + ".sln"), sln, crlf=True)
        self.write_text(os.path.join(self.root, "README.txt"),
                        ["The %s suite" % self.old, ""] + self.body(2000))
        # Hidden settings stay untouched; a file whose extension differs only in case is listed.
        vs = os.path.join(self.root, ".vs", self.old)
        os.makedirs(vs, exist_ok=True)
        self.write_text(os.path.join(vs, "settings.txt"), ["Solution %s" % self.old], listed=False)
        self.write_text(os.path.join(self.root, "Legacy%s.CPP" % self.old),
                        ["// %s, old build" % self.old])


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--files", type=int, required=True, help="about how many files")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--old", default=OLD)
    p.add_argument("out", help="the solution folder to create (its name is kept)")
    a = p.parse_args()
    if os.path.exists(a.out):
        sys.exit("%s exists already" % a.out)
    t = Tree(random.Random(a.seed), a.out, a.old)
    t.solution(a.files)
    print("files %d listed %d with-old %d bytes %d" % (t.files, t.listed, t.with_old, t.bytes))


if __name__ == "__main__":
    main()
