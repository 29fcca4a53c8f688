// Fuzzes the XML parser and writer: any bytes load, save and load again.
#include <cstddef>
#include <cstdint>

#include "ciXML.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const core::String text((const char*)data, (int)size, core::String::UTF8);
    core::CIXML doc(text);
    const core::String saved = doc.save("\t");
    core::CIXML again(saved);
    again.save("");
    doc.getRootNode();
    doc.findNodeByAttrib(core::String("name"), core::String(""), core::String(""));
    core::CIXMLNode::hasError();
    return 0;
}
