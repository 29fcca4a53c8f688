// The image-format registry: start-up registration, lookup by extension, dispatch rules.
#include <gtest/gtest.h>

#include "bioPNG.h"
#include "ciBitmap.h"
#include "ciBitmapIO.h"
#include "testSupport.h"

#include <string>
#include <vector>

using namespace core;

namespace {

// A format the test registers itself; records what the registry hands it.
class RecordingIO : public CIBitmapIO {
public:
    RecordingIO(bool readable, bool writable, bool result) : readable(readable), writable(writable), result(result) {}
    bool canWrite() override { return writable; }
    bool canRead() override { return readable; }
    bool write(CIBitmap*, String path) override {
        writes.push_back(path.asChar());
        return result;
    }
    bool read(CIBitmap*, String path) override {
        reads.push_back(path.asChar());
        return result;
    }
    bool readable, writable, result;
    std::vector<std::string> reads, writes;
};

// Registered once for the whole test program; the registry never forgets entries.
RecordingIO* failingReader() {
    static RecordingIO* io = [] {
        RecordingIO* p = new RecordingIO(true, true, false);
        CIBitmapIO::registerIO(" qqa , qqb ", p);
        return p;
    }();
    return io;
}
RecordingIO* writeOnly() {
    static RecordingIO* io = [] {
        RecordingIO* p = new RecordingIO(false, true, true);
        CIBitmapIO::registerIO("qqc", p);
        return p;
    }();
    return io;
}
RecordingIO* laterReader() {
    static RecordingIO* io = [] {
        RecordingIO* p = new RecordingIO(true, false, true);
        CIBitmapIO::registerIO("qqc,qqa,QQD", p);
        return p;
    }();
    return io;
}

int entriesFor(const char* ext) {
    int n = 0;
    for (const CIBitmapIO::IOClass& e : *CIBitmapIO::ioClasses)
        if (e.extension.compare(ext)) ++n;
    return n;
}

}  // namespace

TEST(ImageFormatRegistry, PngRegistersOnceBeforeMain) {
    ASSERT_NE(CIBitmapIO::ioClasses, nullptr);
    EXPECT_EQ(entriesFor("png"), 1);
    // A later registrar construction registers nothing more.
    testsupport::Captured again = testsupport::captureOutput([] { CIPngIODefault registrar; });
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(entriesFor("png"), 1);
    // The start-up log of a fresh run of this program shows the line exactly once.
    testsupport::RunResult r = testsupport::run({"/proc/self/exe", "--gtest_filter=-*"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string line = "[CORE] Registering image format: png\n";
    const size_t first = r.out.find(line);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(line, first + 1), std::string::npos);
    // The formats before it register first, in their order, each once.
    const std::string before = "[CORE] Registering image format: bmp\n[CORE] Registering image format: dpx\n"
                               "[CORE] Registering image format: cin\n[CORE] Registering image format: tga\n";
    EXPECT_EQ(r.out.substr(0, first), before);
}

TEST(ImageFormatRegistry, ExtensionListsAreSplitAndTrimmed) {
    RecordingIO* io = failingReader();
    testsupport::Captured out = testsupport::captureOutput([] { CIBitmapIO::registerIO("qqx", nullptr); });
    EXPECT_EQ(out.out, "[CORE] Registering image format: qqx\n");
    int shared = 0;
    for (const CIBitmapIO::IOClass& e : *CIBitmapIO::ioClasses)
        if (e.io == io) {
            ++shared;
            EXPECT_TRUE(e.extension.compare("qqa") || e.extension.compare("qqb")) << e.extension.asChar();
        }
    EXPECT_EQ(shared, 2);
}

TEST(ImageFormatRegistry, DispatchByLowerCasedExtension) {
    RecordingIO* failing = failingReader();
    RecordingIO* write = writeOnly();
    RecordingIO* later = laterReader();
    CIBitmap b;
    b.addChannel(new CIBitmapChannel3ub());
    b.setSize(1, 1);

    // The file's extension is lower-cased; the first entry that can read decides.
    failing->reads.clear();
    later->reads.clear();
    EXPECT_FALSE(CIBitmapIO::loadFromFile(&b, "/tmp/dir.v2/picture.QQA"));
    ASSERT_EQ(failing->reads.size(), 1u);
    EXPECT_EQ(failing->reads[0], "/tmp/dir.v2/picture.QQA");
    EXPECT_TRUE(later->reads.empty());  // a failed read is not retried elsewhere

    // An entry whose plug-in cannot read is passed over.
    EXPECT_TRUE(CIBitmapIO::loadFromFile(&b, "x.qqc"));
    EXPECT_EQ(later->reads.size(), 1u);
    EXPECT_TRUE(write->reads.empty());
    // ... and for saving the same with writing.
    EXPECT_TRUE(CIBitmapIO::saveToFile(&b, "x.qqc"));
    EXPECT_EQ(write->writes.size(), 1u);
    // A bitmap without a main channel never reaches a writer.
    CIBitmap empty;
    EXPECT_FALSE(CIBitmapIO::saveToFile(&empty, "x.qqc"));
    EXPECT_FALSE(CIBitmapIO::saveToFile(nullptr, "x.qqc"));
    EXPECT_EQ(write->writes.size(), 1u);

    // An extension registered in capitals never matches; a null plug-in entry is skipped.
    EXPECT_FALSE(CIBitmapIO::loadFromFile(&b, "x.QQD"));
    EXPECT_FALSE(CIBitmapIO::loadFromFile(&b, "x.qqx"));
    // Without a '.', the whole path is the extension.
    EXPECT_FALSE(CIBitmapIO::loadFromFile(&b, "qqa-without-dot"));
    EXPECT_EQ(failing->reads.size(), 1u);
    EXPECT_FALSE(CIBitmapIO::loadFromFile(nullptr, "x.qqa"));
    EXPECT_EQ(failing->reads.size(), 1u);
}

TEST(ImageFormatRegistry, PngCannotWriteAndEmptyRegistryDeclines) {
    testsupport::TempDir dir;
    CIBitmap b;
    b.addChannel(new CIBitmapChannel4ub());
    b.setSize(2, 2);
    const std::string path = dir.file("out.png");
    EXPECT_FALSE(CIBitmapIO::saveToFile(&b, path.c_str()));
    EXPECT_FALSE(testsupport::fileExists(path));

    CIArray<CIBitmapIO::IOClass>* saved = CIBitmapIO::ioClasses;
    CIBitmapIO::ioClasses = nullptr;
    const bool loaded = CIBitmapIO::loadFromFile(&b, "x.png");
    const bool written = CIBitmapIO::saveToFile(&b, "x.png");
    CIBitmapIO::ioClasses = saved;
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(written);
}
