// Passwords in the desktop's keyring through libsecret, opened on the first use: it brings GLib's
// I/O and crypto libraries, which the loader would otherwise map into every start.
#include "zoda_linux/services/credentials.h"

#include <libsecret/secret.h>

#include <memory>

#include "zoda/async/async.h"
#include "zoda/base/shared_library.h"

namespace zoda_linux::services {

namespace {

// Items of this schema: the URL as "server", the user name as "user".
const SecretSchema CREDENTIALS_SCHEMA = {"org.zoda.Credentials",
                                         SECRET_SCHEMA_NONE,
                                         {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};

// Reported when an existing item is locked, on writing and on reading, and when the default
// keyring is locked on storing a new one.
constexpr const char* LOCKED = "the keyring is locked";

// The entry points of libsecret and of the GLib it comes with that the calls below use.
struct Secret {
  // The types come from the library's own headers through decltype, which names a function without
  // linking to it. A new entry point needs both a field here and a matching resolve line in
  // load_secret.
  decltype(&secret_service_get_sync) service_get_sync;
  decltype(&secret_service_search_sync) service_search_sync;
  decltype(&secret_collection_for_alias_sync) collection_for_alias_sync;
  decltype(&secret_collection_get_locked) collection_get_locked;
  decltype(&secret_item_create_sync) item_create_sync;
  decltype(&secret_item_delete_sync) item_delete_sync;
  decltype(&secret_item_get_attributes) item_get_attributes;
  decltype(&secret_item_get_locked) item_get_locked;
  decltype(&secret_item_get_secret) item_get_secret;
  decltype(&secret_item_set_attributes_sync) item_set_attributes_sync;
  decltype(&secret_item_set_secret_sync) item_set_secret_sync;
  decltype(&secret_value_new) value_new;
  decltype(&secret_value_get) value_get;
  decltype(&secret_value_unref) value_unref;
  decltype(&g_object_unref) object_unref;
  decltype(&g_error_free) error_free;
  decltype(&g_free) free;
  decltype(&g_strdup) strdup;
  decltype(&g_str_hash) str_hash;
  decltype(&g_str_equal) str_equal;
  decltype(&g_hash_table_new_full) hash_table_new_full;
  decltype(&g_hash_table_insert) hash_table_insert;
  decltype(&g_hash_table_lookup) hash_table_lookup;
  decltype(&g_hash_table_unref) hash_table_unref;
  decltype(&g_list_free) list_free;
};

// Opens the library by its runtime name and fills the table entry by entry.
zoda::Result<Secret> load_secret() {
  zoda::Result<zoda::SharedLibrary> library = zoda::SharedLibrary::open("libsecret-1.so.0");
  if (!library) return std::unexpected(std::move(library.error()));
  // GLib comes with libsecret: a lookup through its handle finds it too.
  Secret api{};
  library->resolve(api.service_get_sync, "secret_service_get_sync");
  library->resolve(api.service_search_sync, "secret_service_search_sync");
  library->resolve(api.collection_for_alias_sync, "secret_collection_for_alias_sync");
  library->resolve(api.collection_get_locked, "secret_collection_get_locked");
  library->resolve(api.item_create_sync, "secret_item_create_sync");
  library->resolve(api.item_delete_sync, "secret_item_delete_sync");
  library->resolve(api.item_get_attributes, "secret_item_get_attributes");
  library->resolve(api.item_get_locked, "secret_item_get_locked");
  library->resolve(api.item_get_secret, "secret_item_get_secret");
  library->resolve(api.item_set_attributes_sync, "secret_item_set_attributes_sync");
  library->resolve(api.item_set_secret_sync, "secret_item_set_secret_sync");
  library->resolve(api.value_new, "secret_value_new");
  library->resolve(api.value_get, "secret_value_get");
  library->resolve(api.value_unref, "secret_value_unref");
  library->resolve(api.object_unref, "g_object_unref");
  library->resolve(api.error_free, "g_error_free");
  library->resolve(api.free, "g_free");
  library->resolve(api.strdup, "g_strdup");
  library->resolve(api.str_hash, "g_str_hash");
  library->resolve(api.str_equal, "g_str_equal");
  library->resolve(api.hash_table_new_full, "g_hash_table_new_full");
  library->resolve(api.hash_table_insert, "g_hash_table_insert");
  library->resolve(api.hash_table_lookup, "g_hash_table_lookup");
  library->resolve(api.hash_table_unref, "g_hash_table_unref");
  library->resolve(api.list_free, "g_list_free");
  // The lookups above are not checked one by one; this is the single check for them, so every
  // resolve must come before it. After it the callers use the pointers without testing them.
  if (zoda::Result<void> complete = library->complete(); !complete) return std::unexpected(std::move(complete.error()));
  return api;
}

// The entry points, or why there is no keyring; loaded once.
const zoda::Result<Secret>& secret_api() {
  // A function-local static is initialized once even when several background tasks arrive
  // together. A failure is kept as well: after a first call without libsecret, every later
  // operation in this process reports that same error.
  static const zoda::Result<Secret> api = load_secret();
  return api;
}

// Only reached after `connect` found the library.
const Secret& secret() { return *secret_api(); }

// The deleters go through the loaded table too, as the library is not linked. unique_ptr skips its
// deleter for null, so an ErrorPtr made from an unset error does nothing, and an empty pointer
// never reaches secret().
struct GErrorFree {
  void operator()(GError* e) const { secret().error_free(e); }
};
struct GObjectUnref {
  void operator()(void* o) const { secret().object_unref(o); }
};
struct HashTableUnref {
  void operator()(GHashTable* t) const { secret().hash_table_unref(t); }
};
struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret().value_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using ItemPtr = std::unique_ptr<SecretItem, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Builds the message from the operation and the reason: "reading" with LOCKED gives "reading
// password failed: the keyring is locked". Callers with another result type take the error out
// with .error() and wrap it again.
zoda::Result<void> fail(std::string_view verb, std::string_view reason) {
  return zoda::err(zoda::Errc::platform, std::string(verb) + " password failed: " + std::string(reason));
}

// Accepts null, since a call can fail without setting an error; the text is then "unknown error".
std::string error_text(GError* error) { return error && error->message ? error->message : "unknown error"; }

// The service with a session for secrets, or why there is none.
zoda::Result<ServicePtr> connect(std::string_view verb) {
  // This test must precede any use of secret(), which dereferences the result unchecked. Each
  // operation therefore starts with connect.
  if (!secret_api()) return std::unexpected(fail(verb, "no keyring: " + secret_api().error().to_string()).error());
  GError* raw = nullptr;
  // The session is opened here because secrets travel to and from the service through it.
  ServicePtr service(secret().service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
  ErrorPtr error(raw);
  if (!service || error) return std::unexpected(fail(verb, "no keyring: " + error_text(error.get())).error());
  return service;
}

// The table owns its keys and values and releases them with g_free, hence the g_strdup on every
// string, literals included. With a null `user` only the URL is in it, so a search with it matches
// items of any user name.
AttributesPtr attributes_of(const std::string& url, const std::string* user) {
  const Secret& api = secret();
  GHashTable* table = api.hash_table_new_full(api.str_hash, api.str_equal, api.free, api.free);
  api.hash_table_insert(table, api.strdup("server"), api.strdup(url.c_str()));
  if (user) api.hash_table_insert(table, api.strdup("user"), api.strdup(user->c_str()));
  return AttributesPtr(table);
}

// The items stored for `url`, locked ones included, their secrets loaded where unlocked.
zoda::Result<std::vector<ItemPtr>> items_for(SecretService* service, const std::string& url, std::string_view verb) {
  AttributesPtr query = attributes_of(url, nullptr);
  GError* raw = nullptr;
  // Without SECRET_SEARCH_ALL only the first match would come back, and deleting needs them all.
  // Unlocking is not asked for, so a locked item arrives still locked and without its secret;
  // callers that need the secret test for that.
  GList* found = secret().service_search_sync(service, &CREDENTIALS_SCHEMA, query.get(),
                                              SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                              nullptr, &raw);
  ErrorPtr error(raw);
  std::vector<ItemPtr> items;
  // Each item's reference passes to an ItemPtr, so freeing the list below releases only its cells.
  // Both happen before the error test, so that every path out releases what was found.
  for (GList* each = found; each; each = each->next) items.emplace_back(static_cast<SecretItem*>(each->data));
  secret().list_free(found);
  if (error) return std::unexpected(fail(verb, error_text(error.get())).error());
  return items;
}

}  // namespace

// Looks for an item by URL alone, then either overwrites the first match or creates a new item in
// the default keyring. The verb in an error tells the two apart: "updating" up to and including
// the overwrite, "creating" after it.
zoda::Result<void> write_credentials_now(const std::string& url, const std::string& user,
                                         const std::vector<uint8_t>& password) {
  zoda::Result<ServicePtr> service = connect("updating");
  if (!service) return std::unexpected(service.error());
  zoda::Result<std::vector<ItemPtr>> items = items_for(service->get(), url, "updating");
  if (!items) return std::unexpected(items.error());
  // The length is passed explicitly, so a password may contain zero bytes; it is treated as raw
  // bytes rather than text.
  ValuePtr value(secret().value_new(reinterpret_cast<const gchar*>(password.data()), gssize(password.size()),
                                  "application/octet-stream"));
  AttributesPtr attributes = attributes_of(url, &user);
  GError* raw = nullptr;

  if (!items->empty()) {
    SecretItem* item = items->front().get();
    // Tested before anything is changed, so a locked item is left as it was.
    if (secret().item_get_locked(item)) return fail("updating", LOCKED);
    // The attributes are written as well because the match may carry another user name: an item
    // stored for "old" and written with "new" ends up under "new". The second call runs only if
    // the first succeeded, so at most one of them sets `raw`.
    if (!secret().item_set_secret_sync(item, value.get(), nullptr, &raw) ||
        !secret().item_set_attributes_sync(item, &CREDENTIALS_SCHEMA, attributes.get(), nullptr, &raw)) {
      ErrorPtr error(raw);
      return fail("updating", error_text(error.get()));
    }
    return {};
  }

  // A new item goes into the default keyring, which must exist and be unlocked: asking the
  // service to make or unlock one would wait on a prompt.
  CollectionPtr collection(
      secret().collection_for_alias_sync(service->get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
  // The exchange hands the error to its owner and clears `raw`, which the create call below takes
  // again: GLib expects an error pointer to be null on entry, and the same error must not get two
  // owners.
  ErrorPtr error(std::exchange(raw, nullptr));
  // A missing default alias gives null with no error set, which is why the two cases have
  // different texts.
  if (!collection) return fail("creating", error ? error_text(error.get()) : "no default keyring");
  if (secret().collection_get_locked(collection.get())) return fail("creating", LOCKED);
  std::string label = "Password for " + user + " on " + url;
  ItemPtr created(secret().item_create_sync(collection.get(), &CREDENTIALS_SCHEMA, attributes.get(), label.c_str(),
                                          value.get(), SECRET_ITEM_CREATE_NONE, nullptr, &raw));
  // Takes over the error of the create call, if there is one, so it is freed on both returns
  // below.
  error.reset(raw);
  if (!created) return fail("creating", error_text(error.get()));
  return {};
}

// Uses the first item found for the URL, as writing does. Finding nothing is a success holding an
// empty optional; a locked item, or one lacking a secret or a user name, is an error.
zoda::Result<std::optional<zoda::Credentials>> read_credentials_now(const std::string& url) {
  zoda::Result<ServicePtr> service = connect("reading");
  if (!service) return std::unexpected(service.error());
  zoda::Result<std::vector<ItemPtr>> items = items_for(service->get(), url, "reading");
  if (!items) return std::unexpected(items.error());
  if (items->empty()) return std::optional<zoda::Credentials>{};
  SecretItem* item = items->front().get();
  // Has to come before the secret is fetched: the search loads no secret for a locked item, and
  // the caller would otherwise be told that the item has none.
  if (secret().item_get_locked(item)) return std::unexpected(fail("reading", LOCKED).error());
  ValuePtr value(secret().item_get_secret(item));
  if (!value) return std::unexpected(fail("reading", "the item has no secret").error());
  AttributesPtr attributes(secret().item_get_attributes(item));
  // The name found is a pointer into the table, not a copy, so `attributes` has to stay alive
  // until the credentials below have copied it.
  const char* user = attributes ? static_cast<const char*>(secret().hash_table_lookup(attributes.get(), "user")) : nullptr;
  if (!user) return std::unexpected(fail("reading", "the item has no user name").error());
  gsize length = 0;
  // These bytes belong to `value` and are copied by length into the vector, so zero bytes survive
  // the round trip.
  const gchar* bytes = secret().value_get(value.get(), &length);
  zoda::Credentials credentials{user, std::vector<uint8_t>(bytes, bytes + length)};
  return std::optional(std::move(credentials));
}

// Removes every item stored for the URL, whatever its user name, unlike writing and reading, which
// touch only the first.
zoda::Result<void> delete_credentials_now(const std::string& url) {
  zoda::Result<ServicePtr> service = connect("delete");
  if (!service) return std::unexpected(service.error());
  zoda::Result<std::vector<ItemPtr>> items = items_for(service->get(), url, "delete");
  if (!items) return std::unexpected(items.error());
  if (items->empty()) return fail("delete", "no password is stored for " + url);
  for (ItemPtr& item : *items) {
    GError* raw = nullptr;
    // The first failure ends the loop: with three items and a failure on the second, the first is
    // already gone and the third is not tried.
    if (!secret().item_delete_sync(item.get(), nullptr, &raw)) {
      ErrorPtr error(raw);
      return fail("delete", error_text(error.get()));
    }
  }
  return {};
}

zoda::Task<zoda::Result<void>> write_credentials(const zoda::BackgroundExecutor& background, std::string url,
                                                 std::string user, std::vector<uint8_t> password) {
  // The lambda captures nothing and takes its data as parameters by value. The closure is a
  // temporary that is gone once this statement ends, while the parameters are kept in the
  // coroutine's frame, so the blocking call can refer to them when it runs later.
  return background.spawn([](std::string u, std::string name, std::vector<uint8_t> p) -> zoda::Async<zoda::Result<void>> {
    co_return write_credentials_now(u, name, p);
  }(std::move(url), std::move(user), std::move(password)));
}

zoda::Task<zoda::Result<std::optional<zoda::Credentials>>> read_credentials(const zoda::BackgroundExecutor& background,
                                                                          std::string url) {
  // The URL is moved into a parameter of the coroutine, so the task does not depend on the
  // caller's string.
  return background.spawn([](std::string u) -> zoda::Async<zoda::Result<std::optional<zoda::Credentials>>> {
    co_return read_credentials_now(u);
  }(std::move(url)));
}

// Runs the blocking deletion on the executor; its error, including the one for a URL with nothing
// stored, becomes the task's result.
zoda::Task<zoda::Result<void>> delete_credentials(const zoda::BackgroundExecutor& background, std::string url) {
  return background.spawn([](std::string u) -> zoda::Async<zoda::Result<void>> {
    co_return delete_credentials_now(u);
  }(std::move(url)));
}

}  // namespace zoda_linux::services
