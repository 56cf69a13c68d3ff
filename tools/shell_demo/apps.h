// mirvo-shell-demo check DIR
// mirvo-shell-demo run DIR [DIR...] [--size WxH] [--pos X,Y] [--exit-after MS] [--headless --seconds N]
//                      [--reload-every MS] [--close-after MS --close-deadline MS] [--shot FILE.png]
#pragma once

namespace shell_demo {

// Loads, constructs, initialises and renders DIR's application once; prints the description's
// listing and the metrics as one JSON line. Exit status 1 with the error text.
int check(int argc, char** argv);
// Shows each folder's application, one under the other, in a window of one shell runtime.
int run(int argc, char** argv);

}  // namespace shell_demo
