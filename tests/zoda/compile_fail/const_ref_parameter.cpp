// Must not compile: a coroutine that takes a non-trivial value by const reference would read it
// after its caller's copy is gone.
#include <string>

#include "zoda/async/async.h"

zoda::Async<int> length(const std::string& text) { co_return static_cast<int>(text.size()); }
