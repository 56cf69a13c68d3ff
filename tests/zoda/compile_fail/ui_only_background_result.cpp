// Must not compile: a UI-thread-only value cannot be the result of background work.
#include "zoda/async/executor.h"
#include "zoda/base/rc.h"

zoda::Async<zoda::Rc<int>> make() { co_return zoda::make_rc<int>(1); }
zoda::Task<zoda::Rc<int>> start(zoda::BackgroundExecutor& background) { return background.spawn(make()); }
