// mirvo-shell-demo check DIR [--print-spec]
// mirvo-shell-demo host <directory> [--watch] [--dev] | host check <directory> [--print-spec]
// mirvo-shell-demo run DIR [DIR...] [--size WxH] [--pos X,Y] [--exit-after MS] [--headless --seconds N]
//                      [--reload-every MS] [--close-after MS --close-deadline MS]
//                      [--fps ANCHOR [--frame-budget MS]] [--fit-content] [--shot FILE.png [--shot-after MS]]
#pragma once

namespace shell_demo {

// Loads, constructs, initialises and renders DIR's application once; prints the description's
// listing and the metrics as one JSON line; with --print-spec, the description's dump instead, once
// the render has been materialized as a trial. Exit status 1 with the error text.
int check(int argc, char** argv);
// Shows each folder's application, one under the other, in a window of one shell runtime, under
// a shell root (one folder: the root's mounted application). A failed reload shows "Reload failed"
// until one succeeds; --fps shows the frame-rate display at that anchor (its frame budget from
// --frame-budget); --fit-content sizes the root to its content; --shot writes what the X server
// shows of the window --shot-after ms after the start (default: at --exit-after, else 500 ms),
// and the demo ends then unless --exit-after is later. On a display it prints "ready" on standard
// output once the first frame has been presented; the scripts' console lines go to standard error.
int run(int argc, char** argv);
// The script shell's own host with the arguments after "host" (its run mode on $DISPLAY, its
// check headless), drawing applications through the shell's materializer.
int host(int argc, char** argv);

}  // namespace shell_demo
