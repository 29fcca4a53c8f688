// How skin attribute values read: keywords trimmed and in lower case, numbers that
// fall back to the key's default when they do not parse, and flags.
#pragma once

#include "ciString.h"

namespace core {
namespace skinvalue {

inline String keyword(const String& value) { return value.trimmed().lowerCase(); }

// A decimal (or other base) number; `def` when the text is empty or no number.
inline int number(const String& value, int def, String::NumberBase base = String::DECIMAL) {
    const String t = value.trimmed();
    if (t.isEmpty()) return def;
    bool ok = false;
    const int v = t.toInt(def, base, &ok);
    return ok ? v : def;
}

inline bool flag(const String& value) { return value.trimmed().toBool(); }

}  // namespace skinvalue
}  // namespace core
