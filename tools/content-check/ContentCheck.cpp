/*
 * Decides whether one content file can stand in for the show's built-in one, and which bytes to
 * embed for it. A fixed table lists every file a content folder may hold, with its kind, its role
 * for messages and, for pictures, the size the show needs, taken from the show's settings, font
 * grid and credit table. CheckContent picks a check by kind. Pictures are tested on their BMP
 * header fields first and then by a full decode. The module goes through the player's loader, the
 * object file goes through the scene reader, and the text is trimmed and checked one character at
 * a time. Each failure fills `problem` with what was found and what the show needs.
 */
#include "tools/content-check/ContentCheck.h"

#include <array>
#include <cstdlib>

#include "app/ShowContent.h"
#include "engine3d/DemoSettings.h"
#include "engine3d/ObjectFile.h"
#include "engine3d/Scene3D.h"
#include "platform/Resources.h"
#include "platform/common/BmpDecoder.h"
#include "platform/common/EmbeddedResources.h"
#include "player/ResourceStream.h"
#include "player/XmLoader.h"

namespace contentcheck {
namespace {

// Default settings, read here only for the logo's size.
constexpr engine3d::DemoSettings settings{};
constexpr int largestIcon = 256;
// The scroller text may be no longer than the longest string the embedded resources hold.
constexpr std::size_t longestText = platform::common::EmbeddedResources::maxStringLength;
// Both ends of the range are accepted.
constexpr int firstTextCode = 32;
constexpr int lastTextCode = 127;

// Files that are not pictures carry a size of 0 x 0. The four credit lines take their widths from
// the credit table and share one height. --list prints the names in this order.
constexpr std::array<ContentFile, 10> contentFiles = {{
    {"module.xm", ContentKind::Module, "the module", 0, 0},
    {"scrolltext.txt", ContentKind::Text, "the scroller text", 0, 0},
    {"logo.bmp", ContentKind::Picture, "the logo", settings.logoWidth, settings.logoHeight},
    {"font.bmp", ContentKind::Font, "the font", app::fontGrid.Width(), app::fontGrid.Height()},
    {"credit1.bmp", ContentKind::Picture, "the first credit line", app::creditPictureTable[0].width, app::creditHeight},
    {"credit2.bmp", ContentKind::Picture, "the second credit line", app::creditPictureTable[1].width, app::creditHeight},
    {"credit3.bmp", ContentKind::Picture, "the third credit line", app::creditPictureTable[2].width, app::creditHeight},
    {"credit4.bmp", ContentKind::Picture, "the fourth credit line", app::creditPictureTable[3].width, app::creditHeight},
    {"objects.dat", ContentKind::ObjectFile, "the object definition file", 0, 0},
    {"icon.bmp", ContentKind::Icon, "the icon", largestIcon, largestIcon},
}};

// Little-endian: bytes 0x34 0x12 give 0x1234. The caller must make sure `at + 1` is in range.
std::uint32_t ReadU16Le(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The low half comes first, so bytes 78 56 34 12 give 0x12345678.
std::uint32_t ReadU32Le(std::span<const std::uint8_t> bytes, std::size_t at) {
    return ReadU16Le(bytes, at) | (ReadU16Le(bytes, at + 2) << 16);
}

// The fields of a BMP's headers that the show's needs are stated in.
struct BmpHeader {
    int width = 0;
    int height = 0;  // rows, whichever way they run
    int bits = 0;
    // 0 means uncompressed in BMP.
    std::uint32_t compression = 0;
};

std::optional<BmpHeader> ReadBmpHeader(std::span<const std::uint8_t> bytes) {
    // The info header follows the 14-byte file header. The 40-byte info header is the smallest one
    // whose fields sit at the offsets read below, so shorter headers are refused.
    constexpr std::size_t infoAt = 14;
    constexpr std::size_t smallestInfo = 40;
    // Passing this check guarantees that every offset read below (up to infoAt + 20) lies inside
    // the bytes.
    if (bytes.size() < infoAt + smallestInfo || bytes[0] != 'B' || bytes[1] != 'M' ||
        ReadU32Le(bytes, infoAt) < smallestInfo) {
        return std::nullopt;
    }
    BmpHeader header;
    header.width = static_cast<std::int32_t>(ReadU32Le(bytes, infoAt + 4));
    // A negative height marks rows stored top to bottom, so only its magnitude counts as the row
    // count.
    header.height = std::abs(static_cast<std::int32_t>(ReadU32Le(bytes, infoAt + 8)));
    header.bits = static_cast<int>(ReadU16Le(bytes, infoAt + 14));
    header.compression = ReadU32Le(bytes, infoAt + 16);
    return header;
}

// For example, Size(320, 200) gives "320 x 200".
std::string Size(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// What the show needs of a picture, to close each message with.
std::string PictureNeeds(const ContentFile& file) {
    switch (file.kind) {
    case ContentKind::Font:
        return std::string(file.role) + " must be an 8-bit uncompressed BMP of at least " + Size(file.width, file.height);
    case ContentKind::Icon:
        return std::string(file.role) + " must be a square 24- or 32-bit uncompressed BMP of at most " +
               Size(file.width, file.height);
    default:
        return std::string(file.role) + " must be an 8-bit uncompressed BMP of " + Size(file.width, file.height);
    }
}

// The cheap header tests run first, in the order depth, compression, size, so the message names
// the exact mismatch. The full decode runs last and catches what the header fields cannot show;
// its decoded picture is thrown away.
bool CheckPicture(const ContentFile& file, std::span<const std::uint8_t> bytes, std::string& problem) {
    const std::optional<BmpHeader> header = ReadBmpHeader(bytes);
    if (!header) {
        problem = "not a BMP file; " + PictureNeeds(file);
        return false;
    }
    const bool icon = file.kind == ContentKind::Icon;
    // Icons take 24 or 32 bits per pixel; every other picture takes 8.
    const bool depthFits = icon ? header->bits == 24 || header->bits == 32 : header->bits == 8;
    if (!depthFits) {
        problem = "a BMP of " + std::to_string(header->bits) + " bits per pixel; " + PictureNeeds(file);
        return false;
    }
    if (header->compression != 0) {
        problem = "a compressed BMP (compression " + std::to_string(header->compression) + "); " + PictureNeeds(file);
        return false;
    }
    bool sizeFits = false;
    switch (file.kind) {
    case ContentKind::Font:
        // A font may be larger than its grid; only the grid's area has to be present.
        sizeFits = header->width >= file.width && header->height >= file.height;
        break;
    case ContentKind::Icon:
        // A square of side 1 to 256: 48 x 48 passes, 300 x 300 and 64 x 32 fail.
        sizeFits = header->width == header->height && header->width > 0 && header->width <= file.width;
        break;
    default:
        // Logo and credit lines must match their size exactly.
        sizeFits = header->width == file.width && header->height == file.height;
        break;
    }
    if (!sizeFits) {
        problem = Size(header->width, header->height) + " pixels; " + PictureNeeds(file);
        // For a font that is too small, the grid layout is added so the maker can see how the size
        // is made up.
        if (file.kind == ContentKind::Font) {
            problem += " (" + std::to_string(app::fontGrid.perRow) + " x " + std::to_string(app::fontGrid.rows) +
                       " cells of " + Size(app::fontGrid.cellWidth, app::fontGrid.cellHeight) +
                       " between one-pixel lines)";
        }
        return false;
    }
    std::string reason;
    if (!platform::common::DecodeBmp(bytes, &reason)) {
        problem = "an unreadable BMP: " + reason;
        return false;
    }
    return true;
}

// The text without the line ends that close it, which an editor adds and the scroller would draw.
std::optional<std::vector<std::uint8_t>> CheckText(std::span<const std::uint8_t> bytes, std::string& problem) {
    // Only the trailing CR and LF characters are cut, so "Hi\r\n" gives length 2. A file that is
    // empty or holds only line ends comes out as empty text and passes.
    std::size_t length = bytes.size();
    while (length > 0 && (bytes[length - 1] == '\n' || bytes[length - 1] == '\r')) {
        --length;
    }
    // The length is tested after trimming, so closing line ends never count toward the limit.
    if (length > longestText) {
        problem = std::to_string(length) + " characters; the scroller text holds at most " + std::to_string(longestText);
        return std::nullopt;
    }
    for (std::size_t i = 0; i < length; ++i) {
        // Any line end inside the text fails here, because codes 10 and 13 lie below 32.
        if (bytes[i] < firstTextCode || bytes[i] > lastTextCode) {
            // The position is reported counting from 1.
            problem = "character " + std::to_string(i + 1) + " has code " + std::to_string(bytes[i]) +
                      "; the scroller text takes only codes " + std::to_string(firstTextCode) + " to " +
                      std::to_string(lastTextCode) + " (plain ASCII on one line)";
            return std::nullopt;
        }
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

bool CheckModule(std::span<const std::uint8_t> bytes, std::string& problem) {
    std::string reason;
    // The module is loaded only to test it and is then thrown away.
    if (player::LoadModule(bytes, nullptr, &reason) == nullptr) {
        problem = "not a module the player can load: " + reason;
        return false;
    }
    return true;
}

// The bytes are wrapped in a one-entry resource table under the show's own object file name and
// type, so ReadScene finds and reads them as the show would. The `name` and `type` strings must
// outlive `resources`, because the entry holds pointers into them.
bool CheckObjectFile(std::span<const std::uint8_t> bytes, std::string& problem) {
    const std::string name(app::objectFileName);
    const std::string type(app::objectFileType);
    const platform::ResourceEntry entry{name.c_str(), 0, type.c_str(), bytes.data(), bytes.size()};
    const platform::common::EmbeddedResources resources(std::span<const platform::ResourceEntry>(&entry, 1));
    engine3d::ObjectFile reader;
    engine3d::Scene3D scene;
    // Any nonzero result from ReadScene counts as failure.
    if (reader.ReadScene(scene, resources, app::objectFileName, app::objectFileType) != 0) {
        problem = "not an object definition file the show can read: a count or a vertex index is out of range";
        return false;
    }
    // A file that parses but holds no objects is also refused.
    if (scene.objectCount == 0) {
        problem = "no objects (the object count, its first number, reads as 0); the show draws up to four";
        return false;
    }
    return true;
}

}  // namespace

std::span<const ContentFile> ContentFiles() {
    return contentFiles;
}

// Linear search with an exact, case-sensitive name match.
const ContentFile* FindContentFile(std::string_view name) {
    for (const ContentFile& file : contentFiles) {
        if (file.name == name) {
            return &file;
        }
    }
    return nullptr;
}

// Text returns its trimmed bytes directly. Every other kind returns an unchanged copy of the input
// once its check passes.
std::optional<std::vector<std::uint8_t>> CheckContent(const ContentFile& file, std::span<const std::uint8_t> bytes,
                                                     std::string& problem) {
    bool fits = false;
    switch (file.kind) {
    case ContentKind::Text:
        return CheckText(bytes, problem);
    case ContentKind::Module:
        fits = CheckModule(bytes, problem);
        break;
    case ContentKind::ObjectFile:
        fits = CheckObjectFile(bytes, problem);
        break;
    case ContentKind::Picture:
    case ContentKind::Font:
    case ContentKind::Icon:
        fits = CheckPicture(file, bytes, problem);
        break;
    }
    // A kind that no case matched leaves `fits` false and is refused.
    if (!fits) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace contentcheck
