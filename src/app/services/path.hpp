#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvu::app::services {

// POSIX path helpers with the page-side semantics the path service offers.
std::string path_normalize(std::string_view path);
std::string path_join(const std::vector<std::string>& parts);
std::string path_dirname(std::string_view path);
std::string path_basename(std::string_view path, std::string_view ext = {});
std::string path_extname(std::string_view path);

}  // namespace norvu::app::services
