// The `mirvo` module of one mod copy: its policy (copy numbers, storage files, the label), values
// crossing between JSON and script, and its functions called as a script calls them.
#include "src/mods/module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/shell/host_modules/host_future.h"
#include "kit/shell/policy/policy.h"
#include "src/commands/commands.h"
#include "src/files/files.h"
#include "src/mods/agent_order.h"
#include "src/mods/commands.h"
#include "src/mods/policy.h"
#include "src/mods/request.h"
#include "src/mods/shared.h"
#include "tests/app/mods/home_fixture.h"
#include "zoda_test/dispatcher.h"

namespace mods = mirvo_app::mods;
namespace host = rizi_vivuz::host_modules;
namespace json = support::json;

namespace {

// Passes the pairs on in the order listed, repeats included, since several tests depend on key
// order and one gives a key twice.
host::HostValue module_object(std::initializer_list<std::pair<std::string, host::HostValue>> pairs) {
  host::HostObject out;
  for (const auto& [key, value] : pairs) out.field(key, value);
  return std::move(out).build();
}

// A copy's module with the thread's tables as a test must leave them: the request channel, the
// command routes, the default policy and the module host are put back afterwards.
class Module : public mods_test::HomeFixture {
 protected:
  // A channel left from before has to be forgotten first: a second install while one is live
  // returns a closed receiver, and sent() would then find nothing.
  Module() {
    mods::forget_request_channel();
    requests.emplace(mods::install_request_channel());
  }
  // The module's tables belong to the thread, not to the fixture, so each one a test may have
  // filled is emptied here, and the agent order is set back to none.
  ~Module() override {
    mods::forget_request_channel();
    mods::forget_command_routes();
    mods::forget_module_host();
    mods::forget_shared_store();
    mods::set_agent_order({});
    rizi_vivuz::policy::set_default(saved_policy->duplicate());
  }

  // Tests that don't look at copy numbers share 7. A test about recorded reads must pass its own
  // numbers, because reads are kept per number.
  host::HostModule copy(std::string name, json::Value props = {}, uint64_t number = 7) {
    return mods::module(mods::Instance{std::move(name), std::move(props)}, number);
  }
  // Calls a synchronous function straight from the module's table, with no script engine between.
  // An unknown name fails the test and returns an error, so the end iterator is not dereferenced.
  static host::HostResult<host::HostValue> call(const host::HostModule& m, std::string_view name,
                                                std::vector<host::HostValue> args = {}) {
    auto it = m.functions().find(name);
    EXPECT_NE(it, m.functions().end()) << name;
    if (it == m.functions().end()) return std::unexpected(host::HostError{"no such function"});
    return (*it->second)(host::HostArguments{std::move(args)});
  }
  // Everything sent to the window since the last look.
  std::vector<mods::Request> sent() {
    // Reading takes the requests off the channel, so a second call returns just what was sent in
    // between. Tests also call it to throw away earlier requests.
    std::vector<mods::Request> out;
    while (std::optional<mods::Request> r = requests->try_recv()) out.push_back(std::move(*r));
    return out;
  }

  // Taken while the fixture is built, before a test body runs prepare_load or install_policy,
  // which replace the default policy.
  zoda::Rc<rizi_vivuz::policy::Policy> saved_policy = rizi_vivuz::policy::default_policy();
  // Empty until the constructor's body fills it, because the old channel must be forgotten before
  // a new one is installed.
  std::optional<mods::RequestReceiver> requests;
};

}  // namespace

TEST_F(Module, StorageFilesLabelsAndCopyNumbers) {
  // This value and the next hold the same members in a different order, which is enough to give
  // them different storage files.
  const json::Value role = *json::parse(R"({"role":"x","n":1})");
  const json::Value other_order = *json::parse(R"({"n":1,"role":"x"})");
  EXPECT_EQ(mods::store_file_name(json::Value()), "store.json");
  const std::string named = mods::store_file_name(role);
  // The sample name is there for its length alone: 16 hex digits between "store-" and ".json".
  EXPECT_EQ(named.size(), std::string("store-0123456789abcdef.json").size());
  EXPECT_TRUE(named.starts_with("store-") && named.ends_with(".json"));
  // The search starts at 6, just past "store-". In a name of 27 characters the first one that is
  // no hex digit must be the dot at 22, five from the end.
  EXPECT_EQ(named.find_first_not_of("0123456789abcdef", 6), named.size() - 5) << named;
  EXPECT_EQ(mods::store_file_name(*json::parse(R"({"role":"x","n":1})")), named) << "equal props share a file";
  EXPECT_NE(mods::store_file_name(other_order), named) << "member order counts";
  // The text "x" and a list holding it must not share a file, so the kind of the props counts as
  // well as their content.
  EXPECT_NE(mods::store_file_name(*json::parse("\"x\"")), mods::store_file_name(*json::parse("[\"x\"]")));

  EXPECT_EQ(mods::copy_label({"agents", json::Value()}), "agents");
  EXPECT_EQ(mods::copy_label({"agents", *json::parse(R"({"role":"x"})")}), R"(agents{"role":"x"})");

  // Asking for the next number doesn't use it up: the prepare_load that follows returns this same
  // number, and the one after it returns one more.
  const uint64_t first = mods::next_copy_number();
  EXPECT_EQ(mods::prepare_load({"agents", json::Value()}), first);
  EXPECT_TRUE(exists("data/agents")) << "the data folder is made before the load";
  // prepare_load sets the thread's default policy for the copy about to load, so the policy is
  // fetched again after the second load.
  auto policy = rizi_vivuz::policy::default_policy();
  EXPECT_EQ(policy->application(), "agents");
  EXPECT_TRUE(policy->modules()->get("mirvo").has_value());
  EXPECT_EQ(policy->with_local_storage([](auto& store) { return store.path(); }), path("data/agents/store.json"));
  EXPECT_EQ(policy->capabilities(), mods::capabilities());

  EXPECT_EQ(mods::prepare_load({"agents", role}), first + 1) << "numbers grow by one, never reused";
  policy = rizi_vivuz::policy::default_policy();
  EXPECT_EQ(policy->application(), R"(agents{"role":"x","n":1})");
  // The folder is named after the mod alone and the file after its props, so copies of one mod
  // share data/agents but keep separate stores.
  EXPECT_EQ(policy->with_local_storage([](auto& store) { return store.path(); }), path("data/agents/" + named));
}

TEST_F(Module, CapabilitiesGrantEverythingButEndingTheProcess) {
  const auto caps = mods::capabilities();
  // The list is compared with its own first entry, which holds just when there is exactly one read
  // root; the root itself is not pinned here.
  EXPECT_EQ(caps.read_roots(), std::vector<std::string>{mods::capabilities().read_roots().front()});
  EXPECT_EQ(caps.write_roots(), std::vector<std::string>{home.path().string()});
  EXPECT_EQ(caps.execute(), rizi_vivuz::capability::ListGrant::all());
  EXPECT_EQ(caps.network(), rizi_vivuz::capability::ListGrant::all());
  EXPECT_TRUE(caps.storage && caps.clipboard_read && caps.clipboard_write);
  EXPECT_FALSE(caps.process_exit);
}

TEST_F(Module, ASecondInstallGivesAClosedChannelAndRequestsReachTheFirst) {
  // The fixture has already installed a channel. It must go first, or the first install_policy
  // below would be the second install.
  mods::forget_request_channel();
  mods::RequestReceiver first = mods::install_policy();
  EXPECT_TRUE(rizi_vivuz::policy::default_policy()->modules()->get("mirvo").has_value());
  mods::RequestReceiver second = mods::install_policy();
  EXPECT_TRUE(second.closed());
  // The module sends through the channel that is live, so the request turns up at the first
  // receiver even though another was handed out later.
  EXPECT_TRUE(call(copy("x"), "run", {"mod.reload"}).has_value());
  EXPECT_TRUE(first.try_recv().has_value());
  EXPECT_FALSE(second.try_recv().has_value());
}

// Needs no fixture: the conversions are called directly, without a channel or policy.
TEST(ModuleValues, NumbersAndKeyOrderCrossAsScriptsExpect) {
  struct Case {
    double script;
    json::Value stored;
  };
  // Whole numbers are stored as integers while they are small enough: 8.999e15 is, but 1e16,
  // beyond 2^53 (9007199254740992), stays a floating value. NaN and infinity have no JSON form and
  // become null.
  const Case cases[] = {
      {2, json::Value(2)},
      {2.5, json::Value(2.5)},
      {-3, json::Value(-3)},
      {1e16, json::Value(1e16)},
      {8.999e15, json::Value(8'999'000'000'000'000LL)},
      {std::nan(""), json::Value()},
      {std::numeric_limits<double>::infinity(), json::Value()},
  };
  for (const Case& c : cases) {
    const json::Value got = mods::from_host(host::HostValue(c.script));
    EXPECT_EQ(got, c.stored) << c.script;
    // The kind is checked on its own, so a value that merely compares equal is not enough.
    EXPECT_EQ(got.kind(), c.stored.kind()) << c.script;
  }
  // b, a both ways; a key given twice keeps its first place with the later value.
  host::HostValue script = module_object({{"b", 1.0}, {"a", 2.0}, {"b", 3.0}});
  const json::Value stored = mods::from_host(script);
  EXPECT_EQ(json::to_string(stored), R"({"b":3,"a":2})");
  EXPECT_EQ(mods::to_host(stored), module_object({{"b", 3.0}, {"a", 2.0}}));
  // On the way back 1 and 1.5 both become doubles, since a script has one number type. The empty
  // object must stay an object and not turn into null or a list.
  EXPECT_EQ(mods::to_host(*json::parse(R"([1, 1.5, null, true, "x", {}])")),
            host::HostValue(host::HostValue::Array{1.0, 1.5, host::HostValue(), true, "x", host::HostValue::Object{}}));
}

TEST_F(Module, ReadersBeforeTheFirstPublishAndPropsAsGiven) {
  const host::HostModule m = copy("agents", *json::parse(R"({"float":"dock","from":7})"));
  // An unknown list of spaces is an empty array, which a script can loop over at once, while the
  // single values below are null.
  EXPECT_EQ(call(m, "spaces"), host::HostValue(host::HostValue::Array{}));
  EXPECT_EQ(call(m, "focused"), host::HostValue());
  EXPECT_EQ(call(m, "window"), host::HostValue());
  EXPECT_EQ(call(m, "placement"), host::HostValue()) << "a floating copy before any publish";

  // Props may be any JSON value, so placement has to cope with looking for a float key in
  // something that is no object.
  for (const char* props : {"null", "\"text\"", "[1]"}) {
    const host::HostModule plain = copy("agents", *json::parse(props));
    EXPECT_EQ(call(plain, "props"), mods::to_host(*json::parse(props))) << props;
    EXPECT_EQ(call(plain, "placement"), host::HostValue()) << props;
  }

  // The returned object is the script's: changing it changes nothing later calls see.
  auto given = call(m, "props");
  // Empties the returned object in place, as a script could; the next call must still give both
  // members.
  std::get<host::HostValue::Object>(given->value).pairs.clear();
  EXPECT_EQ(call(m, "props"), mods::to_host(*json::parse(R"({"float":"dock","from":7})")));
}

TEST_F(Module, LiveReadsRecordPerCopyAndPlacementOnlyWithAFloatKey) {
  // The test holds the same World the module reads from, so it can play the publishing side with
  // store_counted.
  auto world = std::make_shared<mods::World>();
  mods::set_module_host({.world = world});
  // The three copies need different numbers, because what a copy has read is recorded under its
  // number.
  const host::HostModule agents = copy("agents", json::Value(), 11);
  const host::HostModule floating = copy("dock", *json::parse(R"({"float":"f1"})"), 12);
  const host::HostModule fixed = copy("bar", json::Value(), 13);
  (void)call(agents, "agents");
  (void)call(agents, "agents");
  (void)call(fixed, "placement");
  // The copy's float value, f1, is the key into the published floats, so placement returns that
  // one entry. The read also records floats for copy 12, which changed(12) below relies on.
  world->store_counted("floats", *json::parse(R"({"f1":{"edge":"top"}})"));
  EXPECT_EQ(call(floating, "placement"), mods::to_host(*json::parse(R"({"edge":"top"})")));

  world->store_counted("spaces", *json::parse(R"([{"id":"s1"}])"));
  EXPECT_FALSE(world->changed(11)) << "a space renamed: the agents copy did not read spaces";
  world->store_counted("agents", *json::parse(R"([{"address":"t1"}])"));
  EXPECT_TRUE(world->changed(11));
  // changed() is more than a getter: answering true uses the change up, so a caller must act on
  // the first answer.
  EXPECT_FALSE(world->changed(11)) << "one change, one re-render";
  world->store_counted("floats", *json::parse(R"({"f1":{"edge":"left"}})"));
  EXPECT_TRUE(world->changed(12));
  EXPECT_FALSE(world->changed(13)) << "no float key: nothing recorded";
  EXPECT_EQ(call(agents, "agents"), mods::to_host(*json::parse(R"([{"address":"t1"}])")));
}

TEST_F(Module, CommandsKeysAndTheStatusWithNothingKnown) {
  const host::HostModule m = copy("x");
  auto listed = call(m, "commands");
  ASSERT_TRUE(listed);
  const auto& all = std::get<host::HostValue::Array>(listed->value);
  // Equal counts, together with the check for repeated names below, keep a command from being
  // listed twice in place of another.
  ASSERT_EQ(all.size(), mirvo_app::commands::catalogue().size());
  std::set<std::string> names;
  for (const host::HostValue& command : all) {
    const auto& pairs = std::get<host::HostValue::Object>(command.value).pairs;
    // The pairs are read by position from here on, so the size is asserted before any index is
    // used.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].first, "name");
    EXPECT_EQ(pairs[1].first, "args");
    EXPECT_EQ(pairs[2].first, "about");
    const std::string& name = std::get<std::string>(pairs[0].second.value);
    EXPECT_TRUE(names.insert(name).second) << name << " listed twice";
  }
  // Compares the whole text, so key order counts too. It also separates what is not known yet,
  // given as null, from what is known to be off, given as false.
  EXPECT_EQ(json::to_string(mods::from_host(*call(m, "updates"))),
            R"({"app":{"version":"0.1.13","ready":null,"updates":false},"notes":[],"core":{},"checked":null,)"
            R"("checks":false,"checking":false,"failed":null})");
  EXPECT_EQ(call(m, "telemetry"), host::HostValue());
  EXPECT_EQ(call(m, "fonts").value().kind(), "an array");
  // The provider returns a, main, z and the script gets main, a, z: main moves to the front and
  // the others keep their order.
  mods::set_module_host({.layouts = [] { return std::vector<std::string>{"a", "main", "z"}; }});
  EXPECT_EQ(json::to_string(mods::from_host(*call(m, "layouts"))), R"(["main","a","z"])");
}

TEST_F(Module, RunValidatesTableCommandsAndSendsTheRest) {
  const host::HostModule m = copy("spaces");
  auto refused = call(m, "run", {"tab.new", 3.0});
  ASSERT_FALSE(refused);
  // The script's 3.0 crosses as the whole number 3, so the refusal must be the very text the
  // command table gives for 3. Building it from the table leaves one place to change the wording.
  EXPECT_EQ(refused.error().message,
            *mirvo_app::commands::validate_args(*mirvo_app::commands::find("tab.new"), json::Value(3)));
  EXPECT_TRUE(refused.error().message.starts_with("tab.new: arguments must be an object; valid arguments: "))
      << refused.error().message;
  EXPECT_TRUE(sent().empty()) << "nothing sent on a refusal";
  // Positions in these messages count from 1, so a call with no arguments at all is missing
  // argument 1.
  EXPECT_EQ(call(m, "run").error().message, "argument 1 is missing; 0 were passed");
  EXPECT_EQ(call(m, "run", {2.0}).error().message, "argument 1 must be a string, got a number");

  // The two commands take different ways: files.refresh belongs to a mod and is passed on with its
  // arguments as they are, while space.select is in the table and has to pass its check.
  ASSERT_TRUE(call(m, "run", {"files.refresh", module_object({{"n", 2.0}})}));
  ASSERT_TRUE(call(m, "run", {"space.select", module_object({{"index", 2.0}})}));
  // Drains both requests at once in the order they were called, which the indexes below depend on.
  std::vector<mods::Request> out = sent();
  ASSERT_EQ(out.size(), 2u);
  const auto& own = std::get<mods::Request::Run>(out[0].what);
  EXPECT_EQ(own.name, "files.refresh");
  EXPECT_EQ(json::to_string(own.args), R"({"n":2})") << "a mod's command goes unchecked, whole numbers whole";
  EXPECT_EQ(std::get<mods::Request::Run>(out[1].what).name, "space.select");
}

// What can be no command, and arguments past what a request carries, are refused at the call:
// nothing is copied again, queued or shown for them.
TEST_F(Module, RequestsPastTheirBoundsAreRefusedAtTheCall) {
  const host::HostModule m = copy("spaces");
  // "space.new" has 9 bytes, so with 1100 more the name has 1109, the number in the refusal. The
  // length is reported rather than an unknown name.
  const std::string long_name = "space.new" + std::string(1100, 'x');
  // Exactly 1048576 bytes, which is the limit itself. What takes the arguments over it is the
  // object wrapped around the text.
  const std::string big(std::size_t(1) << 20, 'x');
  struct Case {
    const char* function;
    std::vector<host::HostValue> args;
    std::string refusal;
  };
  // "nothing" has no dot, and "my mod.refresh" has one but a space in the mod's part, so neither
  // can be a command. The notification text is 65 * 1024 = 66560 bytes, over the 65536 allowed.
  const Case cases[] = {
      {"run", {long_name}, "a command name is at most 1024 bytes; this one has 1109"},
      {"run", {"nothing"},
       "unknown command \"nothing\": see `mirvo-app commands`; a mod's are <mod>.<command>"},
      {"run", {"my mod.refresh"},
       "unknown command \"my mod.refresh\": see `mirvo-app commands`; a mod's are <mod>.<command>"},
      {"run", {"files.refresh", module_object({{"text", big}})},
       "the arguments of \"files.refresh\" hold more than 1048576 bytes"},
      {"openOverlay", {module_object({{"mod", "menu"}, {"props", big}})},
       "an overlay's description holds at most 1048576 bytes"},
      {"notify", {std::string(65 << 10, 'x')}, "a notification holds at most 65536 bytes"},
  };
  for (const Case& c : cases) {
    auto refused = call(m, c.function, c.args);
    ASSERT_FALSE(refused) << c.refusal;
    EXPECT_EQ(refused.error().message, c.refusal);
  }
  EXPECT_TRUE(sent().empty()) << "nothing queued";
  // Older names, shorthands and a mod's own command still go.
  for (const char* name : {"project.new", "space.select:2", "files.refresh.now"}) EXPECT_TRUE(call(m, "run", {name})) << name;
  // One request for each of the three names, so none was dropped or sent twice.
  EXPECT_EQ(sent().size(), 3u);
}

TEST_F(Module, OverlaysAndNotificationsShareOneRunOfIds) {
  const host::HostModule m = copy("tabs");
  // Names a piece and no mod. The request checked below shows that the module adds the mod itself,
  // with the same value, after the keys given.
  auto piece = call(m, "openOverlay", {module_object({{"piece", "menu"}})});
  ASSERT_TRUE(piece);
  EXPECT_EQ(call(m, "openOverlay", {module_object({})}).error().message,
            "openOverlay needs { mod: \"<folder>\" } or { layout: {...} }");
  // A layout key is not enough: its value must be an object, so a list is refused, as is a plain
  // text in place of the description.
  EXPECT_FALSE(call(m, "openOverlay", {module_object({{"layout", host::HostValue::Array{}}})}));
  EXPECT_FALSE(call(m, "openOverlay", {"menu"}));
  // notify takes an object or a plain text. Each call gets an id of its own, also distinct from
  // the overlay's, so one closeOverlay can serve both.
  auto first = call(m, "notify", {module_object({{"title", "a"}})});
  auto second = call(m, "notify", {"plain"});
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_NE(*first, *piece);
  EXPECT_EQ(call(m, "notify").error().message, "argument 1 is missing; 0 were passed");

  std::vector<mods::Request> out = sent();
  // Three of the calls above succeed and the refused ones send nothing, so index 0 is the overlay
  // and index 2 the second notification.
  ASSERT_EQ(out.size(), 3u);
  const auto& opened = std::get<mods::Request::OpenOverlay>(out[0].what);
  // The id handed to the script is the one the request carries; without that match closeOverlay
  // could not name what was opened.
  EXPECT_EQ(host::HostValue(opened.id), *piece);
  EXPECT_EQ(json::to_string(opened.request), R"({"piece":"menu","mod":"menu"})");
  // A notification travels as an overlay request of kind toast, with the script's value under its
  // own key.
  EXPECT_EQ(json::to_string(std::get<mods::Request::OpenOverlay>(out[2].what).request),
            R"({"kind":"toast","notification":"plain"})");
  ASSERT_TRUE(call(m, "closeOverlay", {*piece}));
  EXPECT_EQ(std::get<mods::Request::CloseOverlay>(sent().at(0).what).id, std::get<std::string>(piece->value));
}

TEST_F(Module, SharedValuesAndTheAgentOrder) {
  const host::HostModule m = copy("spaces");
  // Every case is written to the same key, so each replaces the one before, and the object at the
  // end is what the following steps find stored.
  const std::pair<host::HostValue, const char*> cases[] = {
      {2.0, "2"}, {2.5, "2.5"}, {1e16, "1e16"}, {std::nan(""), "null"},
      {module_object({{"b", 1.0}, {"a", 2.0}}), R"({"b":1,"a":2})"}};
  for (const auto& [value, text] : cases) {
    ASSERT_TRUE(call(m, "setShared", {"k", value}));
    std::optional<json::Value> stored = mods::shared_store()->get("k");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, *json::parse(text)) << text;
    EXPECT_EQ(stored->kind(), json::parse(text)->kind()) << text;
    // Reading back gives the value as stored, so NaN comes back as null.
    EXPECT_EQ(call(m, "shared", {"k"}), mods::to_host(*stored));
  }
  (void)sent();
  // Equal to what the last case left under k, so the store has nothing to change and no request
  // goes out.
  ASSERT_TRUE(call(m, "setShared", {"k", module_object({{"b", 1.0}, {"a", 2.0}})}));
  EXPECT_TRUE(sent().empty()) << "the value stored already: no re-render";
  // A value the file could not hold fails the call, and nothing changes.
  host::HostResult<host::HostValue> refused = call(m, "setShared", {"k", std::string(size_t(2) << 20, 'x')});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "setting `k` refused: the shared values would take more than 1 MiB");
  // The old object is still there after the refusal, so the size is judged before the stored value
  // is replaced.
  EXPECT_EQ(mods::shared_store()->get("k"), *json::parse(R"({"b":1,"a":2})"));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(call(m, "shared", {"missing"}), host::HostValue());

  // The entry 3.0 is no text and is left out without failing the call; the other two keep the
  // order given.
  ASSERT_TRUE(call(m, "setAgentOrder", {host::HostValue(host::HostValue::Array{"t2", 3.0, "t1"})}));
  EXPECT_EQ(mods::stored_agent_order(), (std::vector<std::string>{"t2", "t1"}));
  // Called with no argument, it clears the stored order rather than failing as run and notify do.
  ASSERT_TRUE(call(m, "setAgentOrder"));
  EXPECT_TRUE(mods::stored_agent_order().empty());
}
