#include "zoda_linux/services/credentials.h"

#include <libsecret/secret.h>

#include <memory>

#include "zoda/async/async.h"

namespace zoda_linux::services {

namespace {

// Items of this schema: the URL as "server", the user name as "user".
const SecretSchema CREDENTIALS_SCHEMA = {"org.zoda.Credentials",
                                         SECRET_SCHEMA_NONE,
                                         {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};

constexpr const char* LOCKED = "the keyring is locked";

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
  void operator()(void* o) const { g_object_unref(o); }
};
struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using ItemPtr = std::unique_ptr<SecretItem, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

zoda::Result<void> fail(std::string_view verb, std::string_view reason) {
  return zoda::err(zoda::Errc::platform, std::string(verb) + " password failed: " + std::string(reason));
}

std::string error_text(GError* error) { return error && error->message ? error->message : "unknown error"; }

// The service with a session for secrets, or why there is none.
zoda::Result<ServicePtr> connect(std::string_view verb) {
  GError* raw = nullptr;
  ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
  ErrorPtr error(raw);
  if (!service || error) return std::unexpected(fail(verb, "no keyring: " + error_text(error.get())).error());
  return service;
}

AttributesPtr attributes_of(const std::string& url, const std::string* user) {
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(table, g_strdup("server"), g_strdup(url.c_str()));
  if (user) g_hash_table_insert(table, g_strdup("user"), g_strdup(user->c_str()));
  return AttributesPtr(table);
}

// The items stored for `url`, locked ones included, their secrets loaded where unlocked.
zoda::Result<std::vector<ItemPtr>> items_for(SecretService* service, const std::string& url, std::string_view verb) {
  AttributesPtr query = attributes_of(url, nullptr);
  GError* raw = nullptr;
  GList* found = secret_service_search_sync(service, &CREDENTIALS_SCHEMA, query.get(),
                                            SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
                                            &raw);
  ErrorPtr error(raw);
  std::vector<ItemPtr> items;
  for (GList* each = found; each; each = each->next) items.emplace_back(static_cast<SecretItem*>(each->data));
  g_list_free(found);
  if (error) return std::unexpected(fail(verb, error_text(error.get())).error());
  return items;
}

}  // namespace

zoda::Result<void> write_credentials_now(const std::string& url, const std::string& user,
                                         const std::vector<uint8_t>& password) {
  zoda::Result<ServicePtr> service = connect("updating");
  if (!service) return std::unexpected(service.error());
  zoda::Result<std::vector<ItemPtr>> items = items_for(service->get(), url, "updating");
  if (!items) return std::unexpected(items.error());
  ValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(password.data()), gssize(password.size()),
                                  "application/octet-stream"));
  AttributesPtr attributes = attributes_of(url, &user);
  GError* raw = nullptr;

  if (!items->empty()) {
    SecretItem* item = items->front().get();
    if (secret_item_get_locked(item)) return fail("updating", LOCKED);
    if (!secret_item_set_secret_sync(item, value.get(), nullptr, &raw) ||
        !secret_item_set_attributes_sync(item, &CREDENTIALS_SCHEMA, attributes.get(), nullptr, &raw)) {
      ErrorPtr error(raw);
      return fail("updating", error_text(error.get()));
    }
    return {};
  }

  // A new item goes into the default keyring, which must exist and be unlocked: asking the
  // service to make or unlock one would wait on a prompt.
  CollectionPtr collection(
      secret_collection_for_alias_sync(service->get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
  ErrorPtr error(std::exchange(raw, nullptr));
  if (!collection) return fail("creating", error ? error_text(error.get()) : "no default keyring");
  if (secret_collection_get_locked(collection.get())) return fail("creating", LOCKED);
  std::string label = "Password for " + user + " on " + url;
  ItemPtr created(secret_item_create_sync(collection.get(), &CREDENTIALS_SCHEMA, attributes.get(), label.c_str(),
                                          value.get(), SECRET_ITEM_CREATE_NONE, nullptr, &raw));
  error.reset(raw);
  if (!created) return fail("creating", error_text(error.get()));
  return {};
}

zoda::Result<std::optional<zoda::Credentials>> read_credentials_now(const std::string& url) {
  zoda::Result<ServicePtr> service = connect("reading");
  if (!service) return std::unexpected(service.error());
  zoda::Result<std::vector<ItemPtr>> items = items_for(service->get(), url, "reading");
  if (!items) return std::unexpected(items.error());
  if (items->empty()) return std::optional<zoda::Credentials>{};
  SecretItem* item = items->front().get();
  if (secret_item_get_locked(item)) return std::unexpected(fail("reading", LOCKED).error());
  ValuePtr value(secret_item_get_secret(item));
  if (!value) return std::unexpected(fail("reading", "the item has no secret").error());
  AttributesPtr attributes(secret_item_get_attributes(item));
  const char* user = attributes ? static_cast<const char*>(g_hash_table_lookup(attributes.get(), "user")) : nullptr;
  if (!user) return std::unexpected(fail("reading", "the item has no user name").error());
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  zoda::Credentials credentials{user, std::vector<uint8_t>(bytes, bytes + length)};
  return std::optional(std::move(credentials));
}

zoda::Result<void> delete_credentials_now(const std::string& url) {
  zoda::Result<ServicePtr> service = connect("delete");
  if (!service) return std::unexpected(service.error());
  zoda::Result<std::vector<ItemPtr>> items = items_for(service->get(), url, "delete");
  if (!items) return std::unexpected(items.error());
  if (items->empty()) return fail("delete", "no password is stored for " + url);
  for (ItemPtr& item : *items) {
    GError* raw = nullptr;
    if (!secret_item_delete_sync(item.get(), nullptr, &raw)) {
      ErrorPtr error(raw);
      return fail("delete", error_text(error.get()));
    }
  }
  return {};
}

zoda::Task<zoda::Result<void>> write_credentials(const zoda::BackgroundExecutor& background, std::string url,
                                                 std::string user, std::vector<uint8_t> password) {
  return background.spawn([](std::string u, std::string name, std::vector<uint8_t> p) -> zoda::Async<zoda::Result<void>> {
    co_return write_credentials_now(u, name, p);
  }(std::move(url), std::move(user), std::move(password)));
}

zoda::Task<zoda::Result<std::optional<zoda::Credentials>>> read_credentials(const zoda::BackgroundExecutor& background,
                                                                          std::string url) {
  return background.spawn([](std::string u) -> zoda::Async<zoda::Result<std::optional<zoda::Credentials>>> {
    co_return read_credentials_now(u);
  }(std::move(url)));
}

zoda::Task<zoda::Result<void>> delete_credentials(const zoda::BackgroundExecutor& background, std::string url) {
  return background.spawn([](std::string u) -> zoda::Async<zoda::Result<void>> {
    co_return delete_credentials_now(u);
  }(std::move(url)));
}

}  // namespace zoda_linux::services
