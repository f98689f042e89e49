// The quillon program: reads its options, opens the SDL platform and runs the show until Esc.
#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/Options.h"
#include "app/DemoShow.h"
#include "app/Shell.h"
#include "platform/Resources.h"
#include "platform/sdl2/SdlPlatform.h"
#if QUILLON_HAS_RESOURCES
#include "quillon_resources.h"
#endif

namespace {

// With QUILLON_HAS_RESOURCES the compiled-in table; otherwise an empty span, so the platform has
// no resources to find.
std::span<const platform::ResourceEntry> ProgramResources() {
#if QUILLON_HAS_RESOURCES
    return quillon_resources_table();
#else
    return {};
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // Skips argv[0], the program name, because ParseOptions expects the arguments without it; with
    // argc 0 the range is empty.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const app::Options options = app::ParseOptions(arguments);
    switch (options.command) {
    case app::Command::ShowHelp:
        std::cout << app::UsageText();
        return 0;
    case app::Command::ShowVersion:
        std::cout << "quillon " << QUILLON_VERSION << '\n';
        return 0;
    case app::Command::BadUsage:
        std::cerr << "quillon: " << options.problem << '\n' << app::UsageText();
        return app::exitBadUsage;
    case app::Command::RunShow:
        break;
    }

    std::string failure;
    // Null when the platform cannot be opened, with failure saying why; that is reported as a
    // display failure with exit code 1.
    const std::unique_ptr<platform::sdl2::SdlPlatform> sdl = platform::sdl2::CreateSdlPlatform(ProgramResources(), failure);
    if (!sdl) {
        std::cerr << "quillon: cannot open the display: " << failure << '\n';
        return app::exitSetUpFailed;
    }
    app::DemoShow show;
    // RunMain's result becomes the process exit code: the quit code after Esc or close, 1 when the
    // window or show set-up fails.
    return app::RunMain(sdl->Services(), show, options.windowed, std::cerr, options.sound);
}
