// The GTK platform of a live test, under the test's own program name, serving
// `page` as index.html and answering 404 for any other path.
#pragma once

#include <memory>
#include <string>

#include "platform/gtk/gtk_platform.hpp"

namespace norvu::platform::gtk {

inline Result<std::unique_ptr<Platform>> live_platform(const char* program_name, const char* page) {
    // GTK may keep pointers into argv, so it lives as long as the test program.
    static std::string name;
    static char* args[2];
    name = program_name;
    args[0] = name.data();
    args[1] = nullptr;
    int argc = 1;
    char** argv = args;
    PlatformOptions options;
    options.application_name = "NV畅格";
    auto made = create_platform(options, argc, argv);
    if (!made) return made;
    (*made)->set_asset_handler([page](const std::string& path) {
        if (path == "index.html") return AssetResponse{"text/html", page, 200};
        return AssetResponse{"text/plain", "missing", 404};
    });
    return made;
}

}  // namespace norvu::platform::gtk
