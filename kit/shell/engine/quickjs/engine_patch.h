// What the shell's patch of the engine (scripts/patches/quickjs.patch) adds to it. The patch leaves
// quickjs.h as packaged, so these are declared here.
#pragma once

#include <quickjs.h>

#include <cstdint>

extern "C" {
// The context of the job JS_ExecutePendingJob runs next, or nullptr when none waits.
JSContext* JS_GetPendingJobContext(JSRuntime* rt);
// A string's length in UTF-16 code units, read without converting it; 0 for any other value.
uint32_t JS_GetStringLength(JSValueConst value);
}
