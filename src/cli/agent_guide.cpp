/*
 * Builds the manual that `mirvo-app --skill` prints for an agent working inside one of the
 * application's terminals. All but the last line is one fixed raw string; the last line is put
 * together on each call, because it names a folder found through mods::app_dir(). run() in cli.cpp
 * writes the result to the console's output and returns 0 without starting a window. The string is
 * typed by hand rather than derived from the command line's code, so a renamed subcommand or a
 * changed exit status in run() has to be carried over here as well.
 */
#include "src/cli/cli.h"

#include <string>

#include "src/mods/app_dir.h"

namespace mirvo_app::cli {

// The GUIDE delimiter lets quotes, backslashes and parentheses stand unescaped, as in `--argv
// '["make", "test"]'`; the text ends at the first closing parenthesis followed by GUIDE and a
// quote, so that sequence cannot appear inside it. No formatting pass runs over the string: braces
// in the JSON examples are single, unlike those in the format string of bench.cpp, and
// placeholders such as `<address>` reach the reader as typed. The heading follows the opening
// parenthesis directly, since a line break there would print an empty line first.
std::string agent_guide() {
  std::string text = R"GUIDE(# mirvo-app: drive the person's window

You are running inside a terminal of Mirvo. Two programs share the work:

- `mirvo-core` (`mrc`) runs the terminals. It starts, reads, waits on and talks to terminals and
  agents, and keeps them alive when the window closes. `mrc --help` tells how.
- `mirvo-app` is the window the person looks at. It only changes what the person sees: which
  spaces, tabs and panes exist and which one is shown. It never needs to run your work for you.

Your own terminal's address is in `$MRC_TERMINAL_ID`. That is a terminal address for `mrc`, not
a pane id: panes are the window's places that show terminals, and `mirvo-app ls` lists both.

Agents tell the person whether they are working, need them or are done with one escape sequence
written to their terminal: its exact form, an example and what the window does with each state
are in "Writing an agent" of `AGENTS.md` (its path is at the end of this guide).

An installed Mirvo has `mrc` in `<prefix>/bin` and links `~/.local/bin/mirvo-app` to itself,
folders a login shell usually has on `PATH`. When they are not found, Mirvo runs from a build
tree: call `<build>/core/mrc` and `<build>/src/mirvo-app`, or ask the person to put them on
`PATH` (the project's README says how).

## Inspect before acting

- `mirvo-app ls`: the spaces of the open window, their tabs, and the terminals in each tab
  (address, pane id, agent status, sub-agents), plus recently closed spaces.
- `mirvo-app status`: what the window shows right now (space, tab, focused pane, layout, shown
  agent, overlays) and any errors in the person's files or mods.
- `mirvo-app commands`: every command, its arguments (required or not) and what it does, as
  JSON. It works without an open window.

Launching bare `mirvo-app` opens the window, or raises it when it is already open. Closing the
window does not kill terminals: they keep running in the core and come back with the window.

To learn whether Mirvo is current, run `mirvo-app do app.check_updates`; the Settings show
"Up to date" when nothing newer exists.

## Show something when asked

Make what the person asked for, with explicit names, so it is easy to find:

    mirvo-app do space.new --name review --folder /path/to/repo
    mirvo-app do tab.new --name tests --argv '["make", "test"]'
    mirvo-app do pane.split --direction right --argv '["htop"]'
    mirvo-app do agent.focus --terminal <address>
    mirvo-app do terminal.open --folder /path --place down
    mirvo-app do terminal.search

A space on another machine: `mirvo-app do space.new --name staging --machine <name>` (the names
come from `mrc machine ls`).

`do` takes its arguments in one of two forms:

- `--key value` pairs. A value that reads as JSON (a number, true, false, null, an array, an
  object) is that value; anything else is a string. Arrays and objects go in JSON:
  `--argv '["pi", "--fast"]'`.
- One JSON object: `mirvo-app do tab.new '{"name": "logs", "folder": "/var/log"}'`.

Target ids (`id`, `pane`, `space`, `terminal`) must be strings. Passing null for an argument
means the same as leaving it out.

The reply is JSON on standard output: the ids the command created (for example the new space,
tab and terminal), or `{ "error": "..." }` with exit status 1. Usage mistakes and a missing
window exit with status 2. Commands you run never open a dialog asking for a missing argument:
give what the command needs, or it fails with an error you can read.

When a program you launched exits with a non-zero status within two seconds, the window shows
the person an error notice; check `status` and the terminal's output with `mrc`.

A terminal you start yourself with `mrc` joins the window when it carries the core labels
`mirvo.space=<id>` and `mirvo.tab=<id>` (ids from `mirvo-app ls`): it then shows in that tab.

## Customize layouts, keys, or mods

Everything the window shows is described by files in Mirvo's home folder, `~/.config/mirvo-app`
(or the folder `MIRVO_APP_HOME` names). Its manual is `AGENTS.md` there, written by every start:
read it before you change anything. It describes the files, the layouts and looks, the keys, the
commands, the mods and their `mirvo` module, and how to change shipped things safely (clone them
first: `mirvo-app do mod.clone --name <mod>`, `mirvo-app do layout.clone --name <layout>`).

After every change, check it:

    mirvo-app check mods/<name>    # load the mod once and report what is wrong
    mirvo-app status               # errors of the running window
    mirvo-app shot                 # the last frame, to look at

`shot` writes the window's last frame as a PNG (default `mirvo-shot.png` in the current folder;
`mirvo-app shot /tmp/view.png` to choose) and prints the file's absolute path.

## Problems and safety

- `mirvo-app feedback "<text>"` drafts a report for the person, who reviews it and decides
  whether to send it. Nothing is sent by the command itself.
- Do not automate the pointer or the keyboard on the person's display; drive the window with
  `mirvo-app do` and the terminals with `mrc`.
- Never stop a server, a window or a terminal you did not start.
)GUIDE";
  // The guide's opening section promises this path "at the end of this guide", so anything added
  // later belongs above it. The raw string already ends with a line feed, and the one that leads
  // here therefore leaves an empty line between the two. For a folder `/tmp/m` the line ends in
  // `/tmp/m/AGENTS.md`: the slash is supplied here. The path is only named, with no test that the
  // file exists.
  text += "\nThe manual on this machine: " + mods::app_dir() + "/AGENTS.md\n";
  return text;
}

}  // namespace mirvo_app::cli
