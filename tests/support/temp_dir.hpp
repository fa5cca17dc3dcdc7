#pragma once
// A fresh folder under the system's temp folder for one test, removed with
// everything in it at the end (its permissions put back first, for tests that
// take them away).
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace game_test {

class temp_dir {
public:
    /// `prefix` names the folder ("qm-store-test" gives qm-store-test-XXXXXX).
    explicit temp_dir(const std::string& prefix) {
        std::string text = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(text.data())) path_ = text;
    }
    ~temp_dir() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace game_test
