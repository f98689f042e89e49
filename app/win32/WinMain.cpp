// quillon.exe: the Windows entry point. Runs the show full screen on the native backend; a failed
// set-up is reported in a message box and ends with exit code 1.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/DemoShow.h"
#include "app/Options.h"
#include "app/Shell.h"
#include "platform/win32/Win32Platform.h"

namespace {

constexpr char boxTitle[] = "Quillon";

void ShowMessage(const std::string& text, UINT icon) {
    // Topmost: the show's window, left topmost by the exclusive full-screen mode, would cover it.
    MessageBoxA(nullptr, text.c_str(), boxTitle, MB_OK | MB_TOPMOST | MB_SETFOREGROUND | icon);
}

// The line the shell wrote, without its trailing newline.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*showCommand*/) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < __argc; ++i) {
        arguments.emplace_back(__argv[i]);
    }
    const app::Options options = app::ParseOptions(arguments);
    switch (options.command) {
    case app::Command::ShowHelp:
        ShowMessage(app::UsageText(), MB_ICONINFORMATION);
        return 0;
    case app::Command::ShowVersion:
        ShowMessage(std::string("quillon ") + QUILLON_VERSION, MB_ICONINFORMATION);
        return 0;
    case app::Command::BadUsage:
        ShowMessage("quillon: " + options.problem + "\n\n" + app::UsageText(), MB_ICONERROR);
        return app::exitBadUsage;
    case app::Command::RunShow:
        break;
    }

    const std::unique_ptr<platform::win32::Win32Platform> windows = platform::win32::CreateWin32Platform(instance);
    app::DemoShow show;
    std::ostringstream errors;
    const int exitCode = app::RunMain(windows->Services(), show, options.windowed, errors, options.sound);
    if (!errors.str().empty()) {
        ShowMessage(FirstLine(errors.str()), MB_ICONERROR);
    }
    return exitCode;
}
