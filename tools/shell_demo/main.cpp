// mirvo-shell-demo eval FILE [--phase render|layout|event|task|none] [--dev] [policy options]
// mirvo-shell-demo check DIR | run DIR [DIR...] [options] | host ...   (tools/shell_demo/apps.h)
//
// The policy options (policy_options.h) grant what the script may touch; console output goes
// to standard error under MIRVO_APP_LOG's filter.
//
// Evaluates FILE as a strict global script in a fresh application context of the application's
// default shell runtime (the prelude's element interface in place), inside a host-call frame of
// the given phase (default: event; none: no frame) on a window of the headless test platform.
// Prints the completion value as compact JSON (values without a JSON form print as null), or the
// error text and exits with status 1. In the render phase it then prints the description the
// script recorded, one line per node, and a line of metrics.
#include <fmt/core.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "kit/shell/description/arena.h"
#include "kit/shell/description/listing.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/sandbox.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/init.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "support/log.h"
#include "tools/shell_demo/policy_options.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"
#include "tools/shell_demo/apps.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace scope = rizi_vivuz::scope;

struct Blank : zoda_test::DrawsNothing<Blank> {};

constexpr const char* usage =
    "usage: mirvo-shell-demo eval FILE [--phase render|layout|event|task|none] [--dev]\n"
    "       [--read DIR] [--write DIR] [--exec PROG | --exec-all] [--net HOST | --net-all] [--storage FILE] "
    "[--clipboard]\n"
    "       mirvo-shell-demo check DIR [--print-spec]\n"
    "       mirvo-shell-demo host <directory> [--watch] [--dev] | host check <directory> [--print-spec]\n"
    "       mirvo-shell-demo run DIR [DIR...] (run without arguments lists its options)\n";

struct Options {
  std::string file;
  std::optional<scope::Phase> phase = scope::Phase::Event;
  bool dev = false;
  shell_demo::PolicyOptions policy;
};

std::optional<Options> parse(int argc, char** argv) {
  if (argc < 3 || std::string_view(argv[1]) != "eval") return std::nullopt;
  Options o;
  o.file = argv[2];
  for (int i = 3; i < argc; ++i) {
    std::string_view a = argv[i];
    if (auto taken = o.policy.take(argc, argv, i); taken != shell_demo::PolicyOptions::Taken::No) {
      if (taken == shell_demo::PolicyOptions::Taken::MissingValue) return std::nullopt;
    } else if (a == "--dev") {
      o.dev = true;
    } else if (a == "--phase" && i + 1 < argc) {
      std::string_view p = argv[++i];
      if (p == "render") o.phase = scope::Phase::Render;
      else if (p == "layout") o.phase = scope::Phase::Layout;
      else if (p == "event") o.phase = scope::Phase::Event;
      else if (p == "task") o.phase = scope::Phase::Task;
      else if (p == "none") o.phase = std::nullopt;
      else return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

// The completion value as compact JSON, or the error text.
std::expected<std::string, std::string> run(const Options& o, const std::string& source, zoda::Window& window,
                                            zoda::App& app) {
  auto runtime = qjs::ShellRuntime::new_runtime(app);
  if (!runtime) return std::unexpected(runtime.error().message());
  qjs::ShellRuntime& rt = **runtime;
  auto generation = rt.new_application_generation();
  if (!generation) return std::unexpected(generation.error().message());
  auto context = rt.new_application_context(*generation);
  if (!context) return std::unexpected(context.error().message());
  (*context)->window = &window;
  (*context)->policy = rizi_vivuz::policy::default_policy();

  bool render = o.phase == scope::Phase::Render;
  if (render) rt.callbacks().borrow_mut()->begin();
  std::optional<scope::CallScopeGuard> frame;
  if (o.phase)
    frame.emplace(scope::push(&window, &app, *o.phase, std::nullopt, runtime->downgrade(), (*context)->policy, *generation));
  auto result = rt.with_js_in(**context, [&](JSContext* ctx) -> qjs::EngineResult<std::string> {
    JSValue v = JS_Eval(ctx, source.data(), source.size(), o.file.c_str(), JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
    if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
    JSValue json = JS_JSONStringify(ctx, v, JS_UNDEFINED, JS_UNDEFINED);
    JS_FreeValue(ctx, v);
    if (JS_IsException(json)) return std::unexpected(qjs::EngineError::exception());
    std::string out = "null";
    if (JS_IsString(json)) {
      size_t len = 0;
      const char* s = JS_ToCStringLen(ctx, &len, json);
      if (s) out.assign(s, len);
      JS_FreeCString(ctx, s);
    }
    JS_FreeValue(ctx, json);
    return out;
  });
  frame.reset();
  if (!result) return std::unexpected(result.error().message());
  if (!render) return *result;
  rt.callbacks().borrow_mut()->commit();
  const rizi_vivuz::spec::SpecArena& description = *rt.recording().description.borrow();
  size_t callbacks = rt.callbacks().borrow()->committed_count();
  return *result + "\n" + rizi_vivuz::spec::listing(description) +
         fmt::format("metrics: nodes {} hash {:016x} callbacks {}", description.node_count(), description.hash(), callbacks);
}

}  // namespace

int main(int argc, char** argv) {
  // Applications run under the policy the options build, made the thread's default.
  if (argc >= 2 && (std::string_view(argv[1]) == "check" || std::string_view(argv[1]) == "run")) {
    shell_demo::PolicyOptions policy;
    if (!policy.take_all(argc, argv)) {
      std::fputs(usage, stderr);
      return 2;
    }
    support::log::init_from_env();
    policy.apply();
  }
  if (argc >= 2 && std::string_view(argv[1]) == "host") return shell_demo::host(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "check") return shell_demo::check(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "run") return shell_demo::run(argc, argv);
  std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::ifstream in(options->file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s: %s\n", options->file.c_str(), std::strerror(errno));
    return 1;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string source = buffer.str();
  qjs::sandbox::DEVELOPMENT_MODE = options->dev;
  support::log::init_from_env();
  options->policy.apply();

  return zoda::fatal_boundary([&] {
    zoda_test::app::TestApp t;
    auto handle = t.open_window<Blank>([](zoda::Window&, zoda::App& app) {
      return app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
    });
    std::expected<std::string, std::string> outcome = std::unexpected(std::string("the window was not found"));
    t.update([&](zoda::App& app) {
      rizi_vivuz::init(app);
      app.update_window(handle, [&](zoda::AnyView, zoda::Window& window, zoda::App& inner) {
        outcome = run(*options, source, window, inner);
      });
    });
    if (!outcome) {
      std::fprintf(stderr, "%s\n", outcome.error().c_str());
      return 1;
    }
    std::printf("%s\n", outcome->c_str());
    return 0;
  });
}
