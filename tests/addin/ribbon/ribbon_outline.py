#!/usr/bin/env python3
"""Prints the outline of a ribbon XML file, read with xml.etree: the root's namespace, then one line
per element under the root: depth, tag and every attribute as written, in document order."""
import sys
import xml.etree.ElementTree as ET


def main(path):
    root = ET.parse(path).getroot()
    namespace, _, tag = root.tag[1:].partition("}") if root.tag.startswith("{") else ("", "", root.tag)
    print("%s %s %s" % (tag, namespace, " ".join("%s=%s" % kv for kv in root.attrib.items())))

    def walk(element, depth):
        for child in element:
            name = child.tag.split("}")[-1]
            attrs = " ".join("%s=%s" % kv for kv in child.attrib.items())
            print("%d %s %s" % (depth, name, attrs))
            walk(child, depth + 1)

    walk(root, 1)


if __name__ == "__main__":
    main(sys.argv[1])
