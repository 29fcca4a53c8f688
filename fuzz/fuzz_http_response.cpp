// Fuzzes the HTTP answer parser: any bytes give a parsed answer or the empty one
// with a reason, never more content than was sent; a parsed answer keeps its
// code and body when its header is written out again in LF form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ciHTTPClient.h"

using core::CIHTTPClient;
using core::String;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (size_t)CIHTTPClient::maxAnswerBytes) return 0;
    const String raw((const char*)data, (int)size, String::UTF8);
    const CIHTTPClient::Response answer(raw);
    if (answer.getCode() == 0) {
        // Refused (with a reason) or never an answer: nothing of it is kept.
        if (answer.getError().isEmpty() || !answer.getContent().isEmpty() || answer.getHeaderFields().count() != 0)
            std::abort();
        return 0;
    }
    if (!answer.getError().isEmpty() || answer.getCode() < 100 || answer.getCode() > 999) std::abort();
    if (answer.getContent().getLength() > raw.getLength()) std::abort();
    // The body is the tail of the input.
    const int start = raw.getLength() - answer.getContent().getLength();
    for (int i = 0; i < answer.getContent().getLength(); ++i)
        if (answer.getContent().charAt(i) != raw.charAt(start + i)) std::abort();

    // Written out again without the original noise, it parses to the same answer.
    String again("HTTP/1.0 ");
    again += String::number(answer.getCode()) + " " + answer.getCodeString() + "\n";
    int fields = 0;  // a field that would read as the content type on the way back is left out
    for (int i = 0; i < answer.getHeaderFields().count(); ++i) {
        const CIHTTPClient::Response::HeaderField& field = answer.getHeaderFields()[i];
        if (field.name.lowerCase() == String("content-type")) continue;
        again += field.name + ": " + field.value + "\n";
        ++fields;
    }
    again += String("\n") + answer.getContent();
    const CIHTTPClient::Response reparsed(again);
    if (reparsed.getCode() != answer.getCode() || reparsed.getContent() != answer.getContent() ||
        reparsed.getHeaderFields().count() != fields)
        std::abort();
    return 0;
}
