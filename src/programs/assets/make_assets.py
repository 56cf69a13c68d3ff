#!/usr/bin/env python3
"""Writes the shipped program table (programs.json) and the program icons (icons/).

The table and the icons are data the application carries inside itself; this script is where
they are authored. Run it from this folder after changing an entry and commit what it writes.
Icons are drawn from a small stroke alphabet (monograms) or by hand (pictograms), in black for
icons the application tints and in their own colours for the few it shows as they are.
"""
import json
import os

SHELLS = ["zsh", "bash", "fish", "sh", "dash", "nu", "pwsh", "powershell", "cmd", "elvish", "xonsh",
          "tcsh", "csh", "ksh", "ion"]
INTERPRETERS = ["node", "bun", "bunx", "deno", "python", "python3", "npx", "pnpm", "yarn", "uv", "uvx",
                "ruby", "bundle", "env", "sudo", "nice", "time", "watch", "nodemon"]

DARK = "#1c1d21"
# key, display name, tile, colour, tinted, run, match
P = []


def entry(key, name, tile=DARK, color="#ffffff", tint=True, run=None, match=None):
    P.append((key, name, tile, color, tint, run or [], match or []))


entry("claude", "Claude Code", tint=False, run=["claude"], match=["claude-code"])
entry("codex", "Codex", tint=False, run=["codex"])
entry("pi", "Pi", run=["pi"])
entry("pig", "PiG", tint=False, run=["pig"])
entry("opencode", "OpenCode", run=["opencode"])
entry("cursor", "Cursor", run=["cursor-agent"], match=["cursor-agent"])
entry("copilot", "Copilot", run=["copilot"], match=["github-copilot"])
entry("amp", "Amp", tint=False, run=["amp"])
entry("grok", "Grok", run=["grok"], match=["grok-build"])
entry("dsh-tui", "DeepSeek Harness", run=["dsh-tui"])
entry("antigravity", "Antigravity", tint=False, run=["agy"], match=["agy"])
entry("kimi", "Kimi", tint=False, run=["kimi"])
entry("kiro", "Kiro", tint=False, run=["kiro-cli"], match=["kiro-cli"])
entry("hermes", "Hermes", run=["hermes"])
entry("mastracode", "Mastra Code")
entry("qoder", "Qoder", run=["qodercli"], match=["qodercli"])
entry("muse", "Muse")
entry("crush", "Crush", tint=False, run=["crush"])
entry("command-code", "Command Code")
entry("prime-agent", "Prime")
entry("gemini", "Gemini", tile="#8e75b2", run=["gemini"])
entry("ollama", "Ollama")
entry("agent", "Agent", color="#d6d8db")
entry("shell", "Shell", tile="#16241a", color="#4ec95f")
entry("program", "Program", color="#d6d8db")
entry("vim", "Vim", tile="#019733", match=["vi", "view"])
entry("nvim", "Neovim", tile="#57a143")
entry("hx", "Helix", tile="#706ba8", match=["helix"])
entry("emacs", "Emacs", tile="#7f5ab6")
entry("nano", "nano", tile="#4a2c82")
entry("less", "Pager", tile="#3d4452", match=["more", "man", "bat"])
entry("lazygit", "Git Changes", tile="#d8553a", match=["gitui", "tig"])
entry("git", "Git", tile="#f05133")
entry("gh", "GitHub", tile="#24292f")
entry("glab", "GitLab", tile="#fc6d26")
entry("htop", "Activity", tile="#2e7d5b", match=["btop", "top", "btm", "glances"])
entry("ssh", "SSH", tile="#2d3748", match=["mosh", "et"])
entry("tmux", "tmux", tile="#1bb91f", match=["zellij", "screen"])
entry("rg", "Search", tile="#b5651d", match=["grep", "fzf", "fd", "find"])
entry("curl", "curl", tile="#073551", match=["wget", "http", "httpie", "xh"])
entry("ffmpeg", "FFmpeg", tile="#007808")
entry("make", "Make", tile="#6d4c41", match=["just", "ninja"])
entry("cmake", "CMake", tile="#064f8c")
entry("jupyter", "Jupyter", tile="#f37726")
entry("node", "Node", tile="#3c873a")
entry("bun", "Bun", tile="#fbf0df", color="#14151a", match=["bunx"])
entry("deno", "Deno", tile="#101114")
entry("python", "Python", tile="#3572a5", match=["python3", "ipython", "pip", "pip3"])
entry("uv", "uv", tile="#de5fe9", match=["uvx"])
entry("poetry", "Poetry", tile="#60a5fa")
entry("ruby", "Ruby", tile="#cc342d", match=["irb", "bundle", "gem", "rails"])
entry("go", "Go", tile="#00add8")
entry("cargo", "Cargo", tile="#b7410e", match=["rustc", "rustup"])
entry("java", "Java", tile="#b07219", match=["javac", "jshell"])
entry("gradle", "Gradle", tile="#02303a", match=["gradlew"])
entry("mvn", "Maven", tile="#c71a36", match=["mvnw"])
entry("dotnet", ".NET", tile="#512bd4")
entry("php", "PHP", tile="#777bb4", match=["artisan"])
entry("composer", "Composer", tile="#885630")
entry("iex", "Elixir", tile="#6e4a7e", match=["elixir", "mix"])
entry("erl", "Erlang", tile="#a90533")
entry("ghci", "Haskell", tile="#5e5086", match=["ghc", "stack", "cabal"])
entry("ocaml", "OCaml", tile="#ec6813", match=["utop", "dune", "opam"])
entry("zig", "Zig", tile="#f7a41d", color="#14151a")
entry("swift", "Swift", tile="#f05138")
entry("kotlin", "Kotlin", tile="#7f52ff", match=["kotlinc"])
entry("scala", "Scala", tile="#dc322f", match=["sbt"])
entry("lua", "Lua", tile="#000080", match=["luajit"])
entry("perl", "Perl", tile="#39457e")
entry("R", "R", tile="#276dc3", match=["Rscript"])
entry("julia", "Julia", tile="#9558b2")
entry("dart", "Dart", tile="#0175c2")
entry("flutter", "Flutter", tile="#02569b")
entry("tsc", "TypeScript", tile="#3178c6", match=["tsx", "ts-node"])
entry("npm", "npm", tile="#cb3837", match=["npx"])
entry("pnpm", "pnpm", tile="#f69220", color="#14151a")
entry("yarn", "Yarn", tile="#2c8ebb")
entry("vite", "Vite", tile="#646cff")
entry("next", "Next.js", tile="#000000")
entry("astro", "Astro", tile="#bc52ee")
entry("nuxt", "Nuxt", tile="#00dc82", color="#14151a", match=["nuxi"])
entry("turbo", "Turborepo", tile="#ef4444")
entry("webpack", "webpack", tile="#1c78c0")
entry("esbuild", "esbuild", tile="#ffcf00", color="#14151a")
entry("vitest", "Vitest", tile="#729b1b")
entry("jest", "Jest", tile="#99425b")
entry("pytest", "pytest", tile="#0a9edc")
entry("eslint", "ESLint", tile="#4b32c3")
entry("prettier", "Prettier", tile="#f7b93e", color="#14151a")
entry("biome", "Biome", tile="#60a5fa")
entry("ruff", "Ruff", tile="#d7ff64", color="#14151a")
entry("expo", "Expo", tile="#000020")
entry("tauri", "Tauri", tile="#24c8db", color="#14151a")
entry("electron", "Electron", tile="#47848f")
entry("prisma", "Prisma", tile="#2d3748")
entry("supabase", "Supabase", tile="#3ecf8e", color="#14151a")
entry("django-admin", "Django", tile="#0c4b33")
entry("flask", "Flask", tile="#3bbfcf")
entry("fastapi", "FastAPI", tile="#009688")
entry("psql", "PostgreSQL", tile="#336791", match=["postgres"])
entry("mysql", "MySQL", tile="#00758f", match=["mariadb"])
entry("sqlite3", "SQLite", tile="#0f80cc", match=["sqlite"])
entry("redis-cli", "Redis", tile="#dc382d", match=["redis-server"])
entry("mongosh", "MongoDB", tile="#47a248", match=["mongo"])
entry("docker", "Docker", tile="#2496ed", match=["docker-compose", "lazydocker"])
entry("podman", "Podman", tile="#892ca0")
entry("kubectl", "Kubernetes", tile="#326ce5", match=["k9s", "minikube", "kind"])
entry("helm", "Helm", tile="#0f1689")
entry("terraform", "Terraform", tile="#7b42bc", match=["tofu"])
entry("ansible", "Ansible", tile="#1a1918", match=["ansible-playbook"])
entry("gcloud", "Google Cloud", tile="#4285f4")
entry("vercel", "Vercel", tile="#000000")
entry("netlify", "Netlify", tile="#00ad9f")
entry("wrangler", "Cloudflare", tile="#f38020")
entry("fly", "Fly.io", tile="#7b3be2", match=["flyctl"])
entry("caddy", "Caddy", tile="#1f88c0")
entry("nginx", "nginx", tile="#009639")
entry("nix", "Nix", tile="#5277c3", match=["nix-shell", "nixos-rebuild"])
entry("brew", "Homebrew", tile="#fbb040", color="#14151a")
entry("apt", "apt", tile="#a80030", match=["apt-get", "dpkg"])
entry("dnf", "dnf", tile="#294172", match=["rpm-ostree"])
entry("pacman", "pacman", tile="#1793d1", match=["yay", "paru"])


def table_json():
    programs = {}
    for key, name, tile, color, tint, run, match in sorted(P, key=lambda p: p[0].encode()):
        e = {"name": name, "icon": f"icons/{icon_name(key)}", "tint": tint, "tile": tile, "color": color}
        if match:
            e["match"] = match
        if run:
            e["run"] = run
        programs[key] = e
    # One line per list and per entry keeps the file readable and its diffs small.
    one = lambda v: json.dumps(v, ensure_ascii=False, separators=(", ", ": "))
    lines = ["{", f'  "shells": {one(SHELLS)},', f'  "interpreters": {one(INTERPRETERS)},', '  "programs": {']
    items = [f"    {one(k)}: {one(e)}" for k, e in programs.items()]
    lines.append(",\n".join(items))
    lines += ["  }", "}"]
    return "\n".join(lines) + "\n"


def icon_name(key):
    return ("r" if key == "R" else key) + ".svg"


# Stroke alphabet: each letter is a list of polylines in a box 4 wide and 6 high, y downwards.
O = [(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)]
PBOWL = [(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)]
LETTERS = {
    "A": [[(0, 6), (2, 0), (4, 6)], [(0.7, 4), (3.3, 4)]],
    "B": [[(0, 3), (0, 0), (3, 0), (4, 0.8), (4, 2.2), (3, 3), (0, 3), (0, 6), (3, 6), (4, 5.2), (4, 3.8), (3, 3)]],
    "C": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5)]],
    "D": [[(0, 0), (0, 6), (2.5, 6), (4, 4.5), (4, 1.5), (2.5, 0), (0, 0)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "F": [[(4, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]],
    "G": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3), (2, 3)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(1, 0), (3, 0)], [(2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "J": [[(4, 0), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "K": [[(0, 0), (0, 6)], [(4, 0), (0, 3.5)], [(1.4, 2.6), (4, 6)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "M": [[(0, 6), (0, 0), (2, 3), (4, 0), (4, 6)]],
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    "O": [O],
    "P": [PBOWL],
    "Q": [O, [(2.5, 4.5), (4, 6)]],
    "R": [PBOWL, [(2, 3), (4, 6)]],
    "S": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 2), (1, 3), (3, 3), (4, 4), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "U": [[(0, 0), (0, 5), (1, 6), (3, 6), (4, 5), (4, 0)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    "W": [[(0, 0), (1, 6), (2, 3), (3, 6), (4, 0)]],
    "X": [[(0, 0), (4, 6)], [(4, 0), (0, 6)]],
    "Y": [[(0, 0), (2, 3), (4, 0)], [(2, 3), (2, 6)]],
    "Z": [[(0, 0), (4, 0), (0, 6), (4, 6)]],
}


def fmt(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return s if s != "-0" else "0"


def monogram_path(text):
    # One letter at scale 2 (8 by 12), two at 1.5 (6 by 9) with a gap of 2.5, centred in 24 by 24.
    scale = 2.0 if len(text) == 1 else 1.5
    width = len(text) * 4 * scale + (len(text) - 1) * 2.5
    x0 = (24 - width) / 2
    y0 = (24 - 6 * scale) / 2
    d = []
    for i, ch in enumerate(text):
        ox = x0 + i * (4 * scale + 2.5)
        for line in LETTERS[ch]:
            pts = [(ox + x * scale, y0 + y * scale) for x, y in line]
            d.append("M" + " ".join(f"{fmt(x)} {fmt(y)}" for x, y in pts[:1]) +
                     "".join(f"L{fmt(x)} {fmt(y)}" for x, y in pts[1:]))
    return "".join(d)


def initials(name):
    words = [w for w in name.replace(".", " ").replace("-", " ").split() if any(c.isalpha() for c in w)]
    letters = [next(c for c in w if c.isalpha()).upper() for w in words]
    return "".join(letters[:2]) or "P"


PICTOGRAMS = {
    # A prompt: a chevron and a cursor line.
    "shell": "M5 7L10 12L5 17M12 17L19 17",
    # A four-pointed spark.
    "agent": "M12 3C12.8 8.5 15.5 11.2 21 12C15.5 12.8 12.8 15.5 12 21C11.2 15.5 8.5 12.8 3 12C8.5 11.2 11.2 8.5 12 3Z",
    # A window with a title bar.
    "program": "M4 5H20V19H4ZM4 9H20M7 7H7.01",
}
# Colours of the icons shown untinted: the stroke runs from the first colour to the second.
OWN_COLOURS = {
    "claude": ("#f2a07b", "#d9653b"),
    "codex": ("#ffffff", "#9aa4b5"),
    "pig": ("#ffb3c7", "#e8688f"),
    "amp": ("#ff8a4c", "#f2c14e"),
    "antigravity": ("#7cc4ff", "#b388ff"),
    "kimi": ("#ffffff", "#7a8cff"),
    "kiro": ("#c79bff", "#7b4dff"),
    "crush": ("#ff6bd5", "#7b61ff"),
}

HEAD = '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">'
STROKE = 'fill="none" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"'


def icon_svg(key, name):
    d = PICTOGRAMS.get(key) or monogram_path(initials(name))
    if key in OWN_COLOURS:
        a, b = OWN_COLOURS[key]
        return (HEAD + '<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">'
                f'<stop offset="0" stop-color="{a}"/><stop offset="1" stop-color="{b}"/></linearGradient></defs>'
                f'<path d="{d}" {STROKE} stroke="url(#g)"/></svg>\n')
    return HEAD + f'<path d="{d}" {STROKE} stroke="#000"/></svg>\n'


LICENCE = """{title}

The {kind} in this folder were drawn for mirvo-app by its developers{how}.
They are part of mirvo-app and are distributed with it under the same terms
as the application itself. No third-party artwork, logo or trademark is
reproduced in them: every icon is {what}.

The application writes these files into the icons folder of its home folder
at every start and restores them when they differ from what it ships. Icons
you add to that folder yourself are never touched.
"""

NOTICES = """# Program icons

The icons in this folder come from two sets, both drawn for mirvo-app:

| set | files | licence |
|---|---|---|
| pictograms | agent.svg, program.svg, shell.svg | LICENSE-pictograms.txt |
| monograms | every other .svg file shipped here | LICENSE-monograms.txt |

Files you add here (for programs you name in programs.json) are yours; the
application leaves them alone.
"""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "programs.json"), "w") as f:
        f.write(table_json())
    icons = os.path.join(here, "icons")
    os.makedirs(icons, exist_ok=True)
    for key, name, *_ in P:
        with open(os.path.join(icons, icon_name(key)), "w") as f:
            f.write(icon_svg(key, name))
    with open(os.path.join(icons, "LICENSE-monograms.txt"), "w") as f:
        f.write(LICENCE.format(title="Monogram icons", kind="monogram icons",
                               how=" from a stroke alphabet of their own",
                               what="one or two letters of the program's name"))
    with open(os.path.join(icons, "LICENSE-pictograms.txt"), "w") as f:
        f.write(LICENCE.format(title="Pictogram icons", kind="pictogram icons", how="",
                               what="a plain geometric drawing (a prompt, a spark, a window)"))
    with open(os.path.join(icons, "LICENSES.md"), "w") as f:
        f.write(NOTICES)
    assert len(P) == 122, len(P)


main()
