// For tests: every rule list searched as one Oniguruma regex set, the reference the faster search
// (patterns that can only begin at rare bytes tried place by place) must agree with. Process-wide;
// a test that turns it on turns it off again.
#pragma once

namespace kit_syntax {

void search_all_together(bool on);

}  // namespace kit_syntax
