// The fuzz targets as plain programs: every file named, or found in a folder
// named, is given to the target once, in name order. Options ("-runs=0",
// which libFuzzer takes) are ignored, so the tests call both kinds alike.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
namespace fs = std::filesystem;

void run_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
}  // namespace

int main(int argc, char** argv) {
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-", 0) == 0) continue;
        std::error_code ec;
        std::vector<fs::path> files;
        if (fs::is_directory(arg, ec)) {
            for (const auto& e : fs::directory_iterator(arg, ec))
                if (e.is_regular_file() && e.path().filename().string().rfind(".", 0) != 0) files.push_back(e.path());
        } else if (fs::is_regular_file(arg, ec)) {
            files.emplace_back(arg);
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            run_file(f);
            ++inputs;
        }
    }
    std::printf("%d inputs ran clean\n", inputs);
    return 0;
}
