// platform/win32/Win32Resources.h: the program's own resources through FindResourceA and LoadStringA.
#pragma once
#include "platform/Resources.h"
#include "platform/win32/WindowsApi.h"

namespace platform::win32 {

// Types "BITMAP" and "ICON" are the system's bitmap and icon-group types (a bitmap's bytes then
// start at its info header: the system keeps no file header); "STRING" is the string table, read
// through LoadString only; any other type is a custom type of that name ("XM", "DAT").
class Win32Resources final : public Resources {
public:
    explicit Win32Resources(HMODULE program) : module(program) {}

    std::optional<std::span<const std::uint8_t>> Find(std::string_view name, std::string_view type) const override;
    std::optional<std::span<const std::uint8_t>> Find(int number, std::string_view type) const override;
    // At most 511 characters, as the show's scroller text is limited.
    std::optional<std::string> LoadString(int id) const override;

private:
    std::optional<std::span<const std::uint8_t>> FindBy(const char* name, std::string_view type) const;

    HMODULE module;
};

}  // namespace platform::win32
