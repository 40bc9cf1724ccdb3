#include "platform/linux/secret_keychain.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace norvu::platform::linux {
namespace {

std::string error_text(const GError* error) { return error->message ? error->message : "unknown error"; }

// A secret as libsecret hands it out: wiped when freed.
using SecretText = std::unique_ptr<gchar, decltype(&secret_password_free)>;

class SecretServiceKeychain final : public Keychain {
public:
    explicit SecretServiceKeychain(std::string service)
        : service_(std::move(service)), schema_name_(service_ + ".Secret") {
        schema_ = {schema_name_.c_str(),
                   SECRET_SCHEMA_NONE,
                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                   0,
                   nullptr,
                   nullptr,
                   nullptr,
                   nullptr,
                   nullptr,
                   nullptr,
                   nullptr};
    }

    Result<std::optional<std::string>> get(const std::string& account) override {
        g_autoptr(GError) error = nullptr;
        SecretText secret(secret_password_lookup_sync(&schema_, nullptr, &error, "service", service_.c_str(), "account",
                                                      account.c_str(), nullptr),
                          secret_password_free);
        if (error) return fail(error_text(error));
        if (!secret) return std::optional<std::string>();
        return std::optional<std::string>(secret.get());
    }

    Result<void> set(const std::string& account, const std::string& secret) override {
        g_autoptr(GError) error = nullptr;
        std::string label = service_ + " " + account;
        gboolean stored = secret_password_store_sync(&schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                     nullptr, &error, "service", service_.c_str(), "account",
                                                     account.c_str(), nullptr);
        if (error) return fail(error_text(error));
        if (!stored) return fail("the keychain did not store the item");
        return {};
    }

    Result<void> remove(const std::string& account) override {
        g_autoptr(GError) error = nullptr;
        secret_password_clear_sync(&schema_, nullptr, &error, "service", service_.c_str(), "account", account.c_str(),
                                   nullptr);
        if (error) return fail(error_text(error));
        return {};
    }

private:
    std::string service_;
    std::string schema_name_;
    SecretSchema schema_;
};

}  // namespace

std::unique_ptr<Keychain> make_secret_service_keychain(std::string service) {
    return std::make_unique<SecretServiceKeychain>(std::move(service));
}

}  // namespace norvu::platform::linux
