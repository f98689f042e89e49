// platform/Debug.h: the one way core code can say something for a developer.
#pragma once
#include <string_view>

namespace platform {

class Debug {
public:
    virtual ~Debug() = default;
    // Sends text to an attached debugger or a developer log; never to the user.
    virtual void Output(std::string_view text) = 0;
};

}  // namespace platform
