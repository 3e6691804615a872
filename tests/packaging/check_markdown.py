#!/usr/bin/python3
"""Renders every Markdown file of the tree as CommonMark and fails on a fence that does not
close where its writer meant it to: one left open at the end of the file, or a fence-like line
swallowed inside a code block (a closing fence with text after it opens nothing and closes
nothing). README.md's code blocks are at most 40 lines each.

Usage: check_markdown.py SOURCE_DIR. Exit 0 all good, 1 a fault (each named with its file and
line), 77 when markdown-it-py (Debian's python3-markdown-it) is not installed.
"""
import os
import re
import sys

try:
    from markdown_it import MarkdownIt
except ImportError:
    print("skipped: markdown-it-py (python3-markdown-it) is not installed")
    sys.exit(77)

README_BLOCK_LIMIT = 40
SKIPPED_DIRS = {".git", "node_modules"}


def markdown_files(root):
    for folder, dirs, files in os.walk(root):
        # Build trees (build/, build-asan/, a package build's obj-*) hold no sources.
        dirs[:] = sorted(d for d in dirs
                         if d not in SKIPPED_DIRS and not d.startswith(("build", "obj-")))
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def faults(path, relative):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    found = []
    for token in MarkdownIt("commonmark").parse(text):
        if token.type != "fence" or token.map is None:
            continue
        start, end = token.map  # the opening line and the line after the block, from 0
        marker = token.markup[0]
        fence_like = re.compile(r"^ {0,3}" + re.escape(marker) + "{3,}")
        closed = end - 1 > start and fence_like.match(lines[end - 1]) is not None
        body = lines[start + 1:end - 1] if closed else lines[start + 1:end]
        if not closed:
            found.append(f"{relative}:{start + 1}: the code block opened here is never closed")
        for offset, line in enumerate(body):
            if fence_like.match(line):
                found.append(f"{relative}:{start + 2 + offset}: a fence inside the code block "
                             f"opened at line {start + 1} (text after a closing fence keeps "
                             "the block open)")
        if relative == "README.md" and len(body) > README_BLOCK_LIMIT:
            found.append(f"{relative}:{start + 1}: a code block of {len(body)} lines (at most "
                         f"{README_BLOCK_LIMIT} in the README)")
    return found


def main():
    root = os.path.abspath(sys.argv[1])
    problems = []
    count = 0
    for path in markdown_files(root):
        count += 1
        problems += faults(path, os.path.relpath(path, root))
    for problem in problems:
        print(problem)
    print(f"{count} Markdown files rendered, {len(problems)} faults")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
