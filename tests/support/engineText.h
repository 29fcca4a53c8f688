// Engine text to and from std::string for test expectations.
#pragma once

#include <string>

#include "ciString.h"

namespace testsupport {

// The UTF-8 bytes of a String ("" when it has no buffer).
inline std::string utf8(const core::String& s) {
    core::CIStringBuffer<char> b = s.asUTF8();
    return b.get() ? std::string(b.get(), (size_t)b.getLength()) : std::string();
}

// A String decoded from the UTF-8 bytes of a std::string (embedded NULs included).
inline core::String text(const std::string& s) { return core::String(s.data(), (int)s.size()); }

}  // namespace testsupport
