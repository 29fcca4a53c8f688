// ctest-labels: threads
// Parse errors belong to the thread that loaded the document.
#include "ciXML.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using core::CIXML;
using core::CIXMLNode;

// Both workers bump one atomic counter, and the main thread reads it only after the joins, so a
// single mismatch among the 4000 loads fails the test.
TEST(XmlThreads, ParseErrorIsPerThread) {
    std::atomic<int> wrong(0);
    std::thread broken([&] {
        for (int i = 0; i < 2000; ++i) {
            CIXML doc("<list><entry></list>");
            const core::CIStringBuffer<char> e = CIXMLNode::getError().asUTF8();
            // Wrapping the pointer in std::string makes this compare characters, not addresses.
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

// One loaded document read through const calls from several threads while others load
// documents of their own: every reader sees the same characters.
TEST(XmlThreads, SharedDocumentReadWhileOthersLoad) {
    for (int round = 0; round < 50; ++round) {
        // A new document each round gives the readers strings that no earlier round has touched.
        const CIXML shared("<skin><window name=\"main\" title=\"\xE6\x97\xA5\xE6\x9C\xAC\">Caption &amp; text</window></skin>");
        const core::String name("name");
        std::atomic<int> wrong(0);
        std::vector<std::thread> threads;
        // t is captured by value because the loop changes it while threads run; threads 1 and 3
        // load, 0 and 2 read.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                if (t % 2) {
                    CIXML own("<own a=\"1\"><b/></own>");
                    if (!own.getRootNode() || own.getRootNode()->getChildCount() != 1) ++wrong;
                    return;
                }
                const CIXMLNode* w = shared.getRootNode()->getChild(0);
                const core::String* title = w->getAttribute(1)->getValue();
                const core::String::Char* chars = title->asUnicode();
                // compare must be true for equal text here, the reverse of std::string::compare.
                // The title's six UTF-8 bytes are two characters, so chars[0] is U+65E5 and
                // chars[2] the terminating zero.
                if (!w->getAttribute(name).compare("main") || chars[0].value != 0x65E5 || chars[2].value != 0 ||
                    !w->getContent().compare("Caption & text") || std::string(w->getAttribute(name).asChar()) != "main")
                    ++wrong;
            });
        // Joining must come before shared, name and wrong go out of scope, as the lambdas hold
        // references to them.
        for (std::thread& th : threads) th.join();
        EXPECT_EQ(wrong.load(), 0);
    }
}
