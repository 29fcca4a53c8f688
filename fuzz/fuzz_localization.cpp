// Fuzzes the localisation reader with arbitrary texts files.
#include <cstddef>
#include <cstdint>

#include "ciLocalization.h"
#include "ciXML.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const core::CIXML doc(core::String((const char*)data, (int)size, core::String::UTF8));
    core::CILocalization loc(doc, core::CILocalization::ENGLISH, core::CILocalization::ENGLISH);
    loc.getString(core::String("Easy"));
    core::String text("LOCALE:Hard");
    loc.parse(text);
    loc.setLanguage(core::CILocalization::GERMAN);
    loc[core::String("")];
    // The input itself as a text to resolve (short, cut-off and odd prefixes).
    core::String raw((const char*)data, (int)size, core::String::UTF8);
    loc.parse(raw);
    return 0;
}
