// The content checker: the show's own files pass under their content names, and each kind of file
// that would not fit the show is refused with a phrase saying what is wrong.
#include "tools/content-check/ContentCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/BmpWriter.h"
#include "tests/support/XmWriter.h"

namespace {

using contentcheck::CheckContent;
using contentcheck::ContentFile;
using contentcheck::FindContentFile;

// The text's bytes exactly as given, with no terminator added.
std::vector<std::uint8_t> Bytes(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Every pixel uses palette index 1.
std::vector<std::uint8_t> Picture8(int width, int height) {
    const std::uint32_t palette[] = {0x000000, 0xFFFFFF};
    const std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 1);
    return MakeBmp8(width, height, palette, indices);
}

std::vector<std::uint8_t> Picture24(int width, int height) {
    const std::vector<std::uint32_t> colours(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                             0x3050A0);
    return MakeBmp24(width, height, colours);
}

// Takes the file by value, so that cases built from one picture stay independent of each other.
std::vector<std::uint8_t> WithU16(std::vector<std::uint8_t> file, std::size_t offset, std::uint16_t value) {
    PatchU16(file, offset, value);
    return file;
}

std::vector<std::uint8_t> WithU32(std::vector<std::uint8_t> file, std::size_t offset, std::uint32_t value) {
    PatchU32(file, offset, value);
    return file;
}

// Runs the check of the file called `name`; the problem when it does not fit, "" when it does.
std::string Problem(std::string_view name, const std::vector<std::uint8_t>& bytes) {
    // A missing name records a failure but returns a problem text, so the case fails instead of
    // dereferencing null.
    const ContentFile* file = FindContentFile(name);
    EXPECT_NE(file, nullptr) << name;
    if (file == nullptr) {
        return "no such content file";
    }
    std::string problem;
    const auto embedded = CheckContent(*file, bytes, problem);
    // CheckContent must give either embedded bytes or a problem, never both and never neither.
    EXPECT_EQ(embedded.has_value(), problem.empty()) << problem;
    return embedded ? std::string() : problem;
}

// An empty `expected` means the file fits; otherwise the problem starts with it.
void ExpectProblem(const std::string& problem, std::string_view expected) {
    if (expected.empty()) {
        EXPECT_EQ(problem, "");
    } else {
        // The problem must begin with `expected`; any further detail may follow.
        EXPECT_EQ(problem.find(expected), 0u) << problem;
    }
}

// Some content names load a built-in file of another name. The size assertion ensures every
// content file appears among the cases.
TEST(ContentCheck, TheShowsOwnFilesFitUnderTheirContentNames) {
    struct Case { const char* name; const char* builtIn; };
    const Case cases[] = {
        {"module.xm", "zorb01.xm"},     {"scrolltext.txt", "scrolltext.txt"}, {"logo.bmp", "logo.bmp"},
        {"font.bmp", "font.bmp"},       {"credit1.bmp", "credit1.bmp"},       {"credit2.bmp", "credit2.bmp"},
        {"credit3.bmp", "credit3.bmp"}, {"credit4.bmp", "credit4.bmp"},       {"objects.dat", "objects.dat"},
        {"icon.bmp", "icon.bmp"},
    };
    ASSERT_EQ(contentcheck::ContentFiles().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ifstream in(std::string(QUILLON_RESOURCES_DIR) + "/" + c.builtIn, std::ios::binary);
        ASSERT_TRUE(in.good());
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(Problem(c.name, bytes), "");
    }
}

// Lookups match the exact name: case matters, a built-in file name is not a content name, and the
// set catches duplicate names.
TEST(ContentCheck, KnowsEachFileByItsExactName) {
    std::set<std::string_view> names;
    for (const ContentFile& file : contentcheck::ContentFiles()) {
        EXPECT_EQ(FindContentFile(file.name), &file);
        names.insert(file.name);
    }
    EXPECT_EQ(names.size(), contentcheck::ContentFiles().size());
    EXPECT_EQ(FindContentFile("zorb01.xm"), nullptr);
    EXPECT_EQ(FindContentFile("Logo.bmp"), nullptr);
    EXPECT_EQ(FindContentFile(""), nullptr);
}

// Negating the height, which makes the picture top-down, still fits. Cutting 640 bytes removes one
// stored row, since an 8-bit row of 640 pixels has a stride of 640. Each credit line has its own
// width at height 20. The font's width and height each have a minimum, and a larger font fits.
// Icons must be square 24-bit pictures from 32 up to 256.
TEST(ContentCheck, PicturesMustHaveTheDepthAndSizeTheShowUses) {
    struct Case { const char* name; std::vector<std::uint8_t> bytes; const char* problem; };
    const std::vector<std::uint8_t> logo = Picture8(640, 122);
    const Case cases[] = {
        {"logo.bmp", logo, ""},
        {"logo.bmp", WithU16(logo, bmpField::bitsPerPixel, 4), "a BMP of 4 bits per pixel; the logo must be an 8-bit uncompressed BMP of 640 x 122"},
        {"logo.bmp", Picture24(640, 122), "a BMP of 24 bits per pixel"},
        {"logo.bmp", WithU32(logo, bmpField::compression, 1), "a compressed BMP (compression 1)"},
        {"logo.bmp", Picture8(640, 121), "640 x 121 pixels; the logo must be"},
        {"logo.bmp", WithU32(logo, bmpField::height, static_cast<std::uint32_t>(-122)), ""},
        {"logo.bmp", std::vector<std::uint8_t>(logo.begin(), logo.end() - 640), "an unreadable BMP"},
        {"logo.bmp", Bytes("GIF89a"), "not a BMP file"},
        {"credit1.bmp", Picture8(306, 20), ""},
        {"credit2.bmp", Picture8(204, 20), ""},
        {"credit3.bmp", Picture8(130, 20), ""},
        {"credit4.bmp", Picture8(190, 20), ""},
        {"credit4.bmp", Picture8(306, 20), "306 x 20 pixels; the fourth credit line must be an 8-bit uncompressed BMP of 190 x 20"},
        {"font.bmp", Picture8(305, 115), ""},
        {"font.bmp", Picture8(400, 300), ""},
        {"font.bmp", Picture8(304, 200), "304 x 200 pixels; the font must be an 8-bit uncompressed BMP of at least 305 x 115 (16 x 6 cells of 18 x 18"},
        {"font.bmp", Picture8(320, 114), "320 x 114 pixels"},
        {"icon.bmp", Picture24(32, 32), ""},
        {"icon.bmp", Picture24(256, 256), ""},
        {"icon.bmp", Picture8(32, 32), "a BMP of 8 bits per pixel; the icon must be a square 24- or 32-bit"},
        {"icon.bmp", Picture24(32, 16), "32 x 16 pixels"},
        {"icon.bmp", Picture24(257, 257), "257 x 257 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.problem);
        ExpectProblem(Problem(c.name, c.bytes), c.problem);
    }
}

// Closing line ends are stripped and not counted, so 511 characters plus a line feed fit while 512
// do not. Characters are numbered from 1, so in "CAF" followed by the UTF-8 bytes, the first
// non-ASCII byte, 195, is character 4.
TEST(ContentCheck, TheTextIsPlainAsciiOfAtMost511CharactersWithoutItsClosingLineEnds) {
    struct Case { const char* name; std::string text; const char* embedded; const char* problem; };
    const Case cases[] = {
        {"plain", "RIDE THE WAVE", "RIDE THE WAVE", ""},
        {"closing line feed", "RIDE\n", "RIDE", ""},
        {"closing CR LF twice", "RIDE\r\n\r\n", "RIDE", ""},
        {"empty", "", "", ""},
        {"codes 32 and 127", " ~\x7f", " ~\x7f", ""},
        {"511 characters", std::string(511, 'A') + "\n", nullptr, ""},
        {"512 characters", std::string(512, 'A'), nullptr, "512 characters; the scroller text holds at most 511"},
        {"a tab", "A\tB", nullptr, "character 2 has code 9; the scroller text takes only codes 32 to 127"},
        {"a line end inside", "A\nB", nullptr, "character 2 has code 10"},
        {"UTF-8", "CAF\xc3\xa9", nullptr, "character 4 has code 195"},
        {"a zero byte", std::string("A\0B", 3), nullptr, "character 2 has code 0"},
    };
    const ContentFile& file = *FindContentFile("scrolltext.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        const auto embedded = CheckContent(file, Bytes(c.text), problem);
        ExpectProblem(problem, c.problem);
        EXPECT_EQ(embedded.has_value(), std::string_view(c.problem).empty());
        // The embedded text is compared only where a case gives one.
        if (embedded && c.embedded != nullptr) {
            EXPECT_EQ(std::string(embedded->begin(), embedded->end()), c.embedded);
        }
    }
}

// The song header alone takes 336 bytes, so cutting the file to 400 bytes stops it inside the
// pattern data. A refused file must carry the player's reason after the fixed prefix.
TEST(ContentCheck, TheModuleMustLoadWithThePlayer) {
    const std::vector<std::uint8_t> song = testsupport::WriteXm(testsupport::TwoPatternSquareSong());
    struct Case { const char* name; std::vector<std::uint8_t> bytes; const char* problem; };
    const Case cases[] = {
        {"a well-formed song", song, ""},
        {"cut in its patterns", std::vector<std::uint8_t>(song.begin(), song.begin() + 400), "not a module the player can load: "},
        {"a picture", Picture8(640, 122), "not a module the player can load: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string problem = Problem("module.xm", c.bytes);
        ExpectProblem(problem, c.problem);
        if (!std::string_view(c.problem).empty()) {
            EXPECT_GT(problem.size(), std::string_view(c.problem).size()) << "the player's reason follows";
        }
    }
}

// The out-of-range case lists three vertices but refers to index 7. Both it and the negative count
// are refused with the general phrase, while a file with zero objects gets its own phrase.
TEST(ContentCheck, TheObjectFileMustReadAndHoldAnObject) {
    struct Case { const char* name; const char* text; const char* problem; };
    const Case cases[] = {
        {"one triangle", "1,\n3, 0,0,0, 10,-20,30, -5,5,7,\n1, 3, 0,1,2, 9,\n1,\n", ""},
        {"no objects", "0,", "no objects"},
        {"vertex index out of range", "1,\n3, 0,0,0, 1,1,1, 2,2,2,\n1, 3, 0,1,7, 9,\n1,\n", "not an object definition file the show can read"},
        {"negative count", "1, -3,", "not an object definition file the show can read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectProblem(Problem("objects.dat", Bytes(c.text)), c.problem);
    }
}

}  // namespace
