// tools/content-check/ContentCheck.h: whether a file of a content folder is one the show can use
// in place of its built-in one, and the bytes to embed for it.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace contentcheck {

enum class ContentKind : std::uint8_t {
    Module,      // an XM module the player loads
    Text,        // the scroller text
    Picture,     // an 8-bit uncompressed BMP of exactly width x height
    Font,        // an 8-bit uncompressed BMP holding at least the font grid (width x height)
    ObjectFile,  // the object definition file
    Icon,        // a square 24- or 32-bit uncompressed BMP of at most width x height
};

// One file a content folder may hold, by its file name.
struct ContentFile {
    std::string_view name;
    ContentKind kind;
    std::string_view role;  // what it is in the show, for messages: "the logo"
    int width = 0;          // pixels, for the pictures
    int height = 0;
};

// Every file a content folder may hold.
[[nodiscard]] std::span<const ContentFile> ContentFiles();

// The file of that name, or null.
[[nodiscard]] const ContentFile* FindContentFile(std::string_view name);

// The bytes to embed for `file`: the file itself, or for the text the file without the line ends
// that close it. Empty with `problem` set to a short phrase saying what is wrong.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> CheckContent(const ContentFile& file,
                                                                   std::span<const std::uint8_t> bytes,
                                                                   std::string& problem);

}  // namespace contentcheck
