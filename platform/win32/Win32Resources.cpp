// Resources of the running executable: found, loaded and locked once; the memory stays mapped for
// the life of the process and is never freed.
#include "platform/win32/Win32Resources.h"

#include <string>

namespace platform::win32 {

std::optional<std::span<const std::uint8_t>> Win32Resources::FindBy(const char* name, std::string_view type) const {
    // Strings live in the string table and are read only through LoadString, so asking for them
    // here finds nothing.
    if (type == resourceType::string) {
        return std::nullopt;
    }
    // typeName gives a custom type the null terminator a string_view may lack, and it must outlive
    // the FindResourceA call that reads it.
    const std::string typeName(type);
    const char* systemType = type == resourceType::bitmap ? MAKEINTRESOURCEA(2)    // RT_BITMAP
                             : type == resourceType::icon ? MAKEINTRESOURCEA(14)   // RT_GROUP_ICON
                                                          : typeName.c_str();
    HRSRC found = FindResourceA(module, name, systemType);
    if (found == nullptr) {
        return std::nullopt;
    }
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    // The locked memory belongs to the loaded module, so the span stays valid while the module is
    // loaded.
    const DWORD size = SizeofResource(module, found);
    if (data == nullptr) {
        return std::nullopt;
    }
    return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size);
}

std::optional<std::span<const std::uint8_t>> Win32Resources::Find(std::string_view name,
                                                                   std::string_view type) const {
    // The temporary string gives the name its terminator and lives until FindBy returns.
    return FindBy(std::string(name).c_str(), type);
}

std::optional<std::span<const std::uint8_t>> Win32Resources::Find(int number, std::string_view type) const {
    return FindBy(MAKEINTRESOURCEA(number), type);
}

std::optional<std::string> Win32Resources::LoadString(int id) const {
    char text[512] = {};
    const int length = LoadStringA(module, static_cast<UINT>(id), text, static_cast<int>(sizeof text));
    // LoadStringA returns 0 both for a missing id and for an empty string, so each becomes
    // nullopt; longer texts are cut to 511 characters.
    if (length <= 0) {
        return std::nullopt;
    }
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace platform::win32
