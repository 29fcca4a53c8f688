// File streams: binary and text reads, counts, short and closed streams, lines, seeking.
//
// ciStream.h comes first: it declares a stream pointer and must not pull in <fstream>.
#include "ciStream.h"
#if defined(__GLIBCXX__) && defined(_GLIBCXX_FSTREAM)
#error "ciStream.h includes <fstream>, which its declarations do not need"
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "testSupport.h"
#include "engineText.h"

using core::CIFileStream;
using core::CIStream;
using core::String;
using namespace testsupport;

namespace {

String path(const TempDir& dir, const char* name) { return text(dir.file(name)); }

}  // namespace

TEST(FileStream, BinaryValuesInMachineOrder) {
    TempDir dir;
    std::string bytes;
    // Appends the raw bytes of a value, so the file holds the values back to back without the
    // padding a struct would have.
    auto put = [&bytes](const void* p, size_t n) { bytes.append((const char*)p, n); };
    const char c = 'x';
    const int16_t s = -2;
    const int32_t i = 0x12345678;
    const int32_t l = -7;  // a long is stored in four bytes
    const float f = 1.25f;
    const double d = -3.5;
    put(&c, 1), put(&s, 2), put(&i, 4), put(&l, 4), put(&f, 4), put(&d, 8);
    ASSERT_TRUE(writeFile(dir.file("v.bin"), bytes));

    CIFileStream in(path(dir, "v.bin"));
    ASSERT_TRUE(in.isOpen());
    EXPECT_TRUE(in.isBinary());
    char rc = 0;
    // Reading the signed -2 into an unsigned short keeps its bits, which gives 0xFFFE.
    unsigned short rs = 0;
    int ri = 0;
    // Where long has eight bytes, the four stored ones must be widened with their sign; otherwise
    // -7 would come back as 4294967289.
    long rl = 0;
    float rf = 0;
    double rd = 0;
    in >> rc >> rs >> ri >> rl >> rf >> rd;
    EXPECT_EQ(rc, 'x');
    EXPECT_EQ(rs, 0xFFFE);
    EXPECT_EQ(ri, 0x12345678);
    EXPECT_EQ(rl, -7L);
    EXPECT_EQ(rf, 1.25f);
    EXPECT_EQ(rd, -3.5);
    // 1 + 2 + 4 + 4 + 4 + 8 = 23 bytes. Reading exactly up to the end does not set eof; the next
    // read, which finds nothing, does.
    EXPECT_EQ(in.getPosition(), bytes.size());
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(in.readChar(), 0);
    EXPECT_TRUE(in.eof());
    // Binary mode has no words.
    EXPECT_FALSE(in.readString().compare(""));
}

TEST(FileStream, ReadAndWriteReturnTheRealCount) {
    TempDir dir;
    {
        CIFileStream out(path(dir, "c.bin"), CIFileStream::WRITE);
        ASSERT_TRUE(out.isOpen());
        EXPECT_EQ(out.write("0123456789", 10), 10u);
        EXPECT_EQ(out.read(nullptr, 0), 0u);
        char b[4];
        EXPECT_EQ(out.read(b, 4), 0u);  // not open for reading
    }
    // Read after the scope has closed the stream, so buffered bytes have reached the file.
    EXPECT_EQ(readFile(dir.file("c.bin")), "0123456789");

    CIFileStream in(path(dir, "c.bin"));
    char buffer[64];
    // The filler keeps leftover memory from passing for digits that were read.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(in.read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Asks for 64 bytes with 6 left: the result is the number delivered, and the short read sets
    // eof.
    EXPECT_EQ(in.read(buffer, sizeof(buffer)), 6u);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(in.write("x", 1), 0u);  // not open for writing
}

TEST(FileStream, ShortAndClosedStreamsGiveZero) {
    TempDir dir;
    // The bytes are not zero, so an int put together from a partial read would show up as a value
    // other than 0.
    ASSERT_TRUE(writeFile(dir.file("short.bin"), std::string("\x7f\x7f\x7f", 3)));
    CIFileStream in(path(dir, "short.bin"));
    EXPECT_EQ(in.readInt(), 0);       // three bytes are not an int
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(in.readDouble(), 0.0);

    // The directory is a case of its own, because on Linux the system lets a directory be opened
    // for reading, yet the stream must report that it is not open.
    for (CIFileStream* s : {new CIFileStream(path(dir, "missing.bin")),
                            new CIFileStream(path(dir, "missing.txt"), CIFileStream::READ,
                                             CIFileStream::ASCII),
                            new CIFileStream(String(dir.path().c_str()))}) {  // a directory
        SCOPED_TRACE(s->isAscii() ? "text" : "binary");
        EXPECT_FALSE(s->isOpen());
        EXPECT_EQ(s->readChar(), 0);
        EXPECT_EQ(s->readShort(), 0);
        EXPECT_EQ(s->readInt(), 0);
        EXPECT_EQ(s->readLong(), 0);
        EXPECT_EQ(s->readFloat(), 0.0f);
        EXPECT_EQ(s->readDouble(), 0.0);
        char b[8];
        EXPECT_EQ(s->read(b, sizeof(b)), 0u);
        EXPECT_EQ(s->write(b, sizeof(b)), 0u);
        EXPECT_EQ(s->readLine(16).getLength(), 0);
        EXPECT_EQ(s->getSize(), 0u);
        EXPECT_EQ(s->getPosition(), 0u);
        EXPECT_TRUE(s->eof());  // so read loops end
        // These calls have no result to check; they just have to be harmless on a stream that
        // never opened.
        s->seek(4, CIStream::START);
        s->clear();
        s->close();
        // The loop owns the streams, which were created with new in its list.
        delete s;
    }
}

TEST(FileStream, TextModeExtractsWords) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("t.txt"), "  42 7\n-1.5 Grüße welt\nx"));
    CIFileStream in(path(dir, "t.txt"), CIFileStream::READ, CIFileStream::ASCII);
    ASSERT_TRUE(in.isAscii());
    // Numbers skip the white space before them, line breaks included, so 7 and -1.5 are read
    // across the end of the line.
    EXPECT_EQ(in.readInt(), 42);
    EXPECT_EQ(in.readInt(), 7);
    EXPECT_EQ(in.readFloat(), -1.5f);
    String word;
    in >> word;
    EXPECT_EQ(utf8(word), "Grüße");
    EXPECT_EQ(utf8(in.readString()), "welt");
    EXPECT_EQ(in.readInt(), 0);  // "x" is no number
}

TEST(FileStream, ReadLine) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("l.txt"), "abc\nfür\n\nabcdefgh\nxyz\nlast"));
    CIFileStream in(path(dir, "l.txt"), CIFileStream::READ, CIFileStream::ASCII);
    EXPECT_EQ(in.readLine(0).getLength(), 0);  // reads nothing
    EXPECT_EQ(in.getPosition(), 0u);
    EXPECT_EQ(utf8(in.readLine(100)), "abc");
    EXPECT_EQ(utf8(in.readLine(100)), "für");
    // An empty line gives the same result as the end of the file, so a reading loop has to ask
    // eof.
    EXPECT_EQ(utf8(in.readLine(100)), "");
    // A line longer than the buffer comes in pieces; one that just fits comes whole.
    EXPECT_EQ(utf8(in.readLine(4)), "abc");
    // The size includes room for a terminator, so 4 yields at most three characters: "abcdefgh"
    // comes as "abc", "def", "gh".
    EXPECT_EQ(utf8(in.readLine(4)), "def");
    EXPECT_EQ(utf8(in.readLine(4)), "gh");
    // The line break behind a line that just fits is consumed with it. Otherwise an empty piece
    // would come before "las".
    EXPECT_EQ(utf8(in.readLine(4)), "xyz");
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(utf8(in.readLine(4)), "las");
    // The last line has no line break, so the read runs into the end of the file and sets eof
    // although it returns text.
    EXPECT_EQ(utf8(in.readLine(4)), "t");
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(in.readLine(100).getLength(), 0);

    // The size bounds the line; it is no buffer to be filled up front.
    CIFileStream again(path(dir, "l.txt"), CIFileStream::READ, CIFileStream::ASCII);
    EXPECT_EQ(utf8(again.readLine(0xFFFFFFFFu)), "abc");
    EXPECT_EQ(utf8(again.readLine(0xFFFFFFFFu)), "für");
}

TEST(FileStream, SeekPositionAndSize) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("s.bin"), "0123456789"));
    CIFileStream in(path(dir, "s.bin"));
    in.seek(3, CIStream::START);
    EXPECT_EQ(in.getSize(), 10u);
    EXPECT_EQ(in.getPosition(), 3u);  // getSize moves nothing
    EXPECT_EQ(in.readChar(), '3');
    // Reading '3' left the position at 4, so two further is 6.
    in.seek(2, CIStream::CURRENT);
    EXPECT_EQ(in.readChar(), '6');
    // The offset is unsigned but has to act as signed: the position is 7 after '6', and -2 leads
    // to 5. From the end, -1 leads to the last byte, at 9.
    in.seek((unsigned int)-2, CIStream::CURRENT);
    EXPECT_EQ(in.readChar(), '5');
    in.seek((unsigned int)-1, CIStream::END);
    EXPECT_EQ(in.readChar(), '9');
    EXPECT_EQ(in.readInt(), 0);
    EXPECT_TRUE(in.eof());
    // A failed read does not spoil the size; clear makes the stream usable again.
    EXPECT_EQ(in.getSize(), 10u);
    in.clear();
    EXPECT_FALSE(in.eof());
    in.seek(0, CIStream::START);
    EXPECT_EQ(in.readChar(), '0');

    {
        CIFileStream out(path(dir, "w.txt"), CIFileStream::WRITE);
        // The texts are written without a separator or terminator, hence 5 + 1 = 6 bytes.
        out << String("hello") << String("!");
        EXPECT_EQ(out.getPosition(), 6u);
        // Going back overwrites in place: one byte is replaced, the size stays 6 and the position
        // becomes 1.
        out.seek(0, CIStream::START);
        out.write("J", 1);
        EXPECT_EQ(out.getSize(), 6u);
        EXPECT_EQ(out.getPosition(), 1u);
        // Needed because the file is read while the stream is still open and may hold bytes in its
        // buffer.
        out.flush();
        EXPECT_EQ(readFile(dir.file("w.txt")), "Jello!");
    }
    // Writing truncates what was there.
    { CIFileStream out(path(dir, "w.txt"), CIFileStream::WRITE); }
    EXPECT_EQ(readFile(dir.file("w.txt")), "");
}

TEST(FileStream, TextFileRoundTripsAsUtf8) {
    TempDir dir;
    // Mixes characters of one to four bytes in UTF-8; the emoji also needs a surrogate pair in
    // UTF-16.
    const char* text = "Grüße, 日本語 😀\nzweite Zeile";
    ASSERT_TRUE(String(text).saveToFile(path(dir, "u.txt")));
    // The bytes must match exactly, so no byte order mark is added and the line break is kept as
    // it is.
    EXPECT_EQ(readFile(dir.file("u.txt")), text);
    EXPECT_TRUE(String::loadFromFile(path(dir, "u.txt")).compare(text));
}
