// A folder of files for one test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace dialog_tests {

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/dialog-test.XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
        path_ = made != nullptr ? made : "/tmp";
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }

    // Makes a file (and its folders) at a path relative to the folder; returns its full path.
    std::string AddFile(const std::string& relative) {
        const std::filesystem::path full = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full) << "not really a video\n";
        return full.string();
    }

private:
    std::string path_;
};

}  // namespace dialog_tests
