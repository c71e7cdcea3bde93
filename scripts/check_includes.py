#!/usr/bin/python3
"""Holds every library's include lines against its link list.

Each tracked source and header is given to the CMake target that builds it: a source to every
target whose source list names it (add_library, add_executable, target_sources and the ktw_*
helpers, which take the .cpp files of their folder), a header to the targets that build the
source of the same name, or else the sources of its folder, or of the nearest folder above that
has some. Every `#include "a/b/c.h"` that names a tracked file from the repository root is then
checked:

- A library or program of the product (anything outside tests/, bench/, fuzz/ and tools/) names
  in its own target_link_libraries every library whose headers it includes, and includes a header
  of every project library it names there. A header that comes "for free" through another
  library's link list does not count: the list says what the files use.
- Tests, benchmarks, fuzz targets and tools may include the headers of whatever they reach
  through their link lists as CMake would pass it on (a direct link, then PUBLIC and INTERFACE
  links onward; the ktw_library helper links PUBLIC). What no library owns (the test programs'
  own support headers, the headers of the add-in module and of the stand-in programs, which a
  test meets as their host does) they may include freely.
- A link written as $<LINK_LIBRARY:...> is for its symbols alone (a whole archive, say) and
  needs no include.
- The links between the project's own targets form no cycle.

Exit 1 lists every offence; exit 0 when there are none. Run from anywhere inside the work tree.
"""

import fnmatch
import os
import re
import subprocess
import sys

ROOT = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True,
                      check=True, cwd=os.path.dirname(os.path.abspath(__file__))).stdout.strip()
TRACKED = set(subprocess.run(["git", "ls-files", "-co", "--exclude-standard"], capture_output=True,
                             text=True, check=True, cwd=ROOT).stdout.split("\n")) - {""}
TRACKED = {path for path in TRACKED if os.path.exists(os.path.join(ROOT, path))}
FREE_FOLDERS = ("tests/", "bench/", "fuzz/", "tools/")
SOURCE_SUFFIXES = (".c", ".cc", ".cpp")
HEADER_SUFFIXES = (".h", ".hpp", ".inc")
VISIBILITIES = ("PUBLIC", "PRIVATE", "INTERFACE")


class Target:
    def __init__(self, name, folder):
        self.name = name
        self.folder = folder  # the CMakeLists.txt folder that made it
        self.sources = set()
        self.links = {}  # target name -> visibility
        self.linkable = True  # false for a program or a module loaded at run time
        self.link_only = set()  # linked for its symbols alone ($<LINK_LIBRARY:...>)


targets = {}


def target(name, folder):
    if name not in targets:
        targets[name] = Target(name, folder)
    return targets[name]


def tokenize(text):
    """The commands of a CMakeLists.txt as (name, [arguments]); quotes and comments handled."""
    commands = []
    pos = 0
    command_re = re.compile(r"\s*([A-Za-z_][A-Za-z0-9_]*)\s*\(")
    while pos < len(text):
        if text[pos] == "#":
            pos = text.find("\n", pos)
            if pos < 0:
                break
            continue
        if text[pos].isspace():
            pos += 1
            continue
        match = command_re.match(text, pos)
        if not match:
            pos = text.find("\n", pos) if text.find("\n", pos) >= 0 else len(text)
            continue
        name = match.group(1).lower()
        pos = match.end()
        args, depth, word = [], 0, ""
        while pos < len(text):
            ch = text[pos]
            if ch == '"':
                end = text.index('"', pos + 1)
                word += text[pos + 1:end]
                pos = end + 1
                continue
            if ch == "#" and not word:
                pos = text.find("\n", pos)
                continue
            if ch == "(":
                depth += 1
            elif ch == ")":
                if depth == 0:
                    pos += 1
                    break
                depth -= 1
            if ch.isspace():
                if word:
                    args.append(word)
                word = ""
            else:
                word += ch
            pos += 1
        if word:
            args.append(word)
        commands.append((name, args))
    return commands


def expand(word, variables):
    for _ in range(5):
        new = re.sub(r"\$\{([A-Za-z0-9_]+)\}", lambda m: variables.get(m.group(1), ""), word)
        if new == word:
            break
        word = new
    return word


def folder_sources(folder):
    return {path for path in TRACKED if os.path.dirname(path) == folder and path.endswith(SOURCE_SUFFIXES)}


def to_path(item, folder):
    """A tracked repository path for a source argument, or None."""
    if item.startswith(ROOT + "/"):
        path = item[len(ROOT) + 1:]
    elif item.startswith("/") or "$<" in item:
        return None
    else:
        path = os.path.normpath(os.path.join(folder, item))
    return path if path in TRACKED else None


def link_names(items):
    names = []
    for item in items:
        for part in re.split(r"[,:>]", item.replace("$<", "")):
            if part in targets or re.fullmatch(r"[a-z][A-Za-z0-9_\-]*", part):
                names.append(part)
    return names


def block_end(commands, i, opener, closer):
    """The index after the command that closes the block opened at commands[i]."""
    depth, j = 1, i + 1
    while depth:
        depth += {opener: 1, closer: -1}.get(commands[j][0], 0)
        j += 1
    return j


def run_commands(commands, folder, variables):
    i = 0
    while i < len(commands):
        name, raw = commands[i]
        if name == "foreach":
            j = block_end(commands, i, "foreach", "endforeach")
            args = [expand(a, variables) for a in raw]
            values = " ".join(args[1:]).split()
            if values[:1] == ["IN"]:
                values = [v for v in values[1:] if v not in ("LISTS", "ITEMS")]
            for value in values:
                run_commands(commands[i + 1:j - 1], folder, dict(variables, **{args[0]: value}))
            i = j
            continue
        if name == "function":
            i = block_end(commands, i, "function", "endfunction")
            continue
        if name == "if" and raw[:1] == ["EXISTS"] and not os.path.exists(expand(raw[1], variables)):
            i = block_end(commands, i, "if", "endif")
            continue
        args = [piece for a in raw for piece in expand(a, variables).split(";") if piece]
        run_one(name, args, folder, variables)
        i += 1


def run_one(name, args, folder, variables):
    here = os.path.join(ROOT, folder) if folder else ROOT
    if name == "set" and args:
        values = [a for a in args[1:] if a not in ("CACHE", "INTERNAL", "PATH", "STRING")]
        variables[args[0]] = ";".join(values[:1] if "CACHE" in args else values)
    elif name == "file" and args[:1] == ["GLOB"]:
        patterns = [a for a in args[2:] if a not in ("CONFIGURE_DEPENDS", "LIST_DIRECTORIES", "true", "false")]
        found = []
        for pattern in patterns:
            rel = to_pattern(pattern, folder)
            found += sorted(p for p in TRACKED if rel and fnmatch.fnmatchcase(p, rel) and "/" not in p[len(os.path.dirname(rel)) + 1:])
        variables[args[1]] = ";".join(os.path.join(ROOT, p) for p in found)
    elif name == "add_subdirectory":
        child = os.path.normpath(os.path.join(folder, expand(args[0], variables).replace(here + "/", "")))
        read_folder(child, variables)
    elif name == "ktw_add_subdirs":
        for child in sorted(os.listdir(here)):
            if os.path.isfile(os.path.join(here, child, "CMakeLists.txt")):
                read_folder(os.path.join(folder, child) if folder else child, variables)
    elif name in ("ktw_library", "ktw_test"):
        made = target(args[0], folder)
        made.sources |= folder_sources(folder)
        made.linkable = name == "ktw_library"
        visibility = "PUBLIC" if name == "ktw_library" else "PRIVATE"
        for lib in link_names(args[args.index("LIBS") + 1:] if "LIBS" in args else []):
            made.links[lib] = visibility
    elif name in ("ktw_fuzzer", "ktw_benchmark"):
        made = target(args[0], folder)
        made.linkable = False
        source = args[args.index("SOURCE") + 1]
        made.sources.add(os.path.normpath(os.path.join(folder, source)))
        for lib in link_names(args[args.index("LIBS") + 1:] if "LIBS" in args else []):
            made.links[lib] = "PRIVATE"
    elif name in ("add_library", "add_executable", "target_sources"):
        made = target(args[0], folder)
        if name == "add_executable" or (name == "add_library" and args[1:2] in (["SHARED"], ["MODULE"])):
            made.linkable = False
        for item in args[1:]:
            path = to_path(item, folder)
            if path:
                made.sources.add(path)
    elif name == "target_link_libraries":
        made = target(args[0], folder)
        visibility = "PUBLIC"
        for item in args[1:]:
            if item in VISIBILITIES:
                visibility = item
                continue
            for lib in link_names([item]):
                made.links[lib] = visibility
                if item.startswith("$<LINK_LIBRARY:"):
                    made.link_only.add(lib)


def to_pattern(pattern, folder):
    if pattern.startswith(ROOT + "/"):
        return pattern[len(ROOT) + 1:]
    if pattern.startswith("/"):
        return None
    return os.path.normpath(os.path.join(folder, pattern))


def read_folder(folder, variables):
    path = os.path.join(ROOT, folder, "CMakeLists.txt")
    with open(path, encoding="utf-8") as handle:
        commands = tokenize(handle.read())
    variables = dict(variables, CMAKE_CURRENT_SOURCE_DIR=os.path.join(ROOT, folder).rstrip("/"),
                     CMAKE_CURRENT_BINARY_DIR="/nonexistent/build/" + folder)
    run_commands(commands, folder, variables)


def main():
    read_folder("", {"PROJECT_SOURCE_DIR": ROOT, "CMAKE_SOURCE_DIR": ROOT})
    project = {name: t for name, t in targets.items() if t.sources or t.links}
    for t in project.values():
        t.links = {lib: vis for lib, vis in t.links.items() if lib in project and lib != t.name}

    owners = {}
    for t in project.values():
        for source in t.sources:
            owners.setdefault(source, set()).add(t.name)
    folder_owners = {}
    for source, names in owners.items():
        folder_owners.setdefault(os.path.dirname(source), set()).update(names)

    def header_owners(path):
        folder = os.path.dirname(path)
        while folder:
            if folder in folder_owners:
                return folder_owners[folder]
            folder = os.path.dirname(folder)
        return set()

    include_re = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    includes = {}
    for path in TRACKED:
        if path.endswith(SOURCE_SUFFIXES + HEADER_SUFFIXES):
            with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as handle:
                includes[path] = [name for name in include_re.findall(handle.read()) if name in TRACKED]

    # A header without a source of its own name belongs to its folder's targets; but where many
    # programs share a folder (the fuzz targets, the test programs), it belongs to the programs
    # whose files include it (through other such headers too), and falls back to the folder's
    # only when nothing includes it.
    unpaired = set()
    for path in TRACKED:
        if path.endswith(HEADER_SUFFIXES) and path not in owners:
            pair = [owners[os.path.splitext(path)[0] + suffix] for suffix in SOURCE_SUFFIXES
                    if os.path.splitext(path)[0] + suffix in owners]
            if pair:
                owners[path] = pair[0]
            elif path.startswith(FREE_FOLDERS):
                unpaired.add(path)
                owners[path] = set()
            else:
                owners[path] = header_owners(path)
    changed = True
    while changed:
        changed = False
        for path, names in includes.items():
            for included in names:
                if included in unpaired and not owners.get(path, set()) <= owners[included]:
                    owners[included] |= owners[path]
                    changed = True
    for path in unpaired:
        if not owners[path]:
            owners[path] = header_owners(path)

    def passed_on(name, seen):
        if name in seen:
            return
        seen.add(name)
        for lib, vis in project[name].links.items():
            if vis in ("PUBLIC", "INTERFACE"):
                passed_on(lib, seen)

    def reachable(t):
        seen = {t.name}
        for lib in t.links:
            passed_on(lib, seen)
        return seen

    offences = []
    used = {name: set() for name in project}
    for path in sorted(owners):
        names = owners[path]
        if not names or not path.endswith(SOURCE_SUFFIXES + HEADER_SUFFIXES):
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        for included in include_re.findall(text):
            if included not in TRACKED or not owners.get(included):
                continue
            theirs = owners[included]
            for name in sorted(names):
                if name in theirs:
                    continue
                t = project[name]
                free = (t.folder + "/").startswith(FREE_FOLDERS)
                allowed = reachable(t) if free else set(t.links) | {name}
                hits = theirs & allowed
                if free and not any(project[owner].linkable for owner in theirs):
                    continue  # a program's or a loaded module's header, met as its host meets it
                if hits:
                    used[name] |= hits
                else:
                    offences.append(f"{path}: includes {included} of {'/'.join(sorted(theirs))}, "
                                    f"which {name} does not link" + ("" if free else " directly"))

    for name, t in sorted(project.items()):
        if (t.folder + "/").startswith(FREE_FOLDERS):
            continue
        for lib in sorted(set(t.links) - used[name] - t.link_only):
            offences.append(f"{t.folder}/CMakeLists.txt: {name} links {lib}, whose headers none of its files include")

    # Cycles in the link graph (depth-first search, each cycle reported once by its first edge back).
    state = {}

    def visit(name, trail):
        state[name] = 1
        for lib in sorted(project[name].links):
            if state.get(lib) == 1:
                cycle = trail[trail.index(lib):] + [lib]
                offences.append("link cycle: " + " -> ".join(cycle))
            elif lib not in state:
                visit(lib, trail + [lib])
        state[name] = 2

    for name in sorted(project):
        if name not in state:
            visit(name, [name])

    for offence in offences:
        print(offence)
    if offences:
        print(f"check_includes: {len(offences)} offence(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
