// ctest-labels: threads
// Parse errors belong to the thread that loaded the document.
#include "ciXML.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using core::CIXML;
using core::CIXMLNode;

TEST(XmlThreads, ParseErrorIsPerThread) {
    std::atomic<int> wrong(0);
    std::thread broken([&] {
        for (int i = 0; i < 2000; ++i) {
            CIXML doc("<list><entry></list>");
            const core::CIStringBuffer<char> e = CIXMLNode::getError().asUTF8();
            if (std::string(e.get()) !=
                "[XML Error] Opening and ending tag missmatch at tag 'entry' (Got ending tag 'list').")
                ++wrong;
        }
    });
    std::thread clean([&] {
        for (int i = 0; i < 2000; ++i) {
            CIXML doc("<list><entry name=\"a\" score=\"1\"/></list>");
            if (CIXMLNode::hasError() || !doc.getRootNode()) ++wrong;
        }
    });
    broken.join();
    clean.join();
    EXPECT_EQ(wrong.load(), 0);
    CIXML doc("<ok/>");
    EXPECT_FALSE(CIXMLNode::hasError());
}
