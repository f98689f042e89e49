// app/ShowContent.h: the resources the show is made of, and the sizes and rules each must keep.
#pragma once
#include <array>
#include <string_view>

namespace app {

// The logo, bitmap 101, is as large as the surface it is copied into (DemoSettings' logo size).
constexpr int logoPictureNumber = 101;

// The font, bitmap 102: glyphs of codes 32 up in cells between one-pixel grid lines, cell k of
// row r at (1 + k * (cellWidth + 1), 1 + r * (cellHeight + 1)).
struct FontGrid {
    int picture;
    int cellWidth;
    int cellHeight;
    int perRow;
    int rows;
    // The smallest picture that holds every cell.
    constexpr int Width() const { return 1 + perRow * (cellWidth + 1); }
    constexpr int Height() const { return 1 + rows * (cellHeight + 1); }
};
constexpr FontGrid fontGrid{102, 18, 18, 16, 6};

// A credit line's picture; its width is the surface's, its height creditHeight.
struct CreditPicture {
    int width;
    int picture;
};
// In the order in which the lines glide across.
constexpr std::array<CreditPicture, 4> creditPictureTable = {{{306, 106}, {204, 103}, {130, 104}, {190, 105}}};
constexpr int creditHeight = 20;

// String 1: the scroller text, at most 511 characters.
constexpr int scrollTextNumber = 1;

// The object definition file and the module, by name and type.
constexpr std::string_view objectFileName = "OBJ_DAT";
constexpr std::string_view objectFileType = "DAT";
constexpr std::string_view moduleName = "TRACK";
constexpr std::string_view moduleType = "XM";

// A module may come with a resource of the same name and this type whose text names the rules it
// is played by: moduleRulesFt2 for FastTracker 2's. Without it the module plays by the design's
// rules, as the built-in module does; a build with its own module adds it.
constexpr std::string_view moduleRulesType = "RULES";
constexpr std::string_view moduleRulesFt2 = "ft2";

}  // namespace app
