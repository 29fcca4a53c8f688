// XML memory model: a load puts its tree into one arena of the document. Nodes taken out
// keep it alive after the document is gone; edits never grow it; the last node frees it.
// Non-Latin-1 text and references keep their characters.
#include "ciXML.h"

#include <gtest/gtest.h>

#include <string>

#include "engineText.h"

using core::CIXML;
using core::CIXMLAttribute;
using core::CIXMLNode;
using core::String;

using testsupport::utf8;

namespace {

const char* const kDoc =
    "<?xml version=\"1.0\"?><settings><entry key=\"volume\" value=\"7\"/>"
    "<entry key=\"name\">Player &amp; co</entry><!-- note --><list><i>1</i><i>2</i></list></settings>";

}  // namespace

TEST(XmlMemory, DetachedNodesOutliveTheirDocument) {
    const size_t before = CIXML::arenaBytes();
    CIXML* doc = new CIXML(kDoc);
    EXPECT_GT(CIXML::arenaBytes(), before);
    CIXMLNode* root = doc->getRootNode();
    CIXMLNode* entry = root->getChild(1);
    CIXMLNode* list = root->getChild(3);
    entry->setParent(nullptr);
    root->removeChild(list);

    // The second document takes `list`; the first goes.
    CIXML other("<other/>");
    list->setParent(other.getRootNode());
    delete doc;
    EXPECT_GT(CIXML::arenaBytes(), before);

    EXPECT_EQ(utf8(entry->getName()), "entry");
    EXPECT_EQ(utf8(entry->getAttribute(String("key"))), "name");
    EXPECT_EQ(utf8(entry->getContent()), "Player & co");
    entry->setAttribute(String("key"), String("renamed"));
    entry->addContent(String(" more"));
    EXPECT_EQ(utf8(entry->getContent()), "Player & co more");
    EXPECT_EQ(utf8(other.save(String(""))), "<other><list><i>1</i><i>2</i></list></other>");

    delete entry;
    EXPECT_GT(CIXML::arenaBytes(), before);  // `list` still lives in it
    other.clear();                           // `list` goes, and with it the first arena
    const size_t otherOnly = CIXML::arenaBytes() - before;
    other.load("<x/>");
    EXPECT_EQ(CIXML::arenaBytes() - before, otherOnly);
    other.load(String(""));
    EXPECT_EQ(CIXML::arenaBytes(), before);
}

TEST(XmlMemory, EditingALoadedDocumentNeverGrowsItsArena) {
    const size_t before = CIXML::arenaBytes();
    {
        CIXML doc(kDoc);
        const size_t loaded = CIXML::arenaBytes();
        CIXMLNode* root = doc.getRootNode();
        for (int round = 0; round < 3000; ++round) {
            const String n = String::number(round);
            root->setAttribute(String("round"), n);
            root->getChild(0)->setAttribute(String("value"), n);
            root->getChild(0)->setName(String("entry") + n);
            CIXMLNode* added = new CIXMLNode(String("added"), root);
            added->addAttribute(String("k"), n);
            added->addContent(String("text ") + n);
            if (round % 2) delete root->getChild(root->getChildCount() - 1);
            root->getChild(1)->setContent(n);
        }
        EXPECT_EQ(CIXML::arenaBytes(), loaded);
        EXPECT_EQ(root->getChildCount(), 4 + 1500);
        EXPECT_EQ(utf8(root->getChild(1)->getContent()), "2999");
        EXPECT_EQ(utf8(root->getAttribute(String("round"))), "2999");

        // A new load gives back the old arena once the old tree is gone.
        for (int i = 0; i < 50; ++i) doc.load(kDoc);
        EXPECT_EQ(CIXML::arenaBytes(), loaded);
        // Its own text as the input, read from the arena it replaces (a text after the
        // last tag is one more tag).
        doc.load(*doc.getRootNode()->getChild(0)->getAttribute(0)->getValue());
        EXPECT_EQ(utf8(doc.save(String(""))), "<volume />");
    }
    EXPECT_EQ(CIXML::arenaBytes(), before);
}

TEST(XmlMemory, CharactersOfEveryWidthAndReference) {
    struct Case { const char* xml; const char* value; const char* text; };
    const Case cases[] = {
        // Latin-1 document, references above U+00FF and below.
        {"<a v=\"&#x65E5;&#233;\">caf&#233; &lt;&#x1F600;&gt;</a>", "\xE6\x97\xA5\xC3\xA9",
         "caf\xC3\xA9 <\xF0\x9F\x98\x80>"},
        // Japanese document (four bytes a character), ASCII and Japanese values.
        {"<\xE8\xA8\xAD\xE5\xAE\x9A v=\"ok\">\xE6\x97\xA5\xE6\x9C\xAC &amp; \xE8\xAA\x9E</\xE8\xA8\xAD\xE5\xAE\x9A>", "ok",
         "\xE6\x97\xA5\xE6\x9C\xAC & \xE8\xAA\x9E"},
        {"<a v=\"\xE3\x83\xA1&#65;\">&#0;x</a>", "\xE3\x83\xA1" "A", "&#0;x"},
    };
    for (const Case& c : cases) {
        const String text(c.xml);
        for (int form = 0; form < 2; ++form) {
            String input(text);
            if (form) input.asUnicode();  // eight bytes a character
            CIXML doc(input);
            const CIXMLNode* root = doc.getRootNode();
            ASSERT_NE(root, nullptr) << c.xml;
            EXPECT_EQ(utf8(*root->getAttribute(0)->getValue()), c.value) << c.xml;
            EXPECT_EQ(utf8(root->getContent()), c.text) << c.xml;
            CIXML again(doc.save(String("\t")));
            EXPECT_EQ(utf8(*again.getRootNode()->getAttribute(0)->getValue()), c.value) << c.xml;
            EXPECT_EQ(utf8(again.getRootNode()->getContent().trimmed()), c.text) << c.xml;
        }
    }
}
