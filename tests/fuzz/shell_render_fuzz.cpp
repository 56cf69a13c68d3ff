// The body of a render from bytes, run through the prelude in a render-phase frame under the
// watchdog: nothing crashes, and whatever the script recorded before it finished or threw is a
// sound description (every child a node of it, no node attached twice). Most inputs are built
// from builder fragments so they parse; an input starting with 0xff is taken as raw source.
#include <quickjs.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "kit/shell/description/arena.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace scope = rizi_vivuz::scope;

void render_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

constexpr const char* FRAGMENTS[] = {
    "z.div()", "z.h_flex()", "z.v_flex()", "z.Button.new('b')", "z.TableCell.new('c', 1)", "z.svg('a.svg')",
    ".child(", ".children([", "])", ")", ", ", "'text'", "0", "-1", "1.5", "null", "undefined", "e", "(e = ",
    ".w(", ".p_2()", ".flex()", ".bg('#123')", ".rounded('4px')", ".hover((s) => s.bg('#fff'))",
    ".on_click(() => 1)", ".id('x')", ".transition('opacity', ", ".spring('width')", ".frames(['a'], ",
    ".loop('left', {from: 0, to: 1})", ".anchor('top_left')", ".size_range(", ".content(", ".trigger(",
    "z.v_virtual_list('l', 3, 20, String, (r) => [])", "z.list('l', 2, String, (i) => z.div())",
    "t(", "__template((a) => z.div().child(a))", "z.PathBuilder.fill().move_to('50%', 0).close().build()",
    "z.Background.solid('#000')", "__attach(", "__state(", "'hover'", "__applyParamStyle(", "__apply(", "'child'",
    "[", "]", "{}", "__text_slot(0)", "__template_end(", "__template_begin(1)", "__template_abort()", ";\n",
    "z.resizable_panel().size(4)", "z.h_resizable('r')", "z.TextView.html('v', 'x')", ".when(true, (x) => x)",
    "__diagnostics = !__diagnostics", ".nope()", "e.__id", "__div()", "4294967295", "2**53",
};

std::string render_body(fuzz::FuzzBytes& in) {
  std::string out;
  while (!in.in.empty()) out += FRAGMENTS[in.byte() % std::size(FRAGMENTS)];
  return out;
}

struct RenderEngine {
  zoda::Rc<qjs::ShellRuntime> rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  rizi_vivuz::runtime::ApplicationGenerationRef generation = *rt->new_application_generation();
  qjs::ApplicationContext* app = *rt->new_application_context(generation);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RenderEngine engine;
  fuzz::FuzzBytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
  std::string body;
  if (size > 0 && data[0] == 0xff) {
    body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  } else {
    body = "{ const z = __zoda; let e; const t = __template((a, b) => z.div().child(a).w(b));\n" + render_body(in) + "\n}";
  }
  qjs::ShellRuntime& rt = *engine.rt;
  rt.callbacks().borrow_mut()->begin();
  {
    auto frame = scope::push(nullptr, nullptr, scope::Phase::Render, std::nullopt, {}, {}, engine.generation);
    (void)rt.with_js_in(*engine.app, [&](JSContext* ctx) -> qjs::EngineResult<void> {
      JSValue v = JS_Eval(ctx, body.data(), body.size(), "<render>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
      if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
      JS_FreeValue(ctx, v);
      return {};
    });
    // A body that threw inside a template leaves its definition behind; the render ends it.
    rt.abort_template();
  }
  {
    const rizi_vivuz::spec::SpecArena& description = *rt.recording().description.borrow();
    std::vector<bool> attached(description.node_count());
    for (uint32_t id = 0; id < description.node_count(); ++id) {
      const rizi_vivuz::spec::SpecNode* node = description.node(id);
      if (!node) continue;
      for (uint32_t child : node->children) {
        render_fuzz_check(child < description.node_count());
        render_fuzz_check(!attached[child]);
        attached[child] = true;
      }
    }
  }
  rt.recording().description.borrow_mut()->reset();
  rt.callbacks().borrow_mut()->abort();
  // The diagnostic flag is global script state: every input starts from the fast prototype.
  (void)rt.with_js_in(*engine.app, [](JSContext* ctx) -> qjs::EngineResult<void> {
    JSValue global = JS_GetGlobalObject(ctx);
    JS_SetPropertyStr(ctx, global, "__diagnostics", JS_FALSE);
    JS_FreeValue(ctx, global);
    return {};
  });
  return 0;
}
