// quillon-content-check: checks one file of a content folder at build time and writes the bytes
// the build embeds; a file the show cannot use stops the build with one line naming it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tools/content-check/ContentCheck.h"

namespace {

// Printed to stdout with status 0 for --help, and to stderr with status 2 for bad arguments.
constexpr const char* usage =
    "usage: quillon-content-check NAME INPUT OUTPUT\n"
    "       quillon-content-check --list\n"
    "\n"
    "Checks INPUT as the content file NAME (module.xm, logo.bmp, ...) against what the show needs and\n"
    "writes the bytes to embed into OUTPUT. A file that does not fit prints one line, INPUT: what is\n"
    "wrong, and leaves OUTPUT alone. --list prints the names. Exit status: 0 fits, 1 does not fit or\n"
    "cannot be read or written, 2 bad arguments.\n";

// Returns false when the file cannot be opened or a read fails. An empty file gives empty bytes
// and true.
[[nodiscard]] bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Written beside OUTPUT and renamed over it, so that a failed write leaves no file that looks checked.
[[nodiscard]] bool WriteWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing before the stream state is tested means a failed final flush also counts as a
        // failed write.
        out.close();
        if (!out) {
            std::error_code ignored;
            // The write has already failed, so an error in removing the partial file is ignored.
            std::filesystem::remove(part, ignored);
            return false;
        }
    }
    std::error_code error;
    // On POSIX the rename replaces any existing OUTPUT in one step.
    std::filesystem::rename(part, path, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    // Skips the program name, and tolerates argc being 0.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Help and the list are honoured only as the sole argument.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == "--list") {
        for (const contentcheck::ContentFile& file : contentcheck::ContentFiles()) {
            std::cout << file.name << '\n';
        }
        return 0;
    }
    if (arguments.size() != 3) {
        std::cerr << usage;
        return 2;
    }
    const contentcheck::ContentFile* file = contentcheck::FindContentFile(arguments[0]);
    const std::string input(arguments[1]);
    const std::string output(arguments[2]);
    if (file == nullptr) {
        // The unknown content name is reported against the INPUT path, like every other failure.
        std::cerr << input << ": not a file the show uses (quillon-content-check --list names them)\n";
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadWhole(input, bytes)) {
        std::cerr << input << ": cannot be read\n";
        return 1;
    }
    std::string problem;
    const auto embedded = contentcheck::CheckContent(*file, bytes, problem);
    // OUTPUT is never touched when the check fails.
    if (!embedded) {
        std::cerr << input << ": " << problem << '\n';
        return 1;
    }
    if (!WriteWhole(output, *embedded)) {
        std::cerr << output << ": cannot be written\n";
        return 1;
    }
    return 0;
}
