#pragma once

// The app:// scheme server of one web context: the page assets, and the
// bridge's binary endpoint handed to the platform.

#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>

#include "platform/platform.hpp"

namespace norvu::platform::gtk {

class GtkPlatform;

class AppScheme : public std::enable_shared_from_this<AppScheme> {
public:
    explicit AppScheme(GtkPlatform& platform) : platform_(&platform) {}

    // Registers the scheme on `context`; the context keeps this server for as
    // long as it may call it, so a request that arrives late finds it.
    void register_on(WebKitWebContext* context);
    void set_handler(AssetHandler handler);
    // The platform is going: later binary posts are refused.
    void detach();

private:
    static void on_request(WebKitURISchemeRequest* request, gpointer self);
    void serve(WebKitURISchemeRequest* request);

    std::mutex mutex_;
    AssetHandler handler_;
    GtkPlatform* platform_;  // none once detached
};

}  // namespace norvu::platform::gtk
