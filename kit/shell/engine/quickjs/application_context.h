// One engine context per load of a script application: its own globals, intrinsics, prelude
// objects and natives. A native learns which application it serves from the context it was made
// in, through this record (the context's opaque pointer).
#pragma once

#include <quickjs.h>

#include <optional>
#include <string>

#include "zoda/app/entity_map.h"

#include "kit/shell/host/console_rate.h"
#include "kit/shell/runtime/application_generation.h"
#include "kit/shell/scope/scope.h"

namespace rizi_vivuz::engine::quickjs {

class ShellRuntime;

// A failure of an application's code after it loaded: what ran, in words ("render", "the click
// handler", "cx.timer.every(ms, fn)", "reload"), and the engine's description of the error.
struct Fault {
  std::string what;
  std::string text;
  // A saved version that did not load: only a load that works clears it, not a render of the old.
  bool load = false;
};

struct ApplicationContext {
  ShellRuntime* runtime = nullptr;
  JSContext* context = nullptr;
  // The load this context serves; empty for the context prepared at construction.
  runtime::ApplicationGenerationRef generation;
  // What messages call the application (its folder's name); empty when it was made without one.
  std::string name;
  // Where the engine counts the heap the application's code allocates (0: the runtime's own).
  uint32_t heap_slot = 0;
  // Never reused on this thread: what the application's task allowance counts by.
  uint64_t serial = 0;
  // Set when the application was disabled (it exhausted the shared heap, or held the most of it
  // when another needed room): every later entry for it answers this text. The runtime's other
  // applications keep running.
  std::optional<std::string> failure;
  // Its latest fault, cleared when its root view renders cleanly (faults.h); the root view, whose
  // banner shows it and whose host hears of it.
  std::optional<Fault> fault;
  std::optional<zoda::EntityId> root_view;
  // Whom the application's natives act for when its code runs under another application's
  // frame (a promise job of this application drained by another's call). The view host fills
  // these when it shows the application.
  zoda::Window* window = nullptr;
  std::optional<scope::ViewHandle> view;
  scope::PolicyRef policy;
  // What its console may still print.
  host::ConsoleRate console;
  // "__id", interned once: the element methods read it on every call.
  JSAtom id_atom = JS_ATOM_NULL;

  // The record of a context made by a shell runtime, or nullptr.
  static ApplicationContext* of(JSContext* ctx) { return static_cast<ApplicationContext*>(JS_GetContextOpaque(ctx)); }
};

}  // namespace rizi_vivuz::engine::quickjs
