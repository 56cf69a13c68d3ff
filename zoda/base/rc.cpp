/*
 * Raises borrow failures through fatal(), whose throw keeps both functions from returning.
 */
#include "zoda/base/rc.h"

#include "zoda/base/error.h"

namespace zoda::rc {

void already_borrowed() { fatal("already borrowed"); }
void already_mutably_borrowed() { fatal("already mutably borrowed"); }

}  // namespace zoda::rc
