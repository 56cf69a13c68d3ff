// The prelude's element interface over the natives: child resolution, the two element
// prototypes, motion and the other checked methods, lists, paths and backgrounds, templates,
// views, checkpoints and the theme cache; each case is a script and what it recorded or threw.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <string_view>

#include "kit/shell/description/arena.h"
#include "kit/shell/description/listing.h"
#include "kit/base/theme/theme.h"
#include "kit/shell/engine/quickjs/natives.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/theme_api.h"
#include "kit/shell/value.h"
#include "shell_fixture.h"

namespace {

using namespace shell_test;
namespace spec = rizi_vivuz::spec;

// A runtime inside a render of one application load, handlers collected for the render.
struct PreludeRender {
  // Declared first, so it is constructed before the runtime and destroyed after it.
  ManualClock clock;  // the watchdog's budget never runs out while a case runs
  zoda::Rc<qjs::ShellRuntime> rc;
  // Default member initialisers run in declaration order, after the constructor has filled rc, so
  // rc must stay above this reference, and both above generation and frame, which are built from
  // them.
  qjs::ShellRuntime& rt = *rc;
  rizi_vivuz::runtime::ApplicationGenerationRef generation = *rt.new_application_generation();
  // Optional so that a test can end the call early and put another frame in its place. As the last
  // member it is destroyed first, while the runtime and the generation still exist.
  std::optional<scope::CallScopeGuard> frame{bare_frame(scope::Phase::Render, generation)};

  // An empty registry gives just the built-in elements; the constructor test passes its own
  // registry, which has to be there when the runtime is created.
  explicit PreludeRender(rizi_vivuz::component_registry::FrozenComponentRegistry components = {})
      : rc(*qjs::ShellRuntime::new_isolated_with_components_and_dependency_store(std::move(components), {})) {
    // Opens the handler collection that the destructor closes. A test that aborts by hand and then
    // goes on must call begin again, so that later renders have a collection to record into.
    rt.callbacks().borrow_mut()->begin();
  }
  // The destructor's body runs before any member is destroyed, so the collected handlers are
  // dropped while the runtime and the call frame still exist.
  ~PreludeRender() { rt.callbacks().borrow_mut()->abort(); }

  // The completion value as JSON, or the thrown "Name: message".
  std::string run(std::string_view source, qjs::ApplicationContext* app = nullptr) {
    // Without an app the script runs in the main context. Scripts run through one PreludeRender
    // share that context, so a `var` set by one is visible to the next; several cases rely on
    // this, and others use a block to keep their names local.
    return eval_or_thrown(rt, app ? *app : rt.main_context(), source);
  }

  // Nodes pile up over the run calls of one PreludeRender until something resets the description,
  // so the text covers everything recorded so far, including what a script recorded before it
  // threw.
  std::string listing() { return spec::listing(*rt.recording().description.borrow()); }
  size_t node_count() { return rt.recording().description.borrow()->node_count(); }
};

// One row of a table. The fields are views and own nothing; the tables pass string literals, which
// outlive the run.
struct PreludeCase {
  std::string_view name;
  std::string_view script;
  std::string_view outcome;  // the completion value's JSON or the thrown error
  // Leaving this out does not skip the check: the case then demands that the description is empty,
  // which is how a refusal made before any node was recorded is told from a later one.
  std::string_view listing = "";  // what the description holds afterwards
};

// Compares both the outcome and the listing for each row, even when the script threw, since what a
// refused call leaves behind is part of the behaviour. EXPECT rather than ASSERT lets the
// remaining rows run.
void run_prelude_cases(std::initializer_list<PreludeCase> cases) {
  for (const PreludeCase& c : cases) {
    // A new runtime for each row, so node ids start at 0 again and no global, handler or open
    // template passes from one row to the next.
    PreludeRender r;
    EXPECT_EQ(r.run(c.script), c.outcome) << c.name;
    EXPECT_EQ(r.listing(), c.listing) << c.name;
  }
}

// Resolution does not go by truthiness: 0 and false become text, while null and undefined are
// refused. The refused cases still list a div because it was recorded before child was called. An
// object marked as an entity goes on to __child_view, which reports that it is not installed here.
TEST(Prelude, ChildResolution) {
  run_prelude_cases({
      {"null", "__zoda.div().child(null)",
       "TypeError: child(value) expects an element, a string, or an entity from cx.new(Class, props)", "div\n"},
      {"undefined", "__zoda.div().child(undefined)",
       "TypeError: child(value) expects an element, a string, or an entity from cx.new(Class, props)", "div\n"},
      {"zero", "__zoda.div().child(0); 1", "1", "div\n  text \"0\"\n"},
      {"false", "__zoda.div().child(false); 1", "1", "div\n  text \"false\"\n"},
      {"element", "__zoda.div().child(__zoda.h_flex().p_2()).children(['a', 'b']); 1", "1",
       "div\n  h_flex p_2\n  text \"a\"\n  text \"b\"\n"},
      {"entity without a layer", "__zoda.div().child({__entity: true, __handle: 4})",
       "Error: __child_view is not available: the interaction layer has not installed it", "div\n"},
  });
}

TEST(Prelude, FastAndDiagnosticPrototypes) {
  PreludeRender r;
  // With diagnostics off a misspelt method is simply absent, so the engine's own "not a function"
  // error comes out, with no spelling suggestion.
  std::string fast = r.run("__zoda.div().rouned()");
  EXPECT_NE(fast.find("TypeError: "), std::string::npos) << fast;
  EXPECT_NE(fast.find("not a function"), std::string::npos) << fast;
  // The correct spelling must be missing here; its presence would mean that the diagnostic
  // prototype was used by default.
  EXPECT_EQ(fast.find("rounded"), std::string::npos) << fast;
  // The switch is a global of the context, so the finally block clears it even though the call
  // throws; otherwise the next script, which expects the fast prototype, would run with
  // diagnostics on.
  std::string diagnostic = r.run("__diagnostics = true; try { __zoda.div().rouned() } finally { __diagnostics = false }");
  EXPECT_NE(diagnostic.find("rouned"), std::string::npos) << diagnostic;
  EXPECT_NE(diagnostic.find("rounded"), std::string::npos) << diagnostic;
  // Keys starting with "__" and symbols read as undefined on both prototypes.
  EXPECT_EQ(r.run("{ const e = __zoda.div(); [typeof e.__x, typeof e[Symbol.iterator], typeof e.__proto__, "
                  "Object.keys(e).join()] }"),
            R"(["undefined","undefined","undefined","__id"])");
  // Reading flex shows that real methods still resolve in this mode, so the two undefined results
  // are exemptions and not a prototype without members. The assignment in finally does not replace
  // the try block's completion value, so the array is what comes back.
  EXPECT_EQ(r.run("__diagnostics = true; try { const e = __zoda.div(); [typeof e.__x, typeof e[Symbol.iterator], "
                  "typeof e.flex] } finally { __diagnostics = false }"),
            R"(["undefined","undefined","function"])");
}

// A method finds its node through the receiver's __id. An empty object fails the number
// conversion, while 9 converts but names no node when just node 0 exists, and so counts as an
// element of an earlier pass. A refused style leaves its div unmarked. `when` tests truthiness, so
// 1 applies its callback, and with false the callback that would return null does no harm.
TEST(Prelude, GeneratedMethodsRecordOnTheirNode) {
  run_prelude_cases({
      {"styles and behaviours", "__zoda.div().flex().w(4).gap('2px').bg('#f00').id('a').tooltip('t'); 1", "1",
       "div flex w(4) gap(\"2px\") bg(\"#f00\") id(\"a\") tooltip(\"t\")\n"},
      {"a style's own refusal", "__zoda.div().w('wide')", "TypeError: `w` expects a length: a number of pixels, or a string like \"50%\", \"12px\", \"1rem\" or \"auto\"; got \"wide\"",
       "div\n"},
      {"a method on no element", "__zoda.div().flex.call({})",
       "TypeError: expected a whole number from 0 to 4294967295, got Undefined", "div\n"},
      {"a stale id", "__zoda.div().flex.call({__id: 9})", "TypeError: this element belongs to a previous render pass; elements are single-use values and must be rebuilt each time render runs", "div\n"},
      {"state styles", "__zoda.div().hover((s) => s.bg('#00f')); 1", "1", "div hover\n  hover: div bg(\"#00f\")\n"},
      {"map and when", "__zoda.div().map((e) => e.flex()).when(false, () => null).when(1, (e) => e.p_1()); 1", "1",
       "div flex p_1\n"},
      {"when returning nothing", "__zoda.div().when(true, () => undefined)",
       "Error: when(...) must return the element", "div\n"},
  });
}

// Limits are tested on both sides or just outside: 86400000 is accepted and 86400001 refused, 15
// fails against a minimum of 16, and 99 against 100. A value of the wrong kind is a TypeError; a
// number beyond a limit on time is a RangeError.
TEST(Prelude, CheckedMethods) {
  // The listings show the values after defaults and normalising: a bare 200 becomes 200, 0,
  // "ease-out"; size_range(100, null) records the same as size_range(100); visible(0) records
  // false. Where a factory refuses its own arguments, as for TableCell and AccordionHeader, the
  // listing is empty; where a later method refuses, the element made before it stays.
  run_prelude_cases({
      {"transition as a number", "__zoda.div().transition('opacity', 200); 1", "1",
       "div transition(\"opacity\", 200, 0, \"ease-out\")\n"},
      {"transition of colour", "__zoda.div().transition('color', 200)",
       "TypeError: transition(property, policy) supports opacity, width, height, left or top; got \"color\"", "div\n"},
      {"longest duration", "__zoda.div().transition('width', 86400000); 1", "1",
       "div transition(\"width\", 86400000, 0, \"ease-out\")\n"},
      {"past the longest", "__zoda.div().transition('width', 86400001)",
       "RangeError: transition duration must not exceed 86400000 milliseconds", "div\n"},
      {"unknown easing", "__zoda.div().transition('top', {easing: 'bounce'})",
       "TypeError: transition easing must be linear, ease-in, ease-out or ease-in-out; got \"bounce\"", "div\n"},
      {"spring defaults", "__zoda.div().spring('width'); 1", "1", "div spring(\"width\", 250, 1, 0.001)\n"},
      {"spring epsilon 0", "__zoda.div().spring('width', {epsilon: 0})",
       "TypeError: spring epsilon must be a finite positive number", "div\n"},
      {"frames defaults", "__zoda.div().frames(['a', 'b']); 1", "1", "div frames(100, \"a\", \"b\")\n"},
      {"frames interval 15", "__zoda.div().frames(['a'], 15)",
       "RangeError: frames interval must be at least 16 milliseconds", "div\n"},
      {"frames of nothing", "__zoda.div().frames([])",
       "TypeError: frames(list, ms) expects a non-empty array of strings", "div\n"},
      {"loop period 99", "__zoda.div().loop('left', {from: 0, to: 1, period: 99})",
       "RangeError: loop period must be at least 100 milliseconds", "div\n"},
      {"loop without ends", "__zoda.div().loop('left', {from: 0})",
       "TypeError: loop(property, policy) needs numbers for from and to", "div\n"},
      {"spin", "__zoda.svg('a.svg').spin(); 1", "1", "svg \"a.svg\" spin(1000)\n"},
      {"anchor middle", "__zoda.div().anchor('middle')",
       "TypeError: anchor(value) must be one of top_left, top_right, bottom_left, bottom_right, top_center, "
       "bottom_center, left_center, right_center; got \"middle\"",
       "div\n"},
      {"size_range alone", "__zoda.div().size_range(100).size_range(100, null).size_range(1, 2); 1", "1",
       "div size_range(100) size_range(100) size_range(1, 2)\n"},
      {"size_range below 0", "__zoda.div().size_range(100, -1)",
       "TypeError: size_range max must be a finite non-negative number", "div\n"},
      {"table cell 1.5", "__zoda.TableCell.new('c', 1.5)",
       "TypeError: TableCell.new column index must be a whole number of at least 1", ""},
      {"axis", "__zoda.Scrollbar.vertical('s').axis('diagonal')",
       "TypeError: axis(value) must be horizontal or vertical; got \"diagonal\"", "Scrollbar \"s\" axis(\"vertical\")\n"},
      {"track_focus of a name", "__zoda.div().track_focus('f')",
       "TypeError: track_focus(handle) expects a FocusHandle from cx.focus_handle(), not a name or an element", "div\n"},
      {"open_delay", "__zoda.Popover.new('p').open_delay(-1)",
       "TypeError: open_delay must be a finite non-negative number", "Popover \"p\"\n"},
      {"a header needs its trigger", "__zoda.AccordionHeader.new(null)",
       "TypeError: AccordionHeader.new(trigger) expects an AccordionTrigger element: the heading owns the button that "
       "opens the item, and base has none of its own",
       ""},
      {"resizable panel", "__zoda.resizable_panel().size(120).visible(0); 1", "1",
       "resizable_panel panel_size(120) panel_visible(false)\n"},
  });
}

// Each refusal comes before the list node is recorded, so those listings are empty. The hint about
// a missing renderer differs by family: list calls it once per item, the virtual lists once per
// visible range. String serves as get_key because it turns an index into a string.
TEST(Prelude, Lists) {
  run_prelude_cases({
      {"sizes for fewer items", "__zoda.v_virtual_list('l', 3, [10, 20], String, () => [])",
       "TypeError: v_virtual_list(id, item_count, item_sizes, get_key, render) was given 2 item sizes for 3 items; "
       "pass one number for a uniform extent, or one per item",
       ""},
      {"one size", "__zoda.v_virtual_list('l', 3, 24, String, () => []); 1", "1", "v_virtual_list \"l\" items 3\n"},
      {"count not whole", "__zoda.list('l', 1.5, String, () => 1)",
       "TypeError: list(id, item_count, get_key, render) needs a whole, non-negative item_count", ""},
      {"no key", "__zoda.uniform_list('l', 1, null, () => 1)",
       "TypeError: uniform_list(id, item_count, get_key, render) needs get_key(index) to return each item's stable "
       "string key",
       ""},
      {"per-item hint", "__zoda.list('l', 1, String)",
       "TypeError: list(id, item_count, get_key, render) needs a render function; it is called once per item on "
       "screen, with the item's index",
       ""},
      {"range hint", "__zoda.h_virtual_list('l', 1, 4, String)",
       "TypeError: h_virtual_list(id, item_count, item_sizes, get_key, render) needs a render function; it is called "
       "once per visible range, not once per item",
       ""},
  });
  // `list` folds its per-item renderer into a range renderer.
  PreludeRender r;
  // The script swaps the native __list for a wrapper that keeps the renderer it is handed, then
  // puts the native back in finally. The range is half-open: start 1 and end 4 with cx 2 give
  // items 1, 2 and 3, so 10+2, 20+2 and 30+2. Equal ends give an empty array, with no call to the
  // item renderer.
  EXPECT_EQ(r.run("{ let ranges; const real = __list; __list = (id, n, key, render) => { ranges = render; return "
                  "real(id, n, key, render); };"
                  "try { __zoda.list('l', 5, String, (i, cx) => i * 10 + cx); } finally { __list = real; }"
                  "[ranges({start: 1, end: 4}, 2), ranges({start: 3, end: 3}, 0)] }"),
            "[[12,22,32],[]]");
}

TEST(Prelude, VirtualListSizeTable) {
  PreludeRender r;
  // The scale is set through a free function and not through this runtime, so it outlives the test
  // unless it is put back.
  float scale = rizi_vivuz::value::pixel_scale();
  rizi_vivuz::value::set_pixel_scale(2.0f);
  // Calls the native directly, past the prelude's own argument checks, so the two refusals below
  // are the native's and carry its wording.
  EXPECT_EQ(r.run("__v_virtual_list('l', 3, 24, String, () => [])"), "0");
  EXPECT_EQ(r.run("__h_virtual_list('l', 2, [10, -1], String, () => [])"),
            "TypeError: every item size must be a finite, non-negative number of pixels");
  EXPECT_EQ(r.run("__h_virtual_list('l', 3, [10, 20], String, () => [])"),
            "TypeError: this list was given 2 item sizes for 3 items; pass one number for a uniform extent, or one per "
            "item");
  // Restored before the ASSERT below, which returns from the test when it fails and would skip a
  // later restore.
  rizi_vivuz::value::set_pixel_scale(scale);
  // The borrow ends with this statement but the pointer is used after it, so no script may record
  // or reset anything between here and the last use of node.
  const spec::SpecNode* node = r.rt.recording().description.borrow()->node(0);
  ASSERT_NE(node, nullptr);
  const auto& list = std::get<std::shared_ptr<const spec::VirtualListSpec>>(node->component.payload);
  // One size is expanded to an entry per item, in scaled pixels: 24 times the scale of 2.0 is 48,
  // three times over.
  EXPECT_EQ(*list->item_sizes, (std::vector<double>{48, 48, 48}));
  EXPECT_FALSE(list->horizontal);
  // The two refused horizontal lists added no node; just the first call did.
  EXPECT_EQ(r.node_count(), 1u);
}

TEST(Prelude, PathsAndBackgrounds) {
  PreludeRender r;
  // `var` makes PB and BG globals that the rows below can use, as they all run in this context.
  // The closing 1 gives the script a known completion value.
  EXPECT_EQ(r.run("var PB = __zoda.PathBuilder, BG = __zoda.Background; 1"), "1");
  struct Row {
    std::string_view script;
    std::string_view outcome;
  };
  // Some rows sit on an edge. 1e-46 is positive as a double but rounds to zero in single
  // precision, and is refused. Percentages keep their text, so '7.%' and '-.5%' pass unchanged,
  // while '50' and '50 %' do not count as percentages. Closing a builder after build leaves the
  // built path at one command. A plain 'red' as the first gradient colour gets stop "0", and
  // 'OKLAB' is stored in lower case.
  const Row rows[] = {
      {"PB.stroke(2).dash_array([1e-46])", "TypeError: dash_array(values) expects positive finite pixel numbers"},
      {"PB.fill().dash_array([4])", "TypeError: dash_array is only available on stroke paths"},
      {"PB.stroke(0)", "TypeError: stroke width must be a finite positive number"},
      {"PB.fill().move_to('50%', '-.5%').line_to('7.%', 3).build().commands",
       R"([["move_to","50%","-.5%"],["line_to","7.%",3]])"},
      {"PB.fill().move_to('50 %', 0)", "TypeError: move_to coordinate must be a finite pixel number or percentage string"},
      {"PB.fill().move_to('50', 0)", "TypeError: move_to coordinate must be a finite pixel number or percentage string"},
      {"PB.fill().move_to(NaN, 0)", "TypeError: move_to coordinate must be a finite pixel number or percentage string"},
      {"PB.fill().curve_to(1, 2, 3)", "TypeError: curve_to expects at least 4 argument(s)"},
      {"PB.fill().arc_to(1, 1, Infinity, 0, 1, 2, 3)", "TypeError: arc rotation must be finite"},
      {"PB.fill().add_polygon([[0, 0], [1, 0], [1, 1]]).build().commands",
       R"([["move_to",0,0],["line_to",1,0],["line_to",1,1],["close"]])"},
      {"PB.fill().add_polygon([[0, 0], [1, 0], [1, 1]], false).build().commands",
       R"([["move_to",0,0],["line_to",1,0],["line_to",1,1]])"},
      {"PB.fill().add_polygon([[0, 0], [1]])", "TypeError: each polygon point must be [x, y]"},
      {"PB.fill().add_polygon([])", "TypeError: add_polygon(points) expects a non-empty array"},
      {"{ const b = PB.stroke(1.5).move_to(0, 0); const p = b.build(); b.close(); [p.fill, p.width, "
       "p.commands.length, Object.isFrozen(p)] }",
       "[false,1.5,1,true]"},
      {"BG.linear_gradient('90', 'red', BG.stop('blue', 0.5)).opacity(0.5).color_space('OKLAB')",
       R"({"__background":true,"kind":"linear-gradient","values":["90","red","0","blue","0.5"],)"
       R"("opacityFactor":0.5,"colorSpace":"oklab"})"},
      {"BG.linear_gradient('x', 'red', 'blue')", "TypeError: linear gradient angle must be finite"},
      {"BG.linear_gradient(0, 1, 'blue')",
       "TypeError: gradient from stop must be a color or Background.stop(color, percentage)"},
      {"BG.stop('red', NaN)", "TypeError: background stop percentage must be finite"},
      {"BG.solid('red').color_space('hsl')", "TypeError: background color_space must be srgb or oklab"},
      {"BG.checkerboard('red', -2)", "TypeError: checkerboard size must be a finite positive number"},
      {"BG.pattern_slash('red', 1, 4).values", R"(["red","1","4"])"},
  };
  // The script itself is the failure message, since the rows have no names.
  for (const Row& row : rows) EXPECT_EQ(r.run(row.script), row.outcome) << row.script;
  // Builders and backgrounds are plain script values; nothing enters the description until a path
  // element is made from them.
  EXPECT_EQ(r.node_count(), 0u);
}

// The fourth argument is the opacity and the last one the width. With both NaN the width is
// reported, which fixes the order of the checks. A gradient needs angle, colour, stop, colour,
// stop, so three values lack the second colour. Numbers arrive as strings and are parsed here,
// hence 'x' and 'Infinity' are refused by name. Just the last row records a node.
TEST(Prelude, PathNatives) {
  run_prelude_cases({
      {"width NaN before opacity", "__path(true, 'solid', ['red'], NaN, 'srgb', NaN)",
       "TypeError: path stroke width must be finite and non-negative"},
      {"opacity", "__path(true, 'solid', ['red'], -1, 'srgb', 0)",
       "TypeError: path background opacity must be finite and non-negative"},
      {"solid without colour", "__path(true, 'solid', [], 1, 'srgb', 0)", "TypeError: solid background needs a color"},
      {"gradient of three", "__path(true, 'linear-gradient', ['0', 'red', '0'], 1, 'srgb', 0)",
       "TypeError: gradient needs a to color"},
      {"gradient angle", "__path(true, 'linear-gradient', ['Infinity', 'red', '0', 'blue', '1'], 1, 'srgb', 0)",
       "TypeError: gradient angle must be finite"},
      {"slash interval", "__path(false, 'pattern-slash', ['red', '1', 'x'], 1, 'srgb', 1)",
       "TypeError: slash pattern interval must be finite"},
      {"unknown kind", "__path(true, 'radial', ['red'], 1, 'srgb', 0)", "TypeError: unknown Background kind"},
      {"a value that is no string", "__path(true, 'solid', [1], 1, 'srgb', 0)",
       "TypeError: expected a string, got Int(1)"},
      {"painted", "__path(false, 'checkerboard', ['red', '4'], 0.5, 'oklab', 2); 1", "1", "path stroke\n"},
  });
}

// Mostly calls to natives without the prelude's wrappers. __state returns the node it creates for
// the state, already owned by its element, so attaching it again is refused. A failed
// __template_end drops the definition: a second one finds none, and the listing is empty. A
// refused nested __template_begin leaves the outer definition open, which then still ends with id
// 0. In the conversion case the bad first id is reported before node 1, which does not exist
// either, is looked up.
TEST(Prelude, ElementNatives) {
  run_prelude_cases({
      {"text view format is exact", "__text_view('t', 'x', 'HTML')", "TypeError: TextView format must be html or markdown"},
      {"text view", "__zoda.TextView.markdown('t', '# x'); 1", "1", "TextView \"t\" \"# x\"\n"},
      {"component without id", "__zoda.component('m', 'c').new('')", "TypeError: a component needs a non-empty string id"},
      {"component of no module", "__component('m', 'c', 'id', {})",
       "Error: HostModule `m` is not available: this Host registered none. HostModule access is granted by the "
       "embedding application, with rizi_vivuz::export_module(...)."},
      {"unknown state", "__state(__div(), 'hovered')",
       "TypeError: unknown state style `hovered`; expected hover, active, focus, range_style, cell_style, "
       "cell_active_style or caret_style",
       "div\n"},
      {"a state node is consumed", "__attach(__div(), __state(__div(), 'hover'))", "TypeError: this element was given to a method that takes one — a state style's declarations, or a named "
       "slot such as content — and cannot also be added to the tree",
       "div\ndiv hover\n  hover: div\n"},
      {"style position 59", "__applyParamStyle(__div(), 59, 1)", "TypeError: unknown element method", "div\n"},
      {"style without value", "__applyParamStyle(__div(), 0)", "TypeError: `w` expects at least 1 argument(s), got 0",
       "div\n"},
      {"style given a function", "__zoda.div().bg(() => 1)", "TypeError: `bg` does not take a function", "div\n"},
      {"end without root", "__template_begin(0); __div(); try { __template_end() } catch (e) { [e.message, "
                           "(() => { try { __template_end() } catch (f) { return f.message } })()] }",
       R"(["a template body must return one element built inside it","no template is being defined"])"},
      {"begin twice", "__template_begin(0); try { __template_begin(0) } catch (e) { const id = __template_end(__div()); "
                      "[e.message, id] }",
       R"(["a template body cannot define or call another template. Build the inner structure inline, or call the )"
       R"(inner template where the outer one is called",0])"},
      {"text slot outside", "__text_slot(0)",
       "TypeError: a template argument escaped the body that declared it. It can be passed to a builder call inside "
       "the template, and nowhere else"},
      {"interaction natives", "__view_new(class {}, {})",
       "Error: __view_new is not available: the interaction layer has not installed it"},
      {"conversion first", "__attach('a', 1)", "TypeError: expected a whole number from 0 to 4294967295, got String(\"a\")"},
      {"node natives", "__table_row('r', 2); __h_resizable('h'); __fps_monitor(); 1", "1",
       "TableRow \"r\" #2\nh_resizable \"h\"\nFpsMonitor\n"},
  });
}

// A component node names a component of a host module the application's policy offers.
TEST(Prelude, ComponentsOfHostModules) {
  // The frame that PreludeRender opens carries no policy of its own making; the one pushed below
  // is the frame that offers the module.
  PreludeRender r;
  namespace host_modules = rizi_vivuz::host_modules;
  // Kept in a shared pointer so that the end of the test can compare identity with what the node
  // holds.
  auto policy = zoda::make_rc<rizi_vivuz::policy::Policy>(
      rizi_vivuz::policy::Policy().with_module_unchecked(host_modules::HostModule("charts").component("Line", nullptr)));
  // Lies on top of the frame r opened. Being declared after r it is popped first, which keeps the
  // frames in last-in, first-out order.
  auto frame = scope::push(nullptr, nullptr, scope::Phase::Render, std::nullopt, {}, policy, r.generation);
  // An unknown module is answered with the list of registered ones, an unknown component with the
  // module's name, so the two lookups can be told apart.
  EXPECT_EQ(r.run("__zoda.component('maps', 'Pin').new('p')"),
            "Error: unknown HostModule `maps`; this Host registered: charts");
  EXPECT_EQ(r.run("__zoda.component('charts', 'Bar').new('b')"), "Error: HostModule `charts` has no component `Bar`");
  // Id 0 also proves that neither refused lookup above recorded a node.
  EXPECT_EQ(r.run("__zoda.component('charts', 'Line').new('l', {points: [1, 2]}).__id"), "0");
  EXPECT_EQ(r.listing(), "module_component \"charts\" \"Line\" \"l\"\n");
  // get_if gives null when the payload is of another kind, so the ASSERT below must come before
  // the pointer is used.
  const auto* held = std::get_if<std::shared_ptr<const spec::ModuleComponentSpec>>(
      &r.rt.recording().description.borrow()->node(0)->component.payload);
  ASSERT_NE(held, nullptr);
  const spec::ModuleComponentSpec* line = held->get();
  EXPECT_EQ(std::string_view(line->name), "Line");
  // The node shares the call's policy object itself, not an equal copy.
  EXPECT_EQ(line->policy.get(), policy.get());
}

// A render that throws part way, even inside a template body it began itself, leaves nothing once
// the render's cleanup (abort the callbacks and any definition, reset the description) has run.
TEST(Prelude, AThrowingRenderLeavesNothingOnceReset) {
  PreludeRender r;
  // At the throw one click handler is pending and template 1 is still open with a div in its body,
  // so there are three kinds of state to clean up.
  EXPECT_EQ(r.run("__zoda.v_flex().p_2().child(__zoda.Button.new('b').on_click(() => 1)).child('x');"
                  "__template_begin(1); __zoda.div().child(__text_slot(0)); throw new Error('late')"),
            "Error: late");
  // The throw alone does not drop the handler; the abort that follows does.
  EXPECT_EQ(r.rt.callbacks().borrow()->pending_count(), 1u);
  r.rt.callbacks().borrow_mut()->abort();
  // Goes before the reset: aborting a definition puts the interrupted description back, so a reset
  // made first would not reach the render's own nodes.
  r.rt.abort_template();
  r.rt.recording().description.borrow_mut()->reset();
  EXPECT_EQ(r.node_count(), 0u);
  // An empty description hashes to 0, so this also shows that the reset took the hash back along
  // with the nodes.
  EXPECT_EQ(r.rt.recording().description.borrow()->hash(), 0u);
  EXPECT_EQ(r.rt.callbacks().borrow()->pending_count(), 0u);
  // The next render records from an empty description, outside any template.
  r.rt.callbacks().borrow_mut()->begin();
  EXPECT_EQ(r.run("__zoda.div().__id"), "0");
  // rfind with position 0 can match just at the start of the string, so a result of 0 means that
  // the message begins with this text. The refusal shows that no template body is open any more.
  EXPECT_EQ(r.run("__text_slot(0)").rfind("TypeError: a template argument escaped", 0), 0u);
}

// A definition a call began and never ended belongs to that call: the next call neither inherits
// its body nor is refused a template of its own.
TEST(Prelude, ADefinitionLeftByAnEndedCallIsDropped) {
  PreludeRender r;
  // Ends normally with the definition still open, unlike the test above, where a throw left it
  // behind.
  EXPECT_EQ(r.run("__zoda.div().p_1(); __template_begin(0); __zoda.h_flex(); 1"), "1");
  // Reset comes before emplace because the argument of emplace is evaluated first: without it the
  // new frame would be pushed while the old one was still open, and the two would end out of
  // order.
  r.frame.reset();
  r.frame.emplace(bare_frame(scope::Phase::Render, r.generation));
  r.rt.recording().description.borrow_mut()->reset();
  // The div is an argument and so is recorded before __template_end refuses; it is the first line
  // of the listing below.
  EXPECT_EQ(r.run("__template_end(__div())"), "TypeError: no template is being defined");
  // Shows that a new template can be defined and called at once: the label's slot is filled with
  // 'a' in the copy that the outer div receives.
  EXPECT_EQ(r.run("__zoda.div().child(__template((label) => __zoda.v_flex().child(label))('a')); 1"), "1");
  // Four nodes, with ids 0 to 3. The next element recorded gets id 4, which is what the last check
  // uses to show that the aborted svg took no id.
  EXPECT_EQ(r.listing(), "div\ndiv\n  v_flex\n    text \"a\"\n");
  // Within one call, aborting puts the interrupted description back.
  EXPECT_EQ(r.run("__template_begin(0); __zoda.svg('x'); __template_abort(); __zoda.image('y').__id"), "4");
}

TEST(Prelude, Templates) {
  PreludeRender r;
  // A sentinel refuses to be computed on; the recording is aborted and the next call records again.
  EXPECT_EQ(r.run("var t = __template((label) => __zoda.div().child(`${label}!`)); t('a')"),
            "TypeError: a template argument can be passed to a builder call but not computed on. Format or compare the "
            "value where the template is called, and pass the result");
  // Counts how often the body runs. The first call throws on the property chain of the sentinel,
  // so nothing is kept and t('b') runs the body again; t('c') reuses that recording. The count is
  // 2, where running the body on each call would give 3.
  EXPECT_EQ(r.run("var calls = 0; t = __template((label) => { calls++; return calls === 1 ? label.x.y : "
                  "__zoda.div().child(label); }); try { t('a') } catch {} t('b'); t('c'); calls"),
            "2");
  // No declared parameters: no slots, the call's arguments still reach the copy.
  EXPECT_EQ(r.run("var u = __template(() => __zoda.div().p_1()); u('x')"),
            "TypeError: this template takes 0 argument(s) and was given 1");
  // With no parameters and no arguments the call does give an element, so the refusal above was
  // about the argument count alone.
  EXPECT_EQ(r.run("typeof u().__id"), "\"number\"");
  // Templates are reached through the global __template; the element namespace does not offer
  // them.
  EXPECT_EQ(r.run("typeof __zoda.template"), "\"undefined\"");
  // A builder that is no function is refused when the template is defined, not at its first call.
  EXPECT_EQ(r.run("__template(1)"), "TypeError: template(build) expects a function that builds one element");
}

TEST(Prelude, Views) {
  PreludeRender r;
  // Plain new runs init at once with the props and a cx supplied for it. __construct leaves init
  // out, and __initialize runs it later with its own props: 'built' standing before 2 in the log
  // proves the order.
  EXPECT_EQ(r.run("var log = []; class A extends __zoda.View { init(props, cx) { log.push(props, typeof cx.phase); } };"
                  "new A(1); const a = __construct(A); log.push('built'); __initialize(a, 2); log"),
            R"([1,"function","built",2,"function"])");
  // A class without an init of its own can still be initialised; the undefined result appears as
  // null because the array is printed as JSON.
  EXPECT_EQ(r.run("class B extends __zoda.View {}; const b = __construct(B); [__initialize(b, 1), b instanceof B]"),
            "[null,true]");
  // A constructor that throws inside __construct must not leave later constructions with init held
  // back. The log is cleared after that failure, and the plain new that follows still runs its
  // init and logs "d". B comes from the script before, in the same context.
  EXPECT_EQ(r.run("class C extends __zoda.View { constructor() { super(); throw new Error('x') } init() { log.push('c') } };"
                  "try { __construct(C) } catch {} new B(); log = []; new (class extends __zoda.View { init() { "
                  "log.push('d') } })(); log"),
            R"(["d"])");
}

// A checkpoint walks the objects reachable from the view and returns a function that restores them
// in place. In the last case the list, emptied after the checkpoint, has its three entries again,
// and both references to the view are the same object, not a copy.
TEST(Prelude, Checkpoints) {
  PreludeRender r;
  // chain(n) links exactly n objects, the root included, so 10000 lies on the limit and passes,
  // and the call below, with one more, is refused.
  EXPECT_EQ(r.run("var chain = (n) => { const root = {}; let at = root; for (let i = 1; i < n; i++) at = at.next = {}; "
                  "return root; }; typeof __checkpoint_view(chain(10000))"),
            "\"function\"");
  EXPECT_EQ(r.run("__checkpoint_view(chain(10001))"),
            "RangeError: a nested view update reached the 10,000-object rollback limit");
  // Just two objects, the outer one and the array, so the object limit is far off and the 100001
  // elements are what exceeds the other limit.
  EXPECT_EQ(r.run("__checkpoint_view({ a: Array.from({length: 100001}, () => 0) })"),
            "RangeError: a nested view update reached the 100,000-property rollback limit");
  // A cycle is journaled once per object; restoring puts values back and removes added keys.
  EXPECT_EQ(r.run("{ const v = { n: 1, list: [1, 2] }; v.self = v; v.list.push(v);"
                  "const restore = __checkpoint_view(v); v.n = 2; v.added = 3; v.list.length = 0; delete v.self;"
                  "restore(); [v.n, 'added' in v, v.list.length, v.self === v, v.list[2] === v] }"),
            "[1,false,3,true,true]");
}

TEST(Prelude, ThemeCache) {
  PreludeRender r;
  // The two theme natives are replaced by script functions: one returns a variable that later
  // scripts can change, the other counts its calls through the comma operator. The second
  // __prepare_theme finds the same revision and does not read the text, so reads stays at 1.
  EXPECT_EQ(r.run("var reads = 0, revision = 1; globalThis.__theme_revision = () => revision; globalThis.__theme_snapshot = () => (reads++, "
                  "'{\"colors\":{\"fg\":\"#fff\"},\"spacing\":{},\"radius\":{}}'); __prepare_theme(); __prepare_theme();"
                  "reads"),
            "1");
  // A new revision reads the text again; the same text keeps the parsed object.
  EXPECT_EQ(r.run("revision = 2; __prepare_theme(); [reads, __theme_dirty]"), "[2,false]");
  // The dirty flag forces a read although the revision is still 2, taking the count from 2 to 3.
  EXPECT_EQ(r.run("__theme_dirty = true; __prepare_theme(); reads"), "3");
}

TEST(Prelude, ThemeSnapshotMovesOnlyWithItsText) {
  PreludeRender r;
  namespace theme_api = qjs::theme_api;
  dedo_rive::theme::Theme theme;
  // Publishing the defaults first gives a known starting point, whatever theme was published on
  // this thread before.
  theme_api::publish(theme);
  // The tests below compare with this value and not with a fixed number, as earlier publishing may
  // already have moved the revision.
  uint64_t revision = theme_api::current().revision;
  EXPECT_EQ(r.run("{ const t = JSON.parse(__theme_snapshot()); [t.colors.background, t.colors.destructive, "
                  "t.spacing.sm, t.radius.full] }"),
            R"(["#ffffff","#ef4444",8,9999])");
  // Publishing an equal theme leaves the text as it was, so the revision must not move; scripts
  // would otherwise read and parse the snapshot again for nothing.
  theme_api::publish(theme);
  EXPECT_EQ(theme_api::current().revision, revision);
  theme.tokens.spacing.sm = zoda::Pixels{10};
  theme_api::publish(theme);
  // One changed token moves the revision by exactly one, however many other values stayed the
  // same.
  EXPECT_EQ(theme_api::current().revision, revision + 1);
  EXPECT_EQ(r.run("[__theme_revision(), JSON.parse(__theme_snapshot()).spacing.sm]"),
            "[" + std::to_string(revision + 1) + ",10]");
  theme_api::publish(dedo_rive::theme::Theme{});  // the thread's snapshot goes back to the defaults
}

// The snapshot text in full: colours twice, spacing, radius, typography, then the appearance;
// colours without alpha, numbers in their shortest form.
TEST(Prelude, ThemeSnapshotText) {
  dedo_rive::theme::Theme theme;
  // Shared by both places where the colours appear, at the top level and under "colors", so the
  // expected text cannot differ between them.
  const std::string colors =
      R"("background":"#ffffff","foreground":"#0a0a0a","surface":"#ffffff","surface_foreground":"#0a0a0a",)"
      R"("primary":"#171717","primary_foreground":"#fafafa","secondary":"#e5e5e5","secondary_foreground":"#171717",)"
      R"("muted":"#f5f5f5","muted_foreground":"#737373","accent":"#f5f5f5","accent_foreground":"#171717",)"
      R"("destructive":"#ef4444","destructive_foreground":"#fafafa","border":"#e5e5e5","input":"#e5e5e5",)"
      R"("ring":"#a3a3a3","selection":"#55a0fc")";
  // Compares the whole text, so the order of the members and the way numbers are printed are fixed
  // as well as the values.
  EXPECT_EQ(qjs::theme_api::snapshot_json(theme),
            "{" + colors + R"(,"colors":{)" + colors +
                R"(},"spacing":{"xxs":2,"xs":4,"sm":8,"md":12,"lg":16,"xl":24,"xxl":32},)"
                R"("radius":{"none":0,"sm":3,"md":6,"lg":8,"xl":12,"full":9999},)"
                R"("typography":{"sans":".SystemUIFont","mono":"Menlo",)"
                R"("xs":{"size":12,"line_height":16,"weight":400},"sm":{"size":14,"line_height":20,"weight":400},)"
                R"("md":{"size":16,"line_height":24,"weight":400},"lg":{"size":18,"line_height":28,"weight":400},)"
                R"("xl":{"size":20,"line_height":28,"weight":400},"mono_md":{"size":13,"line_height":20,"weight":400}},)"
                R"("appearance":"light","is_dark":false})");
  // The colours are left alone: this field by itself decides the two closing members, the
  // appearance name and is_dark.
  theme.appearance = dedo_rive::theme::ThemeAppearance::Dark;
  theme.tokens.spacing.md = zoda::Pixels(13.5f);
  const std::string dark = qjs::theme_api::snapshot_json(theme);
  EXPECT_TRUE(dark.ends_with(R"(,"appearance":"dark","is_dark":true})")) << dark;
  // The pattern can match just the spacing entry: the radius "md" is 6 and the typography "md" is
  // an object. It also shows that a fraction is kept while whole sizes print without a decimal
  // point.
  EXPECT_NE(dark.find(R"("md":13.5,)"), std::string::npos) << dark;
}

TEST(Prelude, TokenCalls) {
  WindowApp w;
  // The token natives hand a window and an app to the installed function, so these cases need real
  // ones; the frames of the other tests are opened without them.
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    PreludeRender r;
    // The frame without a window is closed before its replacement is pushed, which keeps the
    // frames properly nested.
    r.frame.reset();
    auto frame = scope::push(&window, &app, scope::Phase::Render, std::nullopt, {}, {}, r.generation);
    // The table of natives is reached without a runtime, so a change to it lasts beyond r. The old
    // entry is kept for the restore at the end, and null stands for "not installed".
    qjs::TokenCall saved = std::exchange(qjs::interaction_natives().token_call, nullptr);
    EXPECT_EQ(r.run("__input_token_call(1, 'value', [])"),
              "Error: __input_token_call is not available: the text states have not installed it");
    // Echoes its arguments, so the results below show what reached it after conversion. It
    // captures nothing, which lets it be stored as a plain function.
    qjs::interaction_natives().token_call = [](bool textarea, zoda::Window&, zoda::App&, uint64_t handle,
                                               std::string_view operation,
                                               const rizi_vivuz::component_registry::ComponentDataValue& args)
        -> std::expected<rizi_vivuz::component_registry::ComponentDataValue, qjs::StateOperationFailure> {
      // A failure without a kind comes out as a TypeError, as the 'fail' call in the event phase
      // shows.
      if (operation == "fail") return std::unexpected(qjs::StateOperationFailure{std::nullopt, "no such token"});
      rizi_vivuz::component_registry::ComponentDataValue::Array out{
          {textarea}, {static_cast<double>(handle)}, {std::string(operation)}, args};
      return rizi_vivuz::component_registry::ComponentDataValue{std::move(out)};
    };
    // The leading true is the textarea flag, so the two natives share one function and differ in
    // that argument. Reading a value is allowed during render.
    EXPECT_EQ(r.run("__textarea_token_call(7, 'value', [1, 'a'])"), R"([true,7,"value",[1,"a"]])");
    // Refused before the installed function is reached, since that would have echoed the call. The
    // operation's name decides: 'value' passed in this same phase.
    EXPECT_EQ(r.run("__input_token_call(7, 'replace', [])"),
              "TypeError: replace cannot run during render or layout; mutate state from an event handler or task");
    EXPECT_EQ(r.run("__input_token_call(7, 'value', {})"), "TypeError: state operation expects an argument array");
    // Handles go up to 2 to the power 53, the range in which a double holds each whole number
    // exactly, and not up to the 32-bit limit of node ids.
    EXPECT_EQ(r.run("__input_token_call(-1, 'value', [])"),
              "TypeError: expected a whole number from 0 to 9007199254740992, got Int(-1)");
    {
      // Pushed over the render frame for this block alone. The same 'replace' that was refused
      // above now gets through, so the phase is what made the difference.
      auto event = scope::push(&window, &app, scope::Phase::Event, std::nullopt, {}, {}, r.generation);
      EXPECT_EQ(r.run("__input_token_call(2, 'replace', [])"), R"([false,2,"replace",[]])");
      EXPECT_EQ(r.run("__input_token_call(2, 'fail', [])"), "TypeError: no such token");
    }
    // No ASSERT stands between the exchange and this line, so a failed expectation cannot skip the
    // restore.
    qjs::interaction_natives().token_call = saved;
  });
}

// Card(title, body): a string and an element; an empty title is the factory's refusal. OldCard is
// the same constructor under a deprecated name.
rizi_vivuz::component_registry::FrozenComponentRegistry card_component_registry() {
  namespace registry = rizi_vivuz::component_registry;
  using S = registry::ArgumentSchema;
  // The name, no second name, the two arguments with their schemas, and the factory. The schemas
  // put a string first, which the factory counts on: std::get would throw on any other kind.
  registry::ConstructorDescriptor card{"Card", std::nullopt, {{{S::String{}}, "title"}, {{S::Element{}}, "body"}},
                                       [](const std::vector<registry::ComponentArgument>& v)
                                           -> std::expected<std::shared_ptr<const void>, std::string> {
                                         const auto& title = std::get<std::string>(v[0].value);
                                         if (title.empty()) return std::unexpected("Card(title, body) needs a title");
                                         // Only the title goes into the payload. The pointer's
                                         // type is erased to const void, so whoever reads it must
                                         // cast back to std::string, as the constructor test does.
                                         return std::make_shared<std::string>(title);
                                       }};
  // A copy, so the deprecated name has the same arguments and the same factory; just the name and
  // the deprecation note change.
  registry::ConstructorDescriptor old = card;
  old.name = "OldCard";
  old.deprecated = registry::ConstructorDescriptor::Deprecation{"Card", "It takes the same arguments."};
  registry::FrozenComponentRegistry r;
  // One component with a behaviour, highlight, and both constructors. The behaviour is registered
  // here so the test can call it as a method on the element.
  registry::RegisteredComponent component{"Card", {{"highlight", {}, {}}}, {card, old}};
  r.components.push_back(std::move(component));
  return r;
}

TEST(Prelude, RegisteredComponentConstructors) {
  PreludeRender r(card_component_registry());
  // Behaviours of registered components come after the built-in ones, so the built-in positions do
  // not depend on what is registered.
  EXPECT_EQ(r.run("__behaviorNames.slice(-2)"), R"(["with_item_to_measure_index","highlight"])");
  EXPECT_EQ(r.run("var C = __zoda_components; Object.keys(C)"), R"(["Card","OldCard"])");
  // Arguments are passed as one array. The div inside it is built first and takes id 0, which
  // leaves id 1 for the Card.
  EXPECT_EQ(r.run("__zoda.__element(C.Card(['Hi', __zoda.div().p_1()])).highlight().__id"), "1");
  // The factory's message reaches the script as a TypeError. Its div has been recorded by then and
  // stays, though no Card does.
  EXPECT_EQ(r.run("C.Card(['', __zoda.div()])"), "TypeError: Card(title, body) needs a title");
  // OldCard takes the div, so giving the same element to a second constructor is refused.
  EXPECT_EQ(r.run("{ const d = __zoda.div(); C.OldCard(['x', d]); C.Card(['y', d]) }").rfind("TypeError: ", 0), 0u);
  // Five nodes in all. The Card, the div from the refused call and OldCard come first, followed by
  // the two divs that the cards took as their bodies. The second Card, refused for its used div,
  // left nothing.
  EXPECT_EQ(r.listing(), "Card highlight\ndiv\nOldCard\ndiv p_1\ndiv\n");
  const auto* payload = std::get_if<rizi_vivuz::spec::RegisteredSpec>(&r.rt.recording().description.borrow()->node(1)->component.payload);
  ASSERT_NE(payload, nullptr);
  // The cast must name the exact type that the factory stored, since the erased pointer cannot
  // check it.
  EXPECT_EQ(*static_cast<const std::string*>(payload->props.get()), "Hi");
}

TEST(Prelude, NotifyPhasesAndEntities) {
  PreludeRender r;
  constexpr std::string_view render_refusal =
      "TypeError: cx.notify() is not allowed during the `render` phase; request a re-render from an event handler "
      "instead";
  EXPECT_EQ(r.run("__async_cx().notify()"), render_refusal);
  // An explicit undefined counts as no argument: the message is the one without an entity.
  EXPECT_EQ(r.run("__async_cx().notify(undefined)"), render_refusal);
  // The phase is checked before the argument. An empty object is no entity, yet the complaint is
  // about render; under the event frame below the same call fails for its argument.
  EXPECT_EQ(r.run("__async_cx().notify({})"),
            "TypeError: cx.notify(entity) is not allowed during the `render` phase; request a re-render from an event "
            "handler instead");
  // Pushed over r's render frame and popped before it, as it is declared later.
  auto event = bare_frame(scope::Phase::Event, r.generation);
  EXPECT_EQ(r.run("__async_cx().notify({})"), "TypeError: cx.notify(entity) expects an Entity");
}

TEST(Prelude, IsolatedTemplateIds) {
  PreludeRender r;
  // Stands for a second application in the same runtime, with its own context, so that both could
  // use template id 0.
  auto generation_b = *r.rt.new_application_generation();
  auto* a = *r.rt.new_application_context(r.generation);
  auto* b = *r.rt.new_application_context(generation_b);
  std::string id = r.run("__template_begin(0); __template_end(__div())", a);
  ASSERT_EQ(id, "0");
  {
    // The call has to run in a frame of the generation its context belongs to. With that in place,
    // the refusal comes from id 0 being unknown to this application, though the other one has
    // defined it.
    auto frame_b = bare_frame(scope::Phase::Render, generation_b);
    std::string refused = r.run("__template_instantiate(0, [])", b);
    EXPECT_EQ(refused.rfind("TypeError: ", 0), 0u) << refused;
  }
  // Back under the first generation's frame the template still works, so the refused call did not
  // disturb it.
  EXPECT_EQ(r.run("typeof __template_instantiate(0, [])", a), "\"number\"");
}

// Binary mode keeps line ends as they are in the file, which matters for an exact comparison. A
// file that cannot be opened gives an empty string and no error.
std::string read_prelude_data(const std::string& name) {
  std::ifstream in(std::string(SHELL_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A render with elements of every family gives exactly the recorded listing.
TEST(Prelude, GoldenRender) {
  PreludeRender r;
  std::string script = read_prelude_data("golden_render.js");
  // Catches a script that could not be read; it would otherwise run as an empty one and fail later
  // with a less clear message.
  ASSERT_FALSE(script.empty());
  std::string outcome = r.run(script);
  // Looks for the word anywhere in the outcome, so the script's completion value must not contain
  // it either. A failing script is reported here with its message, before the listings are
  // compared.
  EXPECT_EQ(outcome.find("Error"), std::string::npos) << outcome;
  EXPECT_EQ(r.listing(), read_prelude_data("golden_render.txt"));
}

}  // namespace
