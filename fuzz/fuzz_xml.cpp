// Fuzzes the XML parser and writer: any bytes load, and what a load gives, saved,
// loaded and saved again, is the same text, in the indented and the compact form; the
// text read from narrow or wide storage gives the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ciXML.h"

namespace {

void sameAfterReload(const core::CIXML& doc, const char* step) {
    const core::String saved = doc.save(step);
    const core::CIXML again(saved);
    const core::String resaved = again.save(step);
    if (saved == resaved) return;
    const core::CIStringBuffer<char> a = saved.asUTF8(), b = resaved.asUTF8();
    std::fprintf(stderr, "saved:\n%s\nsaved again:\n%s\n", a.get(), b.get());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const core::String text((const char*)data, (int)size, core::String::UTF8);
    core::CIXML doc(text);
    sameAfterReload(doc, "\t");
    sameAfterReload(doc, "");
    // The same text stored as Chars (eight bytes each) reads into the same tree.
    core::String wide(text);
    wide.asUnicode();
    const core::CIXML fromWide(wide);
    if (!(fromWide.save("") == doc.save(""))) std::abort();
    doc.getRootNode();
    doc.findNodeByAttrib(core::String("name"), core::String(""), core::String(""));
    core::CIXMLNode::hasError();
    return 0;
}
