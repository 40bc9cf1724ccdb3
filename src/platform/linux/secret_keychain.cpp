#include "platform/linux/secret_keychain.hpp"

#include <libsecret/secret.h>

namespace norvu::platform::linux {
namespace {

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) g_error_free(error);
    }
    std::string text() const { return error && error->message ? error->message : "unknown error"; }
};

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
        ErrorHolder error;
        gchar* secret = secret_password_lookup_sync(&schema_, nullptr, &error.error, "service", service_.c_str(),
                                                    "account", account.c_str(), nullptr);
        if (error.error) return fail(error.text());
        if (secret == nullptr) return std::optional<std::string>();
        std::string out(secret);
        secret_password_free(secret);
        return std::optional<std::string>(std::move(out));
    }

    Result<void> set(const std::string& account, const std::string& secret) override {
        ErrorHolder error;
        std::string label = service_ + " " + account;
        gboolean stored = secret_password_store_sync(&schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                     nullptr, &error.error, "service", service_.c_str(), "account",
                                                     account.c_str(), nullptr);
        if (error.error) return fail(error.text());
        if (!stored) return fail("the keychain did not store the item");
        return {};
    }

    Result<void> remove(const std::string& account) override {
        ErrorHolder error;
        secret_password_clear_sync(&schema_, nullptr, &error.error, "service", service_.c_str(), "account",
                                   account.c_str(), nullptr);
        if (error.error) return fail(error.text());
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
