// bench-libs: tinyxml2 pugixml
// Parsing speed of CIXML against tinyxml2 and pugixml on a 1 MB document, a skin-sized
// one and a Japanese (non-Latin-1) one: parse and destroy, and parse, visit (every element
// name, attribute name and value and text) and destroy. "Text" variants start from the
// UTF-8 bytes (decoding included), "String" variants from an already decoded String.
// The allocator settings are pinned (benchMalloc.h).
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <tinyxml2.h>

#include <cstring>
#include <string>
#include <vector>

#include "benchMalloc.h"
#include "ciXML.h"

namespace {

// Builds six windows, each with eight buttons, eight labels, a comment and a panel holding an
// image: 6 * 19 + 1 = 115 elements with the root. The content is fixed, so runs stay comparable.
std::string skinDocument() {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin name=\"default\">\n";
    for (int w = 0; w < 6; ++w) {
        s += "  <window name=\"window" + std::to_string(w) + "\" x=\"10\" y=\"20\" width=\"640\" height=\"480\">\n";
        for (int i = 0; i < 8; ++i) {
            s += "    <button name=\"b" + std::to_string(i) + "\" caption=\"LOCALE:Button" + std::to_string(i) +
                 "\" color=\"0xFF8800\" onClick=\"click\"/>\n";
            // The &amp; makes a parser resolve an entity inside text instead of only copying it; a
            // visited label reads "Text & more 3", for example.
            s += "    <label name=\"l" + std::to_string(i) + "\" font=\"Arial\" size=\"12\">Text &amp; more " +
                 std::to_string(i) + "</label>\n";
        }
        s += "    <!-- panel -->\n    <panel layout=\"vertical\"><image file=\"./img.png\"/></panel>\n  </window>\n";
    }
    s += "</skin>\n";
    return s;
}

std::string largeDocument() {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<list>\n";
    // The size is tested before an entry is added, so the result passes 1048576 bytes by less than
    // one entry plus the closing tag.
    for (int i = 0; s.size() < (1u << 20); ++i) {
        // The multiplication spreads the scores so that neighbouring entries differ: i = 300 gives
        // 11100 % 10000 = 1100.
        s += "  <entry name=\"Player " + std::to_string(i) + "\" score=\"" + std::to_string(i * 37 % 10000) +
             "\" difficulty=\"2\" time=\"1700000000\">\n";
        s += "    <note>Well played &lt;" + std::to_string(i) + "&gt; in level " + std::to_string(i % 40) + "</note>\n";
        s += "    <device model=\"x86_64\" system=\"Linux\"/>\n  </entry>\n";
    }
    s += "</list>\n";
    return s;
}

// A localisation-like file in Japanese, about 256 KB.
std::string japaneseDocument() {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<localization>\n";
    // The limit of 262144 counts UTF-8 bytes, not characters; each Japanese character here takes
    // three of them.
    for (int i = 0; s.size() < (1u << 18); ++i)
        s += "  <text key=\"Menu" + std::to_string(i) + "\" lang=\"ja\">\xE3\x83\xA1\xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC " +
             std::to_string(i) + " \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88</text>\n";
    s += "</localization>\n";
    return s;
}

// The first call builds all three documents, whichever is asked for. The benchmarks call this
// before their timed loop, so that cost is not measured. The returned reference stays valid
// because the strings are static.
const std::string& doc(int which) {
    static const std::string large = largeDocument();
    static const std::string skin = skinDocument();
    static const std::string japanese = japaneseDocument();
    // 2 picks the Japanese text, 0 the large one, and any other value the skin.
    return which == 2 ? japanese : which ? skin : large;
}

// What a visit reads: characters of every name, value and text, and the first of each.
struct Visit {
    // Counts getLength() units for a String but bytes for a char pointer, so the totals of
    // different parsers need not agree on non-ASCII text.
    size_t characters = 0;
    // Reading a character forces the content itself to be touched, not just its length. The sum is
    // unsigned, so wrapping round is harmless.
    unsigned long mix = 0;
    void see(const core::String& s) {
        characters += (size_t)s.getLength();
        mix += s.charAt(0).value;
    }
    void see(const char* s) {
        // A null pointer counts as nothing; an empty string adds zero to both sums through its
        // terminator.
        if (!s) return;
        characters += std::strlen(s);
        mix += (unsigned char)s[0];
    }
};

// Walks depth first with its own stack instead of recursion. Unlike the two overloads below, it
// also visits the node passed in, not just what lies beneath it.
void visitTree(const core::CIXMLNode* root, Visit& v) {
    std::vector<const core::CIXMLNode*> stack(1, root);
    while (!stack.empty()) {
        const core::CIXMLNode* n = stack.back();
        stack.pop_back();
        // Text nodes have content to read but no name or attributes worth visiting, so they end
        // here.
        if (n->getType() == core::TEXT) {
            v.see(n->getContent());
            continue;
        }
        v.see(n->getNameRef());
        for (int i = 0; i < n->getAttributeCount(); ++i) {
            const core::CIXMLAttribute* a = n->getAttribute(i);
            v.see(a->getNameRef());
            v.see(*a->getValue());
        }
        // Children are pushed last to first so that the first is popped next: for children A and
        // B, the whole of A's subtree is visited before B, which is document order.
        for (int i = n->getChildCount(); i-- > 0;) stack.push_back(n->getChild(i));
    }
}

// Recurses once per nesting level, which stays shallow in these documents. Nodes that are neither
// element nor text, such as the declaration and comments, are passed over.
void visitTree(const tinyxml2::XMLNode* root, Visit& v) {
    for (const tinyxml2::XMLNode* n = root->FirstChild(); n; n = n->NextSibling()) {
        if (const tinyxml2::XMLElement* e = n->ToElement()) {
            v.see(e->Name());
            for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
                v.see(a->Name());
                v.see(a->Value());
            }
            visitTree(n, v);
        } else if (n->ToText()) {
            v.see(n->Value());
        }
    }
}

// Handles are cheap values that test false when null, which ends both loops. pugixml's default
// parse options already drop comments and the declaration.
void visitTree(const pugi::xml_node& root, Visit& v) {
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) {
            v.see(n.name());
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                v.see(a.name());
                v.see(a.value());
            }
            visitTree(n, v);
        } else if (n.type() == pugi::node_pcdata) {
            v.see(n.value());
        }
    }
}

void CIXMLVisit(benchmark::State& state) {
    const std::string& text = doc((int)state.range(0));
    // Decoded once outside the loop, so the timing covers parsing, visiting and destruction but
    // not the UTF-8 decoding.
    const core::String decoded(text.data(), (int)text.size());
    for (auto _ : state) {
        core::CIXML xml(decoded);
        Visit v;
        visitTree(&xml, v);
        // Making the result observable keeps the compiler from dropping the visit as dead code.
        benchmark::DoNotOptimize(v);
    }
    // The rate is based on the UTF-8 size even though a String is parsed, so all benchmarks report
    // against the same number of bytes.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void TinyXML2Visit(benchmark::State& state) {
    const std::string& text = doc((int)state.range(0));
    for (auto _ : state) {
        // Declared inside the loop so that each pass starts from an empty document and its
        // destruction is timed too.
        tinyxml2::XMLDocument xml;
        xml.Parse(text.data(), text.size());
        Visit v;
        visitTree(&xml, v);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void PugixmlVisit(benchmark::State& state) {
    const std::string& text = doc((int)state.range(0));
    for (auto _ : state) {
        pugi::xml_document xml;
        // load_buffer works on a private copy, so the shared text survives unchanged for the next
        // iteration.
        xml.load_buffer(text.data(), text.size());
        Visit v;
        visitTree(xml, v);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void CIXMLText(benchmark::State& state) {
    const std::string& text = doc((int)state.range(0));
    for (auto _ : state) {
        // The String is built inside the loop on purpose: this is the variant that includes
        // decoding.
        core::CIXML xml(core::String(text.data(), (int)text.size()));
        benchmark::DoNotOptimize(xml.getRootNode());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void CIXMLString(benchmark::State& state) {
    const std::string& text = doc((int)state.range(0));
    // Same work as CIXMLText minus the decoding, so the difference between the two shows what
    // decoding costs.
    const core::String decoded(text.data(), (int)text.size());
    for (auto _ : state) {
        core::CIXML xml(decoded);
        benchmark::DoNotOptimize(xml.getRootNode());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void TinyXML2(benchmark::State& state) {
    const std::string& text = doc((int)state.range(0));
    for (auto _ : state) {
        tinyxml2::XMLDocument xml;
        xml.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(xml.RootElement());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void Pugixml(benchmark::State& state) {
    const std::string& text = doc((int)state.range(0));
    for (auto _ : state) {
        pugi::xml_document xml;
        xml.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(xml.first_child());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

}  // namespace

// Argument 0: the 1 MB document; 1: the skin-sized one; 2: the Japanese one.
BENCHMARK(CIXMLText)->Arg(0)->Arg(1)->Arg(2);
// Each Arg registers a separate run, and its value reaches doc() through state.range(0).
BENCHMARK(CIXMLString)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(TinyXML2)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(Pugixml)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(CIXMLVisit)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(TinyXML2Visit)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(PugixmlVisit)->Arg(0)->Arg(1)->Arg(2);
