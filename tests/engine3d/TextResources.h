// tests/engine3d/TextResources.h: resources held in memory under a name and type, for the reader tests.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine3d/ObjectFile.h"
#include "engine3d/Scene3D.h"
#include "platform/Resources.h"

namespace engine3d::test {

class TextResources : public platform::Resources {
public:
    void Add(std::string name, std::string type, std::string bytes) {
        entries[{std::move(name), std::move(type)}] = std::move(bytes);
    }

    std::optional<std::span<const std::uint8_t>> Find(std::string_view name, std::string_view type) const override {
        const auto found = entries.find({std::string(name), std::string(type)});
        if (found == entries.end()) {
            return std::nullopt;
        }
        const std::string& bytes = found->second;
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::optional<std::span<const std::uint8_t>> Find(int, std::string_view) const override { return std::nullopt; }
    std::optional<std::string> LoadString(int) const override { return std::nullopt; }

private:
    std::map<std::pair<std::string, std::string>, std::string> entries;
};

// The object file `text` read into a fresh scene; the result of ReadScene in `result`.
inline Scene3D ReadSceneFromText(const std::string& text, int& result) {
    TextResources resources;
    resources.Add("OBJ_DAT", "DAT", text);
    ObjectFile file;
    Scene3D scene;
    result = file.ReadScene(scene, resources, "OBJ_DAT", "DAT");
    return scene;
}

}  // namespace engine3d::test
