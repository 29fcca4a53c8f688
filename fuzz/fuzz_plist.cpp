// Fuzzes the XML property-list reader: any input parses or fails cleanly, and what
// parses is written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ciPList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    core::CIPListObject root;
    std::string error;
    if (!core::CIPList::fromXML((const char*)data, size, root, error)) {
        if (error.empty()) std::abort();  // a failure always says why
        return 0;
    }
    const std::string text = core::CIPList::toXML(root);
    core::CIPListObject again;
    if (!core::CIPList::fromXML(text.data(), text.size(), again, error) || !again.equals(root)) std::abort();
    return 0;
}
