#!/usr/bin/env python3
"""Turns HTML layout fixtures into JSON expectations by laying them out in headless Chromium.

    tools/gen_layout_fixtures.py [SOURCE_DIR [OUT_DIR]] [--only NAME ...]

Each SOURCE_DIR/<name>.html holds one root <div> with nested <div>s styled inline (no text).
The page around it sets `box-sizing: border-box` and `position: relative` on every div, as the
engine assumes, and a 15px scrollbar. A small script records every box's border-box rectangle,
unrounded, relative to its parent's; OUT_DIR/<name>.json gets the tree with each box's inline
style, so the engine's fixture runner needs no browser. Defaults:
tests/zoda_layout/fixtures/html and tests/zoda_layout/fixtures/json.
"""

import argparse
import html
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

VIEWPORT = (800, 600)
SCROLLBAR = 15

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
html, body {{ margin: 0; padding: 0; width: 100%; height: 100%; overflow: hidden; }}
div {{ box-sizing: border-box; position: relative; border: 0 solid; }}
::-webkit-scrollbar {{ width: {sb}px; height: {sb}px; background: #ddd; }}
</style></head><body>
{fixture}
<script>
(function () {{
  const root = document.body.firstElementChild;
  const styles = new Map();
  for (const el of [root, ...root.querySelectorAll('div')]) styles.set(el, el.getAttribute('style') || '');
  // The engine lays out its root as a block formatting context of its own.
  if (getComputedStyle(root).display === 'block') root.style.display = 'flow-root';
  const probe = document.createElement('div');
  probe.style.cssText = 'position:absolute;width:100px;height:100px;overflow:scroll';
  document.body.appendChild(probe);
  const scrollbar = probe.offsetWidth - probe.clientWidth;
  probe.remove();
  function record(el, parentRect) {{
    const shown = el.getClientRects().length > 0;
    const r = el.getBoundingClientRect();
    const box = {{ style: styles.get(el), x: 0, y: 0, width: 0, height: 0, children: [] }};
    if (shown && parentRect) {{
      box.x = r.left - parentRect.left; box.y = r.top - parentRect.top;
      box.width = r.width; box.height = r.height;
    }} else if (shown) {{
      box.width = r.width; box.height = r.height;
    }}
    for (const child of el.children) box.children.push(record(child, shown ? r : null));
    return box;
  }}
  const out = {{ viewport: {{ width: {vw}, height: {vh} }}, scrollbar_width: scrollbar, root: record(root, null) }};
  document.title = btoa(JSON.stringify(out));
}})();
</script></body></html>
"""


def browser():
    path = shutil.which("chromium")
    if not path:
        sys.exit("gen_layout_fixtures: Chromium is needed to make fixtures; install Debian's `chromium` package "
                 "(apt-get install chromium)")
    return path


def check_source(name, html):
    if not re.fullmatch(r"\s*<div[\s\S]*</div>\s*", html):
        raise ValueError(f"{name}.html: a fixture is one root <div> with nested <div>s")
    if re.search(r">\s*[^<\s]", html):
        raise ValueError(f"{name}.html: fixtures hold no text")


def render(chromium, fixtures):
    """Lays out every fixture, each in an iframe of the viewport's size, in one browser run."""
    frames = "".join(
        f'<iframe width="{VIEWPORT[0]}" height="{VIEWPORT[1]}" style="border:0;display:block" srcdoc="'
        + html.escape(PAGE.format(fixture=source.strip(), sb=SCROLLBAR, vw=VIEWPORT[0], vh=VIEWPORT[1]), quote=True)
        + '"></iframe>'
        for source in fixtures.values())
    parent = ("<!DOCTYPE html><html><head><title>-</title></head><body>" + frames +
              "<script>addEventListener('load', () => { document.title = btoa('[' + "
              "[...document.querySelectorAll('iframe')].map(f => atob(f.contentDocument.title)).join(',') + ']'); });"
              "</script></body></html>")
    with tempfile.TemporaryDirectory(prefix="layout-fixtures-") as work:
        page = os.path.join(work, "page.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(parent)
        args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                f"--user-data-dir={os.path.join(work, 'profile')}", "--virtual-time-budget=10000",
                f"--window-size={VIEWPORT[0]},{VIEWPORT[1]}", "--dump-dom", "file://" + page]
        if os.geteuid() == 0:
            args.insert(2, "--no-sandbox")  # Chromium refuses to run as root with its sandbox
        run = subprocess.run(args, capture_output=True, text=True, timeout=600)
        found = re.search(r"<title>([A-Za-z0-9+/=]+)</title>", run.stdout)
        if not found:
            raise RuntimeError(f"Chromium gave no layout (exit {run.returncode}): {run.stderr[-500:]}")
        results = json.loads(base64.b64decode(found.group(1)))
    return {name: {"name": name, **data} for name, data in zip(fixtures, results)}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    base = os.path.join(os.path.dirname(here), "tests", "zoda_layout", "fixtures")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source", nargs="?", default=os.path.join(base, "html"))
    parser.add_argument("out", nargs="?", default=os.path.join(base, "json"))
    parser.add_argument("--only", nargs="*", default=None, help="fixture names to regenerate")
    args = parser.parse_args()
    chromium = browser()
    names = sorted(f[:-5] for f in os.listdir(args.source) if f.endswith(".html"))
    if args.only:
        names = [n for n in names if n in args.only]
    os.makedirs(args.out, exist_ok=True)
    fixtures, failed = {}, 0
    for name in names:
        with open(os.path.join(args.source, name + ".html"), encoding="utf-8") as f:
            source = f.read()
        try:
            check_source(name, source)
            fixtures[name] = source
        except ValueError as e:  # one bad fixture does not stop the others
            failed += 1
            print(e, file=sys.stderr)
    for name, data in render(chromium, fixtures).items():
        with open(os.path.join(args.out, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(data, f, indent=1)
            f.write("\n")
        print(f"{name}: written")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
