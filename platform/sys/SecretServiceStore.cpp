/*
 * Turns each credential key into three string attributes and passes storing, lookup and removal to
 * libsecret's blocking calls. An operation first checks that a session bus address is set, then
 * makes its call with an empty error slot and gives that slot to one helper, which logs and frees
 * the error before the result is judged.
 */
#include "sys/SecretServiceStore.h"

#include "foundation/Log.h"

#include <libsecret/secret.h>

#include <cstdlib>

namespace platform {
namespace {

// The names must match those passed in the calls below; the null name ends the list.
const SecretSchema kCredentialSchema = {
    "etrade.Credential",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"group", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Takes the error, logs it with what was being done and frees it; true when there was one.
bool failed(GError* error, const char* what) {
    if (!error) return false;
    Log::warning("credential store: ", what, " failed: ", error->message ? error->message : "");
    g_error_free(error);
    return true;
}

// Without a session bus glib would try to start one through X11; a machine without a
// desktop session simply has no store.
bool hasSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A variable that is set but empty counts as no bus.
    return address && *address;
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::string label) : label_(std::move(label)) {}

bool SecretServiceStore::store(const CredentialKey& key, const Secret<std::string>& text) {
    if (!hasSessionBus()) return false;
    GError* error = nullptr;
    // The attributes are name and value pairs closed by a null pointer. An item with the same
    // attributes is replaced; the label plays no part in matching.
    const gboolean stored = secret_password_store_sync(
        &kCredentialSchema, SECRET_COLLECTION_DEFAULT, label_.c_str(), text.c_str(), nullptr, &error, "service",
        key.service.c_str(), "account", key.account.c_str(), "group", key.group.c_str(), nullptr);
    // The helper runs first, so an error is freed whatever `stored` says.
    return !failed(error, "store") && stored;
}

std::optional<Secret<std::string>> SecretServiceStore::find(const CredentialKey& key) {
    if (!hasSessionBus()) return std::nullopt;
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(&kCredentialSchema, nullptr, &error, "service", key.service.c_str(),
                                               "account", key.account.c_str(), "group", key.group.c_str(), nullptr);
    // A missing item gives null without an error, so it is not logged.
    if (failed(error, "lookup") || !found) return std::nullopt;
    Secret<std::string> text(found);
    secret_password_free(found);  // wipes before freeing
    return text;
}

bool SecretServiceStore::remove(const CredentialKey& key) {
    if (!hasSessionBus()) return false;
    GError* error = nullptr;
    const gboolean removed =
        secret_password_clear_sync(&kCredentialSchema, nullptr, &error, "service", key.service.c_str(), "account",
                                   key.account.c_str(), "group", key.group.c_str(), nullptr);
    // False without an error means that no item matched.
    return !failed(error, "removal") && removed;
}

bool SecretServiceStore::available() {
    if (!hasSessionBus()) return false;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (failed(error, "connection") || !service) return false;
    g_object_unref(service);
    return true;
}

}  // namespace platform
