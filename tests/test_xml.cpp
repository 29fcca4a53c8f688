// XML documents: parser, tree editing and writer, checked against Python's
// xml.etree and xmllint.
#include "ciXML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testSupport.h"
#include "engineText.h"

using core::CIXML;
using core::CIXMLNode;
using core::String;

using testsupport::text;
using testsupport::utf8;

namespace {

// Each result stays on one line, because line breaks, tabs and carriage returns become two visible
// characters. The backslash is doubled too, so a real line break and a typed backslash followed by
// n stay different. The Python side has to escape in exactly the same way, or equal documents
// would compare as different.
std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

// One line per element: depth, name, attributes in order, trimmed text.
// Comments and text nodes are left out, as xml.etree leaves them out.
void dumpElement(const CIXMLNode* node, int depth, std::string& out) {
    out += std::to_string(depth) + "|" + utf8(node->getName()) + "|";
    for (int i = 0; i < node->getAttributeCount(); ++i) {
        if (i) out += ";";
        out += escaped(utf8(node->getAttribute(i)->getName())) + "=" +
               escaped(utf8(*node->getAttribute(i)->getValue()));
    }
    // The content is the joined text of the direct text children, not of deeper elements. For
    // "<a><b/>text after<c/>and more</a>" the first line is "0|a||text afterand more", followed by
    // "1|b||" and "1|c||". Trimming happens once, on the joined text, as the final strip() does in
    // the Python script.
    out += "|" + escaped(utf8(node->getContent().trimmed())) + "\n";
    for (int i = 0; i < node->getChildCount(); ++i)
        if (node->getChild(i)->getType() == core::NODE) dumpElement(node->getChild(i), depth + 1, out);
}

std::string dump(const CIXML& doc) {
    std::string out;
    // A document with no element gives an empty string instead of failing on the null root.
    if (doc.getRootNode()) dumpElement(doc.getRootNode(), 0, out);
    return out;
}

// The raw literal passes the backslashes to Python unchanged. ElementTree keeps the text before
// the first child in e.text and the text after each child in that child's tail, so text() gathers
// both to get what getContent() joins. Blank pieces are skipped because the parser makes no node
// for them. The output format has to change together with dumpElement.
const char* const kEtreeDump = R"PY(
import sys, xml.etree.ElementTree as ET
def esc(s):
    return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t').replace('\r', '\\r')
def text(e):
    parts = [e.text] + [c.tail for c in e]
    return ''.join(p for p in parts if p is not None and p.strip() != '').strip()
def walk(e, d, out):
    attrs = ';'.join(esc(k) + '=' + esc(v) for k, v in e.attrib.items())
    out.append('%d|%s|%s|%s' % (d, e.tag, attrs, esc(text(e))))
    for c in e:
        walk(c, d + 1, out)
out = []
walk(ET.fromstring(sys.stdin.buffer.read()), 0, out)
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
)PY";

// The script goes through a file and the document through standard input, so no document needs
// shell or command line quoting. The check is EXPECT because the ASSERT macros only work in
// functions returning void; after a failed run the caller still gets whatever was printed and
// compares it.
std::string etreeDump(const std::string& xml) {
    testsupport::TempDir dir;
    const std::string script = dir.file("dump.py");
    testsupport::writeFile(script, kEtreeDump);
    testsupport::RunResult r = testsupport::run({testsupport::kPython, script}, xml);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// "--noout" suppresses the echoed document and "-" reads standard input. Only the exit code
// decides; the error output is handed back for the caller's failure message.
bool xmllintAccepts(const std::string& xml, std::string* message) {
    testsupport::RunResult r = testsupport::run({testsupport::kXmllint, "--noout", "-"}, xml);
    *message = r.err;
    return r.exitCode == 0;
}

// The list is built on the first call and shared by reference, so a caller that wants to add
// entries has to copy it. An entry must be well-formed XML: one test feeds it straight to Python,
// another feeds its saved form to xmllint.
const std::vector<std::string>& wellFormedDocuments() {
    static const std::vector<std::string> docs = {
        "<a/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><b x=\"1\" y=\"two words\"/></root>",
        "<a>x &amp; y &lt;z&gt; &quot;q&quot; &apos;s&apos;</a>",
        "<a v=\"1 &lt; 2\" w = \"spaced\"   k=\"&amp;amp;\"/>",
        "<list>\n  <entry name=\"Ann\" score=\"120\"/>\n  <entry name=\"Bo\" score=\"90\">late</entry>\n</list>",
        "<a>  leading and trailing  <b>inner</b>  after  </a>",
        "<a><b><c><d>deep</d></c></b><e/></a>",
        "<!-- head --><r><!-- inside --><x>1</x></r>",
        "<a><![CDATA[<b> & \"c\"]]></a>",
        "<a>Grüße – 日本語 ☺</a>",
        "<a t=\"Menü\">&#65;&#x263A;&#252;</a>",
        "<skin>\n\t<window name=\"main\" width=\"640\" height=\"480\">\n\t\t<button name=\"ok\" "
        "caption=\"LOCALE:Ok\"/>\n\t</window>\n</skin>",
        "<a>one \" quote</a>",
        "<a\n  x=\"1\"\n  y=\"2\"\n/>",
        "<a><b/>text after<c/>and more</a>",
    };
    return docs;
}

}  // namespace

TEST(XmlParser, ExamplesFromTheFileFormat) {
    // One document object is loaded again and again. Each load replaces the tree, so node pointers
    // taken before it must be fetched again, as is done with `a` below.
    CIXML doc;
    doc.load("");
    EXPECT_EQ(doc.getChildCount(), 0);
    EXPECT_EQ(doc.getRootNode(), nullptr);

    doc.load("<a/>");
    ASSERT_EQ(doc.getChildCount(), 1);
    ASSERT_NE(doc.getRootNode(), nullptr);
    EXPECT_EQ(utf8(doc.getRootNode()->getName()), "a");
    EXPECT_EQ(doc.getRootNode()->getChildCount(), 0);

    doc.load("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>");
    EXPECT_EQ(utf8(doc.getVersion()), "1.0");
    EXPECT_EQ(utf8(doc.getEncoding()), "UTF-8");
    EXPECT_EQ(utf8(doc.getRootNode()->getName()), "r");

    doc.load("<a>x &amp; y</a>");
    CIXMLNode* a = doc.getRootNode();
    EXPECT_EQ(utf8(a->getContent()), "x & y");
    // Text is not stored on the element: it is a child node of type TEXT with the fixed name
    // "text", and getContent() of the element collects it.
    ASSERT_EQ(a->getChildCount(), 1);
    EXPECT_EQ(a->getChild(0)->getType(), core::TEXT);
    EXPECT_EQ(utf8(a->getChild(0)->getName()), "text");

    doc.load("<a> </a>");
    EXPECT_EQ(doc.getRootNode()->getChildCount(), 0);
    EXPECT_FALSE(doc.getRootNode()->hasContent());

    doc.load("<a v=\"1 &lt; 2\" w = \"x\" s='q'/>");
    a = doc.getRootNode();
    EXPECT_EQ(utf8(a->getAttribute("v")), "1 < 2");
    EXPECT_EQ(utf8(a->getAttribute("w")), "x");
    // Only double quotes delimit a value. Single quotes are ordinary characters and stay part of
    // it.
    EXPECT_EQ(utf8(a->getAttribute("s")), "'q'");

    doc.load("<a><![CDATA[<b>]]></a>");
    a = doc.getRootNode();
    EXPECT_EQ(utf8(a->getContent()), "<b>");
    EXPECT_TRUE(a->isCData());
    EXPECT_EQ(utf8(doc.save("")), "<a><![CDATA[<b>]]></a>");

    doc.load("<!-- note --><r/>");
    // The comment is a child of the document beside the element, so the count is 2, while
    // getRootNode() passes over it to the first element.
    ASSERT_EQ(doc.getChildCount(), 2);
    EXPECT_EQ(doc.getChild(0)->getType(), core::COMMENT);
    EXPECT_EQ(utf8(doc.getChild(0)->getName()), "comment");
    EXPECT_EQ(utf8(doc.getChild(0)->getContent()), " note ");
    EXPECT_EQ(utf8(doc.getRootNode()->getName()), "r");

    // A quote protects characters only inside a tag. If the one in the text opened a quoted run,
    // "</a><b/>" would be swallowed and the second child would be missing.
    doc.load("<a>say \"</a><b/>");
    ASSERT_EQ(doc.getChildCount(), 2);
    EXPECT_EQ(utf8(doc.getChild(1)->getName()), "b");
}

TEST(XmlParser, AttributeQuirksOfTheTolerantReader) {
    // name, attribute, expected value ("<missing>" when the attribute is dropped)
    struct Case {
        const char* xml;
        const char* attribute;
        const char* value;
    } cases[] = {
        {"<a x=1 />", "x", "1"},
        {"<a x=1>", "x", "<missing>"},            // the value never ends inside the block
        {"<a x=\"  padded  \"/>", "x", "padded"},  // values are trimmed
        {"<a x=\"a/b c\"/>", "x", "a/b c"},        // quotes protect blanks and slashes
        {"<a x=\"&amp;lt;\"/>", "x", "&lt;"},      // one decoding pass
        {"<a x=\"1\" x=\"2\"/>", "x", "1"},        // duplicates kept, the first is read
        {"<a x=\"unterminated/>", "x", "<missing>"},
    };
    for (const Case& c : cases) {
        CIXML doc(c.xml);
        ASSERT_NE(doc.getRootNode(), nullptr) << c.xml;
        // hasAttribute() is asked first so that a dropped attribute shows up as "<missing>" and
        // cannot be confused with one whose value is empty.
        const std::string got = doc.getRootNode()->hasAttribute(c.attribute)
                                    ? utf8(doc.getRootNode()->getAttribute(c.attribute))
                                    : "<missing>";
        EXPECT_EQ(got, c.value) << c.xml;
    }
}

TEST(XmlParser, MatchesPythonEtreeOnWellFormedDocuments) {
    for (const std::string& xml : wellFormedDocuments()) {
        CIXML doc(text(xml));
        // The error state is static, shared by all documents, so it must be read before another
        // document is loaded.
        EXPECT_FALSE(CIXMLNode::hasError()) << xml << ": " << utf8(CIXMLNode::getError());
        EXPECT_EQ(dump(doc), etreeDump(xml)) << xml;
    }
}

TEST(XmlParser, MalformedDocumentsGiveTheMessageAndAUsableTree) {
    struct Case {
        const char* xml;
        const char* error;  // "" when none is expected
    } cases[] = {
        {"<a><b></a>", "[XML Error] Opening and ending tag missmatch at tag 'b' (Got ending tag 'a')."},
        {"</x>", "[XML Error] Opening and ending tag missmatch at tag 'xmlRoot' (Got ending tag 'x')."},
        {"<a></b></a>", "[XML Error] Opening and ending tag missmatch at tag 'a' (Got ending tag 'b')."},
        {"<a><b>", ""},
        {"<a x=\"1", ""},
        {"<a><!-- never closed", ""},
        {"<a><![CDATA[never closed", ""},
        {"<", ""},
        {"<a>text</", ""},
        {"plain text", ""},
    };
    for (const Case& c : cases) {
        CIXML doc(c.xml);
        // The whole message is compared, so any change to the parser's wording has to be repeated
        // in the table. Input that merely ends too early, such as "<a><b>", reports nothing; only
        // a closing tag that does not fit the open element does. The document node itself is named
        // "xmlRoot", which is why that name appears for a lone "</x>".
        EXPECT_EQ(utf8(CIXMLNode::getError()), c.error) << c.xml;
        EXPECT_EQ(CIXMLNode::hasError(), c.error[0] != 0) << c.xml;
        doc.save("\t");  // the tree is walkable
    }

    // '<a><b></a>' closes a; "</x>" alone changes nothing.
    CIXML doc("<a><b></a><c/>");
    // "</a>" ends both the open b and a, so c lands beside a at the top level rather than inside
    // it.
    ASSERT_EQ(doc.getChildCount(), 2);
    EXPECT_EQ(utf8(doc.getChild(1)->getName()), "c");
    doc.load("</x>");
    EXPECT_EQ(doc.getChildCount(), 0);

    // A later clean load starts without the error.
    doc.load("<ok/>");
    EXPECT_FALSE(CIXMLNode::hasError());
}

// Names, values and texts that touch each other's delimiters each keep their own characters:
// the element's line, then each child's name and content.
TEST(XmlParser, NeighbouringPiecesKeepTheirOwnCharacters) {
    struct Case {
        const char* xml;
        const char* tree;
    } cases[] = {
        {"<a x=\"1\"y=\"2\">t&amp;u<b/>v</a>",
         "0|a|x=1;y=2|t&uv\n1|b||\ntext:t&u\nb:\ntext:v\n"},
        {"<a x=1/y=2 z=\"\">w</a>",
         "0|a|x=1;y=2;z=|w\ntext:w\n"},
        {"<a x = \" 1 \" y=2>in<!--c--><![CDATA[d]]>out</a>",
         "0|a|x=1|dout\ntext:d\ncomment:c\ntext:out\n"},
        {"<a\"q\"=\"v\" k=\"&#x263A;&lt;\" e=&amp;>&#x263A;&amp;x</a>",
         "0|a\"q\"=\"v\"|k=☺<|☺&x\ntext:☺&x\n"},
        {"<a><b></b>&lt;<c x=\"&amp;\"/>&gt;</a>",
         "0|a||<>\n1|b||\n1|c|x=&|\nb:\ntext:<\nc:\ntext:>\n"},
        {"<n:a x='1' y=\"a'b\"/>",
         "0|n:a|x='1';y=a'b|\n"},
        {"<a x=\"1\" y=\"\"z=\"3\"/>",
         "0|a|x=1;y=;z=3|\n"},
        {"<a>text<b x=\"&#300;\">&#300;&amp;</b>tail &#65;</a>",
         "0|a||texttail A\n1|b|x=Ĭ|Ĭ&\ntext:text\nb:Ĭ&\ntext:tail A\n"},
    };
    for (const Case& c : cases) {
        CIXML doc(c.xml);
        ASSERT_NE(doc.getRootNode(), nullptr) << c.xml;
        std::string out = dump(doc);
        const CIXMLNode* root = doc.getRootNode();
        // dump() shows elements only, so this loop adds the root's direct children of every kind
        // in order. In the first case dump() gives the joined "t&uv", and the lines "text:t&u",
        // "b:" and "text:v" then show where the text was split around b.
        for (int i = 0; i < root->getChildCount(); ++i)
            out += utf8(root->getChild(i)->getName()) + ":" + utf8(root->getChild(i)->getContent()) + "\n";
        EXPECT_EQ(out, c.tree) << c.xml;
    }
}

TEST(XmlParser, StrayDocumentCloseTagKeepsTheParserInTheTree) {
    // The document is never closed by a tag of its own name.
    CIXML doc("</xmlRoot><r><a/></xmlRoot><b/></r><after/>");
    EXPECT_TRUE(CIXMLNode::hasError());
    // The first stray tag comes before any element and the second inside r; neither closes
    // anything. So b still joins r after a, the real "</r>" closes r, and "after" becomes the
    // second top-level node.
    ASSERT_EQ(doc.getChildCount(), 2);
    CIXMLNode* r = doc.getChild(0);
    EXPECT_EQ(utf8(r->getName()), "r");
    ASSERT_EQ(r->getChildCount(), 2);
    EXPECT_EQ(utf8(r->getChild(1)->getName()), "b");
    EXPECT_EQ(utf8(doc.getChild(1)->getName()), "after");
}

TEST(XmlParser, EveryTruncationOfADocumentLoadsSafely) {
    const std::string full =
        "<?xml version=\"1.0\"?><!-- c --><list a=\"x &amp; y\" b='z'>"
        "<entry name=\"Ann\">12 &lt; 13</entry><![CDATA[raw]]><e/></list>";
    // The bound is inclusive, so both the empty text and the whole document are loaded. The cuts
    // fall inside tags, quoted values, entities, the comment and the CDATA section. There is
    // nothing to compare for a prefix: the loop fails only if loading or saving crashes or hangs.
    for (size_t n = 0; n <= full.size(); ++n) {
        CIXML doc(text(full.substr(0, n)));
        doc.save("\t");
    }
    CIXML doc(text(full));
    EXPECT_FALSE(CIXMLNode::hasError());
}

TEST(XmlParser, DeepNestingIsCappedWithAnError) {
    std::string deep;
    const int levels = 200000;
    for (int i = 0; i < levels; ++i) deep += "<d>";
    for (int i = 0; i < levels; ++i) deep += "</d>";
    // The parser also prints a message when it stops, so the output is captured and compared
    // below. That text differs from getError(), which names the tag instead.
    testsupport::Captured out = testsupport::captureOutput([&] {
        CIXML doc(text(deep));
        EXPECT_TRUE(CIXMLNode::hasError());
        EXPECT_EQ(utf8(CIXMLNode::getError()), "[XML Error] Nesting deeper than 512 levels at tag 'd'.");
        int depth = 0;
        // Every element has only one child, so following child 0 measures the depth, counting the
        // root as 1. getChild(0) returns null on the innermost element and ends the loop.
        for (CIXMLNode* n = doc.getRootNode(); n; n = n->getChild(0)) ++depth;
        EXPECT_EQ(depth, CIXML::kMaxDepth);
    });
    EXPECT_EQ(out.out, "[XML Error] Nesting deeper than 512 levels, the rest of the document is not read.\n");

    // 512 levels are fine.
    std::string ok;
    // The limit is inclusive: exactly kMaxDepth nested elements load cleanly, one more is an
    // error.
    for (int i = 0; i < CIXML::kMaxDepth; ++i) ok += "<d>";
    for (int i = 0; i < CIXML::kMaxDepth; ++i) ok += "</d>";
    CIXML doc(text(ok));
    EXPECT_FALSE(CIXMLNode::hasError());
}

TEST(XmlTree, DeepAndWideTreesAreDestroyedWithoutRecursion) {
    // Built by hand, far deeper than the parser allows.
    CIXMLNode* top = new CIXMLNode("top", nullptr);
    CIXMLNode* n = top;
    // Passing a parent to the constructor attaches the node to it, and the parent then owns it.
    // Deleting `top` therefore has to free the whole chain; a destructor calling itself once per
    // level would use 300000 stack frames.
    for (int i = 0; i < 300000; ++i) n = new CIXMLNode("n", n);
    delete top;

    CIXML wide;
    // The document owns this root and its 200000 children, so the test deletes none of them
    // itself.
    CIXMLNode* root = new CIXMLNode("root", &wide);
    for (int i = 0; i < 200000; ++i) new CIXMLNode("c", root);
    EXPECT_EQ(root->getChildCount(), 200000);
    wide.load("<small/>");  // deletes the wide tree
    EXPECT_EQ(wide.getChildCount(), 1);
}

TEST(XmlTree, OwnershipMovesWithTheParent) {
    CIXML doc("<r><a/><b/></r>");
    CIXMLNode* r = doc.getRootNode();
    CIXMLNode* a = r->getChild(0);
    CIXMLNode* b = r->getChild(1);

    // Nodes are moved, not copied, so the pointers a and b stay valid through all the moves below.
    a->setParent(b);  // leaves r
    EXPECT_EQ(r->getChildCount(), 1);
    EXPECT_EQ(b->getChild(0), a);
    EXPECT_EQ(a->getParent(), b);

    r->addChild(a);   // moves back, listed once
    EXPECT_EQ(b->getChildCount(), 0);
    EXPECT_EQ(r->getChildCount(), 2);
    EXPECT_EQ(a->getParent(), r);
    r->addChild(a);
    EXPECT_EQ(r->getChildCount(), 2);

    // No cycles: a node cannot go below itself.
    const testsupport::Captured refused = testsupport::captureOutput([&] {
        r->setParent(a);
        doc.addChild(&doc);
    });
    EXPECT_EQ(r->getParent(), &doc);
    EXPECT_EQ(refused.out,
              "[XML Error] A node cannot become a child of itself or of its own subtree: 'r'\n"
              "[XML Error] A node cannot become a child of itself or of its own subtree: 'xmlRoot'\n");

    // A removed child is detached and can be deleted on its own.
    r->removeChild(b);
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(r->getChildCount(), 1);
    // After removeChild() no tree owns b, so the caller has to delete it.
    delete b;

    delete a;  // detaches itself from r
    EXPECT_EQ(r->getChildCount(), 0);

    // A second load replaces the declaration attributes.
    doc.load("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>");
    doc.load("<?xml version=\"1.1\"?><r/>");
    // The declaration's attributes belong to the document node. If a load appended to them instead
    // of replacing them, there would be three here and getEncoding() would still return the old
    // value.
    EXPECT_EQ(doc.getAttributeCount(), 1);
    EXPECT_EQ(utf8(doc.getVersion()), "1.1");
    EXPECT_EQ(utf8(doc.getEncoding()), "");
}

TEST(XmlTree, LookupsAttributesAndContent) {
    CIXML doc("<r><item id=\"1\" kind=\"a\"/><group><item id=\"2\" kind=\"b\">two</item></group>"
              "<item id=\"3\" kind=\"b\"/></r>");
    CIXMLNode* r = doc.getRootNode();
    // findChild() looks at direct children only: item 1 has kind "a" and item 2 sits inside group,
    // which leaves item 3. The search from the document below goes into group and meets item 2
    // first.
    EXPECT_EQ(utf8(r->findChild("item", "kind", "b")->getAttribute("id")), "3");
    EXPECT_EQ(r->findChild("item", "kind", "c"), nullptr);
    EXPECT_EQ(utf8(doc.findNodeByAttrib("kind", "b", "")->getAttribute("id")), "2");  // depth first
    // No node carries the attribute "missing", so the match comes from the third argument, a node
    // name.
    EXPECT_EQ(utf8(doc.findNodeByAttrib("missing", "", "group")->getName()), "group");
    EXPECT_EQ(utf8(doc.findNode("item")->getAttribute("id")), "1");
    EXPECT_EQ(doc.findNode("nothing"), nullptr);
    EXPECT_EQ(r->getChild(5), nullptr);
    EXPECT_EQ(r->getChild(-1), nullptr);
    EXPECT_TRUE(r->hasChilds(false));
    // The first child of group is item 2, which holds nothing but text. The argument decides
    // whether text nodes count as children, so the same node answers false here and true on the
    // next line.
    EXPECT_FALSE(doc.findNode("group")->getChild(0)->hasChilds(false));
    EXPECT_TRUE(doc.findNode("group")->getChild(0)->hasChilds(true));

    CIXMLNode n("n", nullptr);
    n.addAttribute("k", "1");
    n.addAttribute("k", "2");
    // With a repeated name, setting changes the first entry and removing takes the last. The
    // values go from "1", "2" to "first", "2" and end as just "first".
    n.setAttribute("k", "first");
    n.removeAttribute("k");  // the last one goes
    ASSERT_EQ(n.getAttributeCount(), 1);
    EXPECT_EQ(utf8(n.getAttribute("k")), "first");
    EXPECT_EQ(n.getAttribute(1), nullptr);

    n.addContent("   ");
    EXPECT_EQ(n.getChildCount(), 0);
    n.setContent(" hello ");
    n.addContent("world");
    EXPECT_EQ(n.getChildCount(), 2);
    EXPECT_EQ(utf8(n.getContent()), " hello world");
    // setContent() rewrites the first text node and leaves later ones alone, so " hello " and
    // "world" become "bye" and "world", joined as "byeworld".
    n.setContent("bye");
    EXPECT_EQ(utf8(n.getContent()), "byeworld");
}

TEST(XmlWriter, WritesTheIndentedForm) {
    CIXML doc;
    // An attribute on the document node itself is written as part of the XML declaration, not on
    // an element.
    doc.addAttribute("version", "1.0");
    CIXMLNode* a = new CIXMLNode("a", &doc);
    a->addAttribute("x", "1");
    (new CIXMLNode("b", a))->setContent("hi");
    new CIXMLNode("c", a);
    // The argument is the indentation for one level, and it also switches the line breaks on. In
    // b, at level one, the text stands two tabs deep. With an empty argument neither breaks nor
    // indentation are written.
    EXPECT_EQ(utf8(doc.save("\t")),
              "<?xml version=\"1.0\"?>\n<a x=\"1\">\n\t<b>\n\t\thi\n\t</b>\n\t<c />\n</a>");
    EXPECT_EQ(utf8(doc.save("")), "<?xml version=\"1.0\"?><a x=\"1\"><b>hi</b><c /></a>");

    // Decoding makes one pass: "&amp;" turns into "&" and the resulting "&lt;" is not decoded
    // again.
    EXPECT_EQ(utf8(CIXML::decode("&amp;lt;")), "&lt;");
    EXPECT_EQ(utf8(CIXML::encode("a<b & c")), "a&lt;b &amp; c");
    // Whatever cannot be decoded stays as written: an unknown name, a bare ampersand, bad hex
    // digits, zero, and 1114112, which is 0x110000 and so one past the last Unicode code point.
    EXPECT_EQ(utf8(CIXML::decode("&bogus; & &#xZZ; &#0; &#1114112;")), "&bogus; & &#xZZ; &#0; &#1114112;");
}

TEST(XmlWriter, OutputIsWellFormedAndReadsBack) {
    // This is a copy, because the shared list must not gain the hand-made document added below.
    std::vector<std::string> docs = wellFormedDocuments();
    // Values that need escaping, and a CDATA text holding the section end.
    CIXML hand;
    CIXMLNode* r = new CIXMLNode("r", &hand);
    r->addAttribute("q", "\"<&>'");
    CIXMLNode* c = new CIXMLNode("c", r);
    // The flag is set on the element and applies to its text. A CDATA section ends at the first
    // "]]>", so this content cannot be written as one plain section.
    c->setCData(true);
    c->setContent("a ]]> b");
    (new CIXMLNode("t", r))->setContent("x < y & \"z\"");
    docs.push_back(utf8(hand.save("\t")));

    for (const std::string& xml : docs) {
        CIXML doc(text(xml));
        for (const char* step : {"\t", "  ", ""}) {
            const std::string saved = utf8(doc.save(step));
            std::string message;
            EXPECT_TRUE(xmllintAccepts(saved, &message)) << saved << "\n" << message;
            CIXML again(text(saved));
            if (!*step) continue;  // without separators, text runs meet
            EXPECT_EQ(dump(again), dump(doc)) << saved;
        }
    }
    // The round trip above compares trees only with each other, so the hand-made values are also
    // checked against their literal originals.
    CIXML back(hand.save("\t"));
    EXPECT_EQ(utf8(back.getRootNode()->getAttribute("q")), "\"<&>'");
    EXPECT_EQ(utf8(back.findNode("t")->getContent().trimmed()), "x < y & \"z\"");
}

TEST(XmlTree, PrintTreeWritesEveryNode) {
    CIXML doc("<r k=\"v\">hi<s/></r>");
    testsupport::Captured out = testsupport::captureOutput([&] { doc.getRootNode()->printTree(); });
    // Content is the element's own joined text, and the line is left out when there is none, as
    // for s. The parent of r is the document node, shown as "xmlRoot".
    EXPECT_EQ(out.out,
              "r\n   Type: Node\n   Parent: xmlRoot\n   Attribute: k -> v\n   Content: hi\n"
              "text\n   Type: Text\n   Parent: r\n   Content: hi\n"
              "s\n   Type: Node\n   Parent: r\n");
}

TEST(XmlWriter, CommentsStayCommentsInTheExactLayout) {
    // Written back as comments, not as elements named "comment": a comment before the
    // root would otherwise become a second top-level element.
    CIXML doc("<!-- head --><r><!-- inside --><x>1</x></r>");
    const std::string saved = utf8(doc.save("\t"));
    EXPECT_EQ(saved, "<!-- head -->\n<r>\n\t<!-- inside -->\n\t<x>\n\t\t1\n\t</x>\n</r>");
    EXPECT_EQ(utf8(doc.save("")), "<!-- head --><r><!-- inside --><x>1</x></r>");
    CIXML again(text(saved));
    ASSERT_EQ(again.getChildCount(), 2);
    EXPECT_EQ(again.getChild(0)->getType(), core::COMMENT);
    EXPECT_EQ(utf8(again.getChild(0)->getContent()), " head ");
    EXPECT_EQ(utf8(again.getRootNode()->getName()), "r");

    // Texts a comment cannot hold: "--" inside and '-' at the end.
    CIXML made;
    CIXMLNode* note = new CIXMLNode("comment", &made);
    // The type makes the node a comment, not its name; without this call it would be written as an
    // element named "comment".
    note->setType(core::COMMENT);
    note->setContent("a--b-");
    new CIXMLNode("r", &made);
    const std::string written = utf8(made.save("\t"));
    // A blank goes between two neighbouring hyphens and after a final one, so "a--b-" is written
    // as "a- -b- ".
    EXPECT_EQ(written, "<!--a- -b- -->\n<r />");
    std::string message;
    EXPECT_TRUE(xmllintAccepts(written, &message)) << written << "\n" << message;
}

TEST(XmlParser, LoadsATextHeldInsideItsOwnTree) {
    // The old tree goes only after the new one is read.
    CIXML doc("<?xml version=\"&lt;inner/&gt;\"?><r a=\"&lt;x k=&quot;1&quot;&gt;t&lt;/x&gt;\"/>");
    // The argument is a value stored in the tree that this load replaces. Decoded, it reads <x
    // k="1">t</x>, which gives the element, attribute and text checked below.
    doc.load(*doc.getRootNode()->getAttribute(0)->getValue());
    ASSERT_NE(doc.getRootNode(), nullptr);
    EXPECT_EQ(utf8(doc.getRootNode()->getName()), "x");
    EXPECT_EQ(utf8(doc.getRootNode()->getAttribute("k")), "1");
    EXPECT_EQ(utf8(doc.getRootNode()->getContent()), "t");
    // The new text has no declaration, so the old version attribute must be gone.
    EXPECT_EQ(doc.getAttributeCount(), 0);

    CIXML decl("<?xml version=\"&lt;inner/&gt;\"?><r/>");
    // Here the text sits in an attribute of the document node itself, so the old attributes, like
    // the old children, must last until reading is done.
    decl.load(*decl.getAttribute(0)->getValue());
    ASSERT_EQ(decl.getChildCount(), 1);
    EXPECT_EQ(utf8(decl.getRootNode()->getName()), "inner");
}

namespace {

// Every node in document order: depth, kind, name, attributes and, for text nodes,
// the text (trimmed when `trim`, as the indented form adds line breaks around it).
void dumpAll(const CIXMLNode* node, int depth, bool trim, std::string& out) {
    // Only the children are written, never the node passed in, so the document's direct children
    // start at depth 0. The type number keeps a comment apart from an element named "comment". The
    // text of a comment is not part of the dump; it shows only when saved texts are compared.
    for (int i = 0; i < node->getChildCount(); ++i) {
        const CIXMLNode* c = node->getChild(i);
        out += std::to_string(depth) + "|" + std::to_string((int)c->getType()) + "|" + utf8(c->getName()) + "|";
        for (int k = 0; k < c->getAttributeCount(); ++k)
            out += escaped(utf8(c->getAttribute(k)->getName())) + "=" + escaped(utf8(*c->getAttribute(k)->getValue())) + ";";
        if (c->getType() == core::TEXT) out += escaped(utf8(trim ? c->getContent().trimmed() : c->getContent()));
        out += "\n";
        dumpAll(c, depth + 1, trim, out);
    }
}

std::string dumpAll(const CIXML& doc, bool trim) {
    std::string out;
    // The declaration is held as attributes of the document node, which the recursive overload
    // does not print, so it is added here.
    for (int i = 0; i < doc.getAttributeCount(); ++i)
        out += "decl " + utf8(doc.getAttribute(i)->getName()) + "=" + utf8(*doc.getAttribute(i)->getValue()) + "\n";
    dumpAll(&doc, 0, trim, out);
    return out;
}

// Documents whose order and content a save must keep.
const std::vector<std::string>& orderedDocuments() {
    // Entries need not be well-formed, since no outside tool reads them: the one that holds only a
    // comment has no root element and would not fit in wellFormedDocuments().
    static const std::vector<std::string> docs = {
        "<a><!-- keep me --></a>",
        "<p>one <b>two</b> three<!-- c --> four <i/>five</p>",
        "<r><!-- first -->text<x/><!-- last --></r>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><r/>",
        "<!-- only a comment -->",
        "<a v=\"tab\tlf\ncr\rend\" w=\"&#32; padded &#32;\" e=\"\"/>",
        "<a><![CDATA[raw <x>]]><b/>after</a>",
        "<a>x\r\ny</a>",
    };
    return docs;
}

}  // namespace

TEST(XmlWriter, SaveAndLoadKeepContentAndOrder) {
    for (const std::string& xml : orderedDocuments()) {
        SCOPED_TRACE(xml);
        CIXML doc(text(xml));
        // Without separators the text comes back exactly; indented, up to the added line breaks.
        for (const char* step : {"", "\t"}) {
            const bool trim = *step != 0;
            const String saved = doc.save(step);
            CIXML again(saved);
            EXPECT_EQ(dumpAll(again, trim), dumpAll(doc, trim)) << utf8(saved);
            // Saving the reloaded tree must reproduce the same text; a writer that added line
            // breaks or blanks on every round would fail here.
            EXPECT_EQ(utf8(again.save(step)), utf8(saved));
        }
    }
}

TEST(XmlWriter, MixedContentAndCommentsInTheirPlace) {
    const struct {
        const char* xml;
        const char* indented;
        const char* compact;
    } cases[] = {
        {"<a><!-- keep me --></a>", "<a>\n\t<!-- keep me -->\n</a>", "<a><!-- keep me --></a>"},
        {"<r><p>one <b>two</b> three</p></r>", "<r>\n\t<p>\n\t\tone <b>two</b> three\n\t</p>\n</r>",
         "<r><p>one <b>two</b> three</p></r>"},
        {"<a>x<!--c--></a>", "<a>\n\tx<!--c-->\n</a>", "<a>x<!--c--></a>"},
        {"<a> <b> x </b> y </a>", "<a>\n\t<b> x </b> y\n</a>", "<a><b> x </b> y </a>"},
        {"<a v=\"1\t2\n3\r4\"/>", "<a v=\"1&#9;2&#10;3&#13;4\" />", "<a v=\"1&#9;2&#10;3&#13;4\" />"},
    };
    for (const auto& c : cases) {
        CIXML doc(c.xml);
        // Text beside child elements keeps its element's content on one line, because a line break
        // put between the pieces would become part of the text. In "<a> <b> x </b> y </a>" the
        // first blank makes no node, and the indented form drops the last blank while the compact
        // form keeps it. Tabs and line ends in attribute values are written as references, since a
        // conforming reader turns raw ones into blanks.
        EXPECT_EQ(utf8(doc.save("\t")), c.indented) << c.xml;
        EXPECT_EQ(utf8(doc.save("")), c.compact) << c.xml;
    }
}

// A conforming reader sees the same text in the same order and the same attribute values.
TEST(XmlWriter, PythonEtreeReadsTheSavedTextInOrder) {
    CIXML doc;
    CIXMLNode* p = new CIXMLNode("p", &doc);
    p->addAttribute("v", "tab\tlf\ncr\rend");
    p->addAttribute("pad", "  both ends ");
    p->addContent("one ");
    (new CIXMLNode("b", p))->setContent("two");
    p->addContent(" three ");
    // The comment separates two text nodes; a reader that ignores comments must still see " three
    // " and "four" follow each other.
    CIXMLNode* note = new CIXMLNode("comment", p);
    note->setType(core::COMMENT);
    note->setContent("note");
    p->addContent("four");
    // The compact form is needed because Python would count indentation as part of the text.
    const std::string saved = utf8(doc.save(""));
    const char* script = R"PY(
import sys, xml.etree.ElementTree as ET
r = ET.fromstring(sys.stdin.buffer.read())
sys.stdout.buffer.write(repr((r.attrib['v'], r.attrib['pad'], ''.join(r.itertext()))).encode('utf-8'))
)PY";
    testsupport::RunResult r = testsupport::run({testsupport::kPython, "-c", script}, saved);
    ASSERT_EQ(r.exitCode, 0) << r.err << saved;
    // The script prints with repr(), so a tab arrives as a backslash and a t, hence the doubled
    // backslashes. itertext() joins "one ", "two", " three " and "four".
    EXPECT_EQ(r.out, "('tab\\tlf\\ncr\\rend', '  both ends ', 'one two three four')") << saved;
    std::string message;
    EXPECT_TRUE(xmllintAccepts(saved, &message)) << saved << "\n" << message;
}

// A string literal with its NUL characters.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
    // N counts the terminating NUL, which is dropped. The explicit length keeps the NULs inside;
    // building the string from a plain pointer would stop at the first one.
    return std::string(literal, N - 1);
}

// Odd input, much of it found by fuzzing: whatever a load gives, its saved text reads
// back into a tree that saves as the same text.
TEST(XmlWriter, SavedTextIsStableForOddInput) {
    const std::string cases[] = {
        "<a>t</a>trailing text",                   // text after the last tag reads as a tag
        "x<a/>y",
        "<x><></xmlRoot><>",                        // nameless elements
        std::string("< \x01/=\nl vers"),            // an attribute name that starts with '/'
        "<b>y@>",                                  // a name holding '>'
        "<b>\"y z",                                // a name with an open quote
        "</x><?xml a=\"1\"?><r/>",                  // "?xml" that is not the first block
        bytes("<a v=\"a\0b\" w=\"\x01\"/>"),
        "<![CDATA[only a section]]>",
        "<a>x<![CDATA[y]]><b/>z</a>",
        "<a>one\r\ntwo<b/>\r</a>",
    };
    for (const std::string& xml : cases) {
        SCOPED_TRACE(escaped(xml));
        CIXML doc(text(xml));
        for (const char* step : {"\t", ""}) {
            const String saved = doc.save(step);
            // The saved text is compared with its own second save, not with the input, as odd
            // input may be changed by the first one.
            EXPECT_EQ(utf8(CIXML(saved).save(step)), utf8(saved));
        }
    }
    CIXML named("<b>y@>");
    // The text after "<b>" is read as an element whose name contains '>'. Written raw, that
    // character would end the tag early, so an underscore takes its place.
    EXPECT_EQ(utf8(named.save("")), "<b><y@_ /></b>");
    CIXML nul(text(bytes("<a v=\"a\0b\"/>")));
    // XML cannot hold a NUL, so U+FFFD, three bytes in UTF-8, stands for it. The literal is split
    // before the b because a hex escape takes in every hex digit that follows it.
    EXPECT_EQ(utf8(nul.save("")), "<a v=\"a\xEF\xBF\xBD" "b\" />");
}
