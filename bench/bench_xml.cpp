// bench-libs: tinyxml2 pugixml
// Parsing speed of CIXML against tinyxml2 and pugixml on a 1 MB document and a
// skin-sized one. "Text" variants start from the UTF-8 bytes (decoding included),
// "String" variants from an already decoded String.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <tinyxml2.h>

#include <string>

#include "ciXML.h"

namespace {

std::string skinDocument() {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin name=\"default\">\n";
    for (int w = 0; w < 6; ++w) {
        s += "  <window name=\"window" + std::to_string(w) + "\" x=\"10\" y=\"20\" width=\"640\" height=\"480\">\n";
        for (int i = 0; i < 8; ++i) {
            s += "    <button name=\"b" + std::to_string(i) + "\" caption=\"LOCALE:Button" + std::to_string(i) +
                 "\" color=\"0xFF8800\" onClick=\"click\"/>\n";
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
    for (int i = 0; s.size() < (1u << 20); ++i) {
        s += "  <entry name=\"Player " + std::to_string(i) + "\" score=\"" + std::to_string(i * 37 % 10000) +
             "\" difficulty=\"2\" time=\"1700000000\">\n";
        s += "    <note>Well played &lt;" + std::to_string(i) + "&gt; in level " + std::to_string(i % 40) + "</note>\n";
        s += "    <device model=\"x86_64\" system=\"Linux\"/>\n  </entry>\n";
    }
    s += "</list>\n";
    return s;
}

const std::string& doc(int which) {
    static const std::string large = largeDocument();
    static const std::string skin = skinDocument();
    return which ? skin : large;
}

void CIXMLText(benchmark::State& state) {
    const std::string& text = doc((int)state.range(0));
    for (auto _ : state) {
        core::CIXML xml(core::String(text.data(), (int)text.size()));
        benchmark::DoNotOptimize(xml.getRootNode());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void CIXMLString(benchmark::State& state) {
    const std::string& text = doc((int)state.range(0));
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

// Argument 0: the 1 MB document; 1: the skin-sized one.
BENCHMARK(CIXMLText)->Arg(0)->Arg(1);
BENCHMARK(CIXMLString)->Arg(0)->Arg(1);
BENCHMARK(TinyXML2)->Arg(0)->Arg(1);
BENCHMARK(Pugixml)->Arg(0)->Arg(1);
