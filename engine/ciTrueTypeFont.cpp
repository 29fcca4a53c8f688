/*
 * Loads a TrueType 1.0 font from bytes and turns character codes into outlines, in font units or
 * scaled to a size. Loading checks the table directory, then runs one reader per table in a fixed
 * order, since later readers rely on counts and formats that earlier ones stored in the object. A
 * lookup goes from code to glyph index through the cmap mapping, then through the loca offsets to
 * bytes in the kept glyf copy, which are decoded recursively for composites. A structural error
 * while loading clears the whole font, while a damaged glyph gives an empty outline that still has
 * its advance.
 */
#include "ciTrueTypeFont.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ciFreetype.h"
#include "ciLog.h"
#include "ciStream.h"

namespace core {

namespace {

// Fonts larger than this are refused whole (the biggest CJK faces are a few tens of MiB).
const unsigned int MAX_FILE_SIZE = 256u * 1024u * 1024u;

// Converts font units to the requested size, where size is the height of one em. The cast
// truncates toward zero: 800 units at size 16 with 1000 units per em is 12.8 and gives 12, and
// -200 gives -3. A font that isn't loaded has a zeroed header, so the zero test prevents a
// division by zero.
int scaled(int value, float size, uint16_t unitsPerEm) {
    if (unitsPerEm == 0) return 0;
    return (int)((float)value * size / (float)unitsPerEm);
}

// Tags are four raw bytes with no terminator, hence memcmp and not strcmp.
bool tagIs(const CITrueTypeFont::TableRecord& r, const char* tag) { return std::memcmp(r.tag, tag, 4) == 0; }

// UTF-16 big-endian bytes to text; an odd last byte is dropped.
String fromUTF16BE(const unsigned char* bytes, size_t length) {
    // Clearing the low bit of length gives an even buffer size, so the loop fills every byte of
    // it. The bytes 00 41 are stored as 41 00.
    std::vector<char> le(length & ~(size_t)1);
    for (size_t i = 0; i + 1 < length; i += 2) {
        le[i] = (char)bytes[i + 1];
        le[i + 1] = (char)bytes[i];
    }
    // data() of an empty vector may be null, so the empty string is built separately.
    if (le.empty()) return String("");
    return String(le.data(), (int)le.size(), String::UTF16LE);
}

// Takes each byte's value as the character code, with no code page applied. The bytes are
// unsigned, so values above 127 don't turn negative.
String fromSingleBytes(const unsigned char* bytes, size_t length) {
    String s("");
    for (size_t i = 0; i < length; ++i) s.append(String::Char((unsigned int)bytes[i]));
    return s;
}

}  // namespace

// ---------------------------------------------------------------- TableStream

uint8_t CITrueTypeFont::TableStream::u8() {
    // A read past the end sets failed and moves pos to the end, so later reads fail as well and
    // yield 0. Callers can therefore read a run of fields and check ok() once afterwards.
    if (!has(1)) { failed = true; pos = size; return 0; }
    return data[pos++];
}

// Font data is big-endian, so the bytes 12 34 give 0x1234 whatever the host's byte order.
uint16_t CITrueTypeFont::TableStream::u16() {
    if (!has(2)) { failed = true; pos = size; return 0; }
    const uint16_t v = (uint16_t)((data[pos] << 8) | data[pos + 1]);
    pos += 2;
    return v;
}

uint32_t CITrueTypeFont::TableStream::u32() {
    if (!has(4)) { failed = true; pos = size; return 0; }
    // Each byte is widened to uint32_t before the shift. As a promoted int, a first byte of 0x80
    // or more would be shifted into the sign bit.
    const uint32_t v = ((uint32_t)data[pos] << 24) | ((uint32_t)data[pos + 1] << 16) |
                       ((uint32_t)data[pos + 2] << 8) | (uint32_t)data[pos + 3];
    pos += 4;
    return v;
}

// ---------------------------------------------------------------- format 4

bool CITrueTypeFont::FORMAT4Mapping::readFromStream(TableStream& in) {
    // The stream must stand just after the format field, which readCmap has already consumed. With
    // that field the header is 14 bytes, and length counts from the start of the subtable.
    const uint16_t length = in.u16();
    in.u16();  // language
    const uint16_t segCountX2 = in.u16();
    in.u16();  // searchRange
    in.u16();  // entrySelector
    in.u16();  // rangeShift
    // The field holds twice the segment count, so an odd value can't be valid. Zero segments would
    // leave nothing to search.
    if (!in.ok() || segCountX2 == 0 || (segCountX2 & 1)) return false;
    segCount = segCountX2 / 2;
    // The subtable must hold its own header and the four segment arrays with the pad.
    const size_t fixed = 16 + 8 * (size_t)segCount;
    if (length < fixed || (size_t)length - 14 > in.remaining()) return false;
    // Whatever follows the four arrays and the pad word is the glyph array. With 2 segments and
    // length 40, fixed is 32, glyphCount is 4 and total is 13 words, which are the 26 bytes left
    // after the header.
    glyphCount = (int)((length - fixed) / 2);
    const int total = 4 * segCount + 1 + glyphCount;
    words.clear();
    words.reserve((size_t)total);
    // All arrays go into one list in file order: end codes, pad, start codes, deltas, range
    // offsets, glyph array. getGlyphIndex computes its positions from this layout, and its range
    // offsets need the last two to stay adjacent.
    for (int i = 0; i < total; ++i) words.append(in.u16());
    return in.ok();
}

// Finds the first segment whose end code is not below the character, relying on segments being
// sorted by end code. Codes above 0xFFFF pass every segment and end as MISSING.
unsigned int CITrueTypeFont::FORMAT4Mapping::getGlyphIndex(CIUnicodeChar code) const {
    const unsigned long c = code.value;
    for (int i = 0; i < segCount; ++i) {
        const uint16_t endCode = words[(size_t)i];
        if (endCode < c) continue;
        const uint16_t startCode = words[(size_t)(segCount + 1 + i)];
        // The code falls in the gap before this segment, and later segments lie higher still.
        if (startCode > c) return MISSING;
        const uint16_t idDelta = words[(size_t)(2 * segCount + 1 + i)];
        const size_t rangeAt = (size_t)(3 * segCount + 1 + i);
        const uint16_t idRangeOffset = words[rangeAt];
        // The sum wraps at 65536, which lets a delta act as a negative number: code 65 with delta
        // 65500 gives 65565, which becomes glyph 29.
        if (idRangeOffset == 0) return (unsigned int)((c + idDelta) & 0xFFFF);
        // The range offset is in bytes and counts from its own word, so it is halved and added to
        // that word's index. With 2 segments, the first range word is at 7; offset 4 and a code 3
        // past the start give 7 + 2 + 3 = 12.
        const size_t at = rangeAt + idRangeOffset / 2 + (size_t)(c - startCode);
        if (at >= words.size()) return MISSING;  // points past the subtable
        const uint16_t g = words[at];
        // A stored 0 means no glyph and must not have the delta added, or it would turn into some
        // unrelated glyph.
        return g == 0 ? MISSING : (unsigned int)((g + idDelta) & 0xFFFF);
    }
    return MISSING;
}

// ---------------------------------------------------------------- contours

CITrueTypeFont::OutlineElement::OutlineElement(int count)
    : points(count > 0 ? new OutlinePoint[(size_t)count] : nullptr), count(count > 0 ? count : 0) {}

// The element owns its point array, which its constructor allocates, or leaves null for a count of
// zero or less.
CITrueTypeFont::OutlineElement::~OutlineElement() { delete[] points; }

// Evaluates the contour at t, with 0 at its first point and each segment taking an equal share of
// the range whatever its length. It expects the layout built by appendSimple, where a contour that
// starts on the curve has curve points at even indices and a control point or straight midpoint at
// odd ones.
CITrueTypeFont::OutlinePoint CITrueTypeFont::OutlineElement::getPoint(float t) const {
    OutlinePoint none = {0.0f, 0.0f, 1};
    if (count == 0) return none;
    if (t <= 0.0f) return points[0];
    if (t >= 1.0f) return points[count - 1];
    // A segment spans three points and shares its end with the next one, so two points are used up
    // per segment.
    const int segments = count / 2;
    if (segments == 0) return points[0];
    const int k = ((int)std::floor((float)segments * t)) % segments;
    // Rescales t to the position inside segment k. With 8 points there are 4 segments; t = 0.625
    // gives k = 2 and u = 0.5, evaluated on points 4, 5 and 6.
    const float u = (t - (float)k / (float)segments) * (float)segments;
    const OutlinePoint& p0 = points[(2 * k) % count];
    const OutlinePoint& p1 = points[(2 * k + 1) % count];
    // The modulo closes the contour: the last segment's end index equals count and wraps to point
    // 0.
    const OutlinePoint& p2 = points[(2 * k + 2) % count];
    OutlinePoint r;
    r.onCurve = 1;
    // An on-curve middle point is the midpoint of a straight edge, so interpolating between the
    // two ends is enough. Otherwise it is the control point of a quadratic Bezier curve.
    if (p1.onCurve) {
        r.x = p0.x + (p2.x - p0.x) * u;
        r.y = p0.y + (p2.y - p0.y) * u;
    } else {
        const float a = (1 - u) * (1 - u), b = 2 * u * (1 - u), c = u * u;
        r.x = a * p0.x + b * p1.x + c * p2.x;
        r.y = a * p0.y + b * p1.y + c * p2.y;
    }
    return r;
}

CITrueTypeFont::Outline::~Outline() { clearContours(); }

// The outline owns its contours. The list is emptied after the deletes so that the destructor
// doesn't free them again when a damaged glyph has already been cleared.
void CITrueTypeFont::Outline::clearContours() {
    for (OutlineElement* c : contours) delete c;
    contours.clear();
}

int CITrueTypeFont::Outline::numPoints() const {
    int n = 0;
    for (const OutlineElement* c : contours) n += c->count;
    return n;
}

// The vertical position is turned from rows counted down to a baseline counted up. With height
// 100, y 10 and rect.bottom 30 the baseline is 60, so the box's top edge is at 90, which is 10
// below the bitmap's top.
void CITrueTypeFont::Outline::render(CIBitmap* bitmap, int x, int y) {
    if (!bitmap) return;
    // The box's top edge (rect.bottom, y up) on row y counted from the top.
    getRasterizer()->render(this, bitmap, x - rect.left, bitmap->getHeight() - y - rect.bottom);
}

// ---------------------------------------------------------------- the reader

CITrueTypeFont::CITrueTypeFont() : mapping(nullptr) { reset(); }

// mapping must be null before reset() runs, because reset() deletes it. The result of the load
// isn't returned here; after a failure the object is simply an unloaded font.
CITrueTypeFont::CITrueTypeFont(const String& path) : mapping(nullptr) {
    reset();
    loadFromFile(path);
}

CITrueTypeFont::~CITrueTypeFont() { delete mapping; }

// Returns the object to the unloaded state and frees the mapping, leaving source alone. Every load
// starts here, so nothing from an earlier font can mix with the new one.
void CITrueTypeFont::reset() {
    for (String& n : names) n = String();
    loaded = false;
    majorVersion = minorVersion = numTables = searchRange = entrySelector = rangeShift = 0;
    tables.clear();
    numGlyphs = 0;
    std::memset(&header, 0, sizeof(header));
    std::memset(&hhea, 0, sizeof(hhea));
    glyf.clear();
    locations.clear();
    hMetrics.clear();
    leftSideBearings.clear();
    delete mapping;
    mapping = nullptr;
}

// Logs the reason and discards everything read so far, so a failed load leaves no half-filled
// font. It returns false so that readers can end with "return fail(...)", and source still names
// the file afterwards.
bool CITrueTypeFont::fail(const std::string& reason) {
    CILog::getDefaultLog()->info() << "[Core CITrueTypeFont] Damaged font file " << source << ": " << reason.c_str()
                                   << CILog::endl;
    const String keep = source;
    reset();
    source = keep;
    return false;
}

bool CITrueTypeFont::loadFromFile(const String& path) {
    reset();
    source = path;
    CIFileStream in(path, CIFileStream::READ, CIFileStream::BINARY);
    if (!in.isOpen()) {
        CILog::getDefaultLog()->info() << "[Core] Failed to open file: " << path << CILog::endl;
        return false;
    }
    const unsigned int size = in.getSize();
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > MAX_FILE_SIZE) return fail("file too large");
    std::vector<unsigned char> bytes(size);
    if (size > 0 && in.read((char*)bytes.data(), size) != size) return fail("read error");
    return loadFromMemory(bytes.data(), bytes.size(), path);
}

// Loads from a caller's buffer; name is used for log messages. loadFromFile also ends here, so
// both ways of loading share the same checks.
bool CITrueTypeFont::loadFromMemory(const unsigned char* data, size_t size, const String& name) {
    reset();
    source = name;
    // Null data counts as an empty file and then fails in readTables as a truncated offset table.
    if (!data) size = 0;
    if (size > MAX_FILE_SIZE) return fail("file too large");
    return readTables(data, size);
}

// Expects a freshly reset object with source already set. Every table range is checked against the
// file size before any reader runs, so readers need to check only against their own table's
// length.
bool CITrueTypeFont::readTables(const unsigned char* file, size_t size) {
    TableStream in(file, size);
    majorVersion = in.u16();
    minorVersion = in.u16();
    numTables = in.u16();
    searchRange = in.u16();
    entrySelector = in.u16();
    rangeShift = in.u16();
    if (!in.ok()) return fail("offset table truncated");
    if (majorVersion != 1 || minorVersion != 0) {
        reset();  // not a TrueType 1.0 file: nothing is read
        return false;
    }
    // A directory record is 16 bytes: tag, checksum, offset and length. Checking them all here
    // means the reads in the loop can't run short.
    if (!in.has((size_t)numTables * 16)) return fail("table directory truncated");
    for (int i = 0; i < numTables; ++i) {
        TableRecord r;
        for (char& c : r.tag) c = (char)in.u8();
        r.checkSum = in.u32();
        r.offset = in.u32();
        r.length = in.u32();
        // The sum is formed in 64 bits because it could wrap in 32: offset 0xFFFFFFF0 with length
        // 0x20 would come out as 0x10 and pass.
        if ((uint64_t)r.offset + r.length > size) {
            return fail("table '" + std::string(r.tag, 4) + "' outside the file");
        }
        tables.append(r);
    }

    // Fixed order: "loca" needs maxp and head, "hmtx" needs hhea.
    struct Step {
        const char* tag;
        bool (CITrueTypeFont::*read)(TableStream);
        bool required;
    };
    // "name" and "cmap" may be absent, but if present with truncated records they still fail the
    // load. "glyf" has no reader: its bytes are kept and decoded glyph by glyph later.
    const Step steps[] = {
        {"name", &CITrueTypeFont::readName, false}, {"head", &CITrueTypeFont::readHead, true},
        {"maxp", &CITrueTypeFont::readMaxp, true},  {"cmap", &CITrueTypeFont::readCmap, false},
        {"loca", &CITrueTypeFont::readLoca, true},  {"glyf", nullptr, true},
        {"hhea", &CITrueTypeFont::readHhea, true},  {"hmtx", &CITrueTypeFont::readHmtx, true},
    };
    for (const Step& step : steps) {
        bool found = false;
        // The search doesn't stop at the first match, so a repeated tag is read again in directory
        // order. For "maxp" or "glyf" the last copy stands.
        for (const TableRecord& r : tables) {
            if (!tagIs(r, step.tag)) continue;
            found = true;
            TableStream table(file + r.offset, r.length);
            if (step.read) {
                if (!(this->*step.read)(table)) return false;
            } else {
                // The bytes must be kept in the object, as the buffer in loadFromFile is gone once
                // loading ends.
                glyf.assign(file + r.offset, file + r.offset + r.length);
            }
        }
        if (!found && step.required) {
            return fail(std::string("no '") + step.tag + "' table");
        }
    }
    // Set last, after every step has succeeded; getGlyphOutline relies on it before touching glyph
    // data.
    loaded = true;
    return true;
}

// Fills names by name ID. A platform 0 string isn't replaced by one from another platform;
// otherwise the later record wins. Platform 1 followed by 3 keeps 3, while 0 followed by 3 keeps
// 0.
bool CITrueTypeFont::readName(TableStream in) {
    in.u16();  // format
    const uint16_t count = in.u16();
    const uint16_t stringOffset = in.u16();
    if (!in.ok() || !in.has((size_t)count * 12)) return fail("name records truncated");
    bool fromPlatform0[NAME_COUNT] = {};
    const size_t tableSize = in.position() + in.remaining();
    int bad = 0;
    for (int i = 0; i < count; ++i) {
        const uint16_t platformID = in.u16();
        in.u16();  // encodingID
        in.u16();  // languageID
        const uint16_t nameID = in.u16();
        const uint16_t length = in.u16();
        const uint16_t offset = in.u16();
        // The skips come after all six fields are read, so the stream already stands at the next
        // record.
        if (nameID >= NAME_COUNT) continue;
        if (platformID != 0 && fromPlatform0[nameID]) continue;
        // String offsets count from the storage area, whose own offset counts from the start of
        // the table.
        const size_t at = (size_t)stringOffset + offset;
        if (at + length > tableSize) {
            ++bad;  // a string outside the table: this record is skipped
            continue;
        }
        // Seeking in a copy leaves the original stream at the next record.
        TableStream text = in;
        text.seek(at);
        const unsigned char* bytes = text.here();
        // Platforms 0 and 3 store UTF-16 big-endian; strings of other platforms are taken byte by
        // byte.
        names[nameID] = (platformID == 0 || platformID == 3) ? fromUTF16BE(bytes, length)
                                                             : fromSingleBytes(bytes, length);
        fromPlatform0[nameID] = platformID == 0;
    }
    if (bad > 0)
        CILog::getDefaultLog()->info() << "[Core CITrueTypeFont] " << source << ": " << bad
                                       << " name records outside the name table skipped" << CILog::endl;
    return true;
}

bool CITrueTypeFont::readHead(TableStream in) {
    // 54 bytes cover every field below, so the reads need no further check.
    if (!in.has(54)) return fail("head table truncated");
    FontHeader& h = header;
    h.version = in.u32();
    h.fontRevision = in.u32();
    h.checkSumAdjustment = in.u32();
    h.magicNumber = in.u32();
    h.flags = in.u16();
    h.unitsPerEm = in.u16();
    h.created = (int64_t)(((uint64_t)in.u32() << 32) | in.u32());
    h.modified = (int64_t)(((uint64_t)in.u32() << 32) | in.u32());
    h.xMin = in.s16();
    h.yMin = in.s16();
    h.xMax = in.s16();
    h.yMax = in.s16();
    h.macStyle = in.u16();
    h.lowestRecPPEM = in.u16();
    h.fontDirectionHint = in.s16();
    h.indexToLocFormat = in.s16();
    h.glyphDataFormat = in.s16();
    // unitsPerEm is the divisor for all scaling, so zero is refused at load time.
    if (h.unitsPerEm == 0) return fail("unitsPerEm is 0");
    return true;
}

// Takes just the glyph count, after the 4-byte version. The count sizes loca and hmtx and bounds
// every glyph index, so it must be known before those are used.
bool CITrueTypeFont::readMaxp(TableStream in) {
    in.skip(4);
    numGlyphs = in.u16();
    if (!in.ok()) return fail("maxp table truncated");
    if (numGlyphs == 0) return fail("no glyphs");
    return true;
}

// Picks the format 4 subtable used for lookups. If several qualify, the last one that reads
// correctly wins; a damaged one is logged and skipped, leaving an earlier choice in place. With
// none, the font still loads but no code maps to a glyph.
bool CITrueTypeFont::readCmap(TableStream in) {
    in.u16();  // version
    const uint16_t count = in.u16();
    if (!in.ok() || !in.has((size_t)count * 8)) return fail("cmap encoding records truncated");
    for (int i = 0; i < count; ++i) {
        const uint16_t platformID = in.u16();
        const uint16_t encodingID = in.u16();
        const uint32_t offset = in.u32();
        if ((platformID != 0 && platformID != 3) || (encodingID != 1 && encodingID != 3)) continue;
        // Subtable offsets count from the start of the cmap table. A copy does the seek so that
        // the record loop keeps its place.
        TableStream sub = in;
        sub.seek(offset);
        const uint16_t format = sub.u16();
        if (!sub.ok()) {
            CILog::getDefaultLog()->info() << "[Core CITrueTypeFont] " << source
                                           << ": cmap subtable outside the cmap table skipped" << CILog::endl;
            continue;
        }
        if (format != 4) continue;
        FORMAT4Mapping* m = new FORMAT4Mapping();
        if (!m->readFromStream(sub)) {
            delete m;
            CILog::getDefaultLog()->info() << "[Core CITrueTypeFont] " << source
                                           << ": damaged format 4 cmap subtable skipped" << CILog::endl;
            continue;
        }
        // The old mapping is freed once its replacement has been read in full.
        delete mapping;
        mapping = m;
    }
    return true;
}

bool CITrueTypeFont::readLoca(TableStream in) {
    const bool longOffsets = header.indexToLocFormat == 1;
    // One entry more than there are glyphs, because a glyph's data ends where the next entry
    // begins.
    const size_t entries = (size_t)numGlyphs + 1;
    if (!in.has(entries * (longOffsets ? 4 : 2))) return fail("loca table shorter than numGlyphs + 1 entries");
    locations.clear();
    locations.reserve(entries);
    // Short entries store half the byte offset, so 100 means byte 200. After this both formats
    // hold plain byte offsets into glyf.
    for (size_t i = 0; i < entries; ++i) locations.append(longOffsets ? in.u32() : (uint32_t)in.u16() * 2u);
    return true;
}

bool CITrueTypeFont::readHhea(TableStream in) {
    if (!in.has(36)) return fail("hhea table truncated");
    HorizontalHeader& h = hhea;
    h.version = in.u32();
    h.ascender = in.s16();
    h.descender = in.s16();
    h.lineGap = in.s16();
    h.advanceWidthMax = in.u16();
    h.minLeftSideBearing = in.s16();
    h.minRightSideBearing = in.s16();
    h.xMaxExtent = in.s16();
    h.caretSlopeRise = in.s16();
    h.caretSlopeRun = in.s16();
    h.caretOffset = in.s16();
    for (int16_t& r : h.reserved) r = in.s16();
    h.metricDataFormat = in.s16();
    h.numberOfHMetrics = in.u16();
    if (h.numberOfHMetrics == 0) return fail("numberOfHMetrics is 0");
    // readHmtx subtracts this count from numGlyphs in unsigned arithmetic, which would wrap to a
    // huge value without this check.
    if (h.numberOfHMetrics > numGlyphs) return fail("numberOfHMetrics above numGlyphs");
    return true;
}

// The first glyphs have an advance and a bearing, the rest a bearing alone. With 5 glyphs and 3
// metrics the table needs 3 * 4 + 2 * 2 = 16 bytes.
bool CITrueTypeFont::readHmtx(TableStream in) {
    const size_t metrics = hhea.numberOfHMetrics;
    const size_t bearings = (size_t)numGlyphs - metrics;
    if (!in.has(metrics * 4 + bearings * 2)) return fail("hmtx table truncated");
    hMetrics.clear();
    leftSideBearings.clear();
    for (size_t i = 0; i < metrics; ++i) {
        HorizontalMetric m;
        m.advanceWidth = in.u16();
        m.leftSideBearing = in.s16();
        hMetrics.append(m);
    }
    for (size_t i = 0; i < bearings; ++i) leftSideBearings.append(in.s16());
    return true;
}

// ---------------------------------------------------------------- metrics and glyphs

int CITrueTypeFont::getLineHeight(float size) const {
    // The descender is normally negative, so subtracting it adds the depth below the baseline;
    // lineGap isn't included. Scaling the difference can differ from subtracting scaled values:
    // 800 and -200 of 1000 units at size 16 give 16, not 12 + 3.
    return scaled(hhea.ascender - hhea.descender, size, header.unitsPerEm);
}

int CITrueTypeFont::getAscender(float size) const { return scaled(hhea.ascender, size, header.unitsPerEm); }

int CITrueTypeFont::getDescender(float size) const { return scaled(hhea.descender, size, header.unitsPerEm); }

unsigned int CITrueTypeFont::getGlyphIndex(CIUnicodeChar code) const {
    if (!mapping) return MISSING;
    const unsigned int glyph = mapping->getGlyphIndex(code);
    // The mapping comes from the file and can name glyphs that don't exist, so its result is
    // checked against numGlyphs.
    if (glyph >= numGlyphs) {
        CILog::getDefaultLog()->info() << "[Core CITrueTypeFont] " << source << ": glyph index " << glyph
                                       << " of code " << (unsigned long)code.value << " not below numGlyphs "
                                       << (unsigned int)numGlyphs << CILog::endl;
        return MISSING;
    }
    return glyph;
}

// Has three outcomes: bytes with hasOutline set, an empty glyph with neither flag set, or damaged.
// The bytes point into glyf, so they stay valid until the font is reset or reloaded.
CITrueTypeFont::GlyphData CITrueTypeFont::getGlyphData(unsigned int glyph, bool& hasOutline) const {
    GlyphData d = {nullptr, 0, false};
    hasOutline = false;
    if (glyph >= numGlyphs || glyph + 1 >= locations.size()) return d;
    const uint32_t start = locations[glyph], end = locations[glyph + 1];
    if (start > end || end > glyf.size()) {
        d.damaged = true;
        return d;
    }
    // Equal offsets are the normal way to store a glyph without a shape, such as a space.
    if (start == end) return d;
    hasOutline = true;
    d.bytes = glyf.data() + start;
    d.size = end - start;
    return d;
}

// Returns a new outline in font units that the caller must delete. Without a mapping it is an
// empty outline, not null.
CITrueTypeFont::Outline* CITrueTypeFont::getOutline(CIUnicodeChar code) const {
    if (!mapping) {
        CILog::getDefaultLog()->info() << "[Core CITrueTypeFont] No glyphMapping found!" << CILog::endl;
        return new Outline();
    }
    return getGlyphOutline(getGlyphIndex(code));
}

CITrueTypeFont::Outline* CITrueTypeFont::getGlyphOutline(unsigned int glyph) const {
    Outline* outline = new Outline();
    if (!loaded || glyph >= numGlyphs) return outline;
    bool hasOutline = false;
    const GlyphData data = getGlyphData(glyph, hasOutline);
    const char* reason = nullptr;
    int components = 0;
    if (data.damaged) {
        reason = "its loca entries leave the glyf table";
    } else if (!appendOutline(data, outline, hasOutline, true, nullptr, 0, components, reason)) {
        if (!reason) reason = "damaged";
    }
    if (reason) {
        CILog::getDefaultLog()->info() << "[Core CITrueTypeFont] " << source << ": damaged glyph " << glyph << ": "
                                       << reason << CILog::endl;
        // A composite may fail after some components were added, so the partial shape is removed.
        // The metrics below are still filled in, so a damaged glyph keeps its width in a line.
        outline->clearContours();
        outline->rect = CIRect();
    }
    if (glyph < hMetrics.size()) {
        outline->advance = hMetrics[glyph].advanceWidth;
        outline->bearingX = hMetrics[glyph].leftSideBearing;
    } else {
        // Glyphs past the last full metric share its advance and take their bearing from the
        // second list. With 3 metrics, glyph 4 uses the advance of metric 2 and bearing 1.
        outline->advance = hMetrics.empty() ? 0 : hMetrics.back().advanceWidth;
        const size_t i = glyph - hMetrics.size();
        outline->bearingX = i < leftSideBearings.size() ? leftSideBearings[i] : 0;
    }
    outline->bearingY = 0;
    return outline;
}

// Adds one glyph's contours to outline, calling itself for each component of a composite. On
// failure it sets reason and may leave contours behind, which getGlyphOutline clears.
bool CITrueTypeFont::appendOutline(const GlyphData& data, Outline* outline, bool hasOutline, bool setRect,
                                   const OutlineTransform* transform, int depth, int& components,
                                   const char*& reason) const {
    if (!hasOutline) {
        if (setRect) outline->rect = CIRect();
        return true;
    }
    TableStream in(data.bytes, data.size);
    const int16_t contourCount = in.s16();
    const int16_t xMin = in.s16(), yMin = in.s16(), xMax = in.s16(), yMax = in.s16();
    if (!in.ok()) {
        reason = "glyph header truncated";
        return false;
    }
    // setRect is false for components, so the box stays the one in the top-level glyph's header.
    // yMax lands in rect.bottom, as render() expects.
    if (setRect) outline->rect = CIRect(xMin, yMin, xMax, yMax);
    if (contourCount > 0) return appendSimple(in, contourCount, outline, transform, reason);
    if (contourCount == 0) return true;

    // Composite: components until one lacks "more components" (bit 5).
    if (depth >= MAX_COMPOSITE_DEPTH) {
        reason = "composite glyphs nested deeper than 8";
        return false;
    }
    const OutlineTransform base = transform ? *transform : OutlineTransform{0, 0};
    uint16_t flags = 0;
    do {
        flags = in.u16();
        const uint16_t glyphIndex = in.u16();
        int a1, a2;
        if (flags & 0x0001) {
            a1 = in.s16();
            a2 = in.s16();
        } else {
            a1 = in.s8();
            a2 = in.s8();
        }
        // Offsets add up through nested composites: a parent placed at 100 with a component at 20
        // puts that component's points at 120.
        OutlineTransform offset = base;
        if (flags & 0x0002) {
            offset.dx += a1;
            offset.dy += a2;
        }
        // The transform values, when present, must be stepped over so that the next record is read
        // from the right place.
        if (flags & 0x0008)
            in.skip(2);
        else if (flags & 0x0040)
            in.skip(4);
        else if (flags & 0x0080)
            in.skip(8);
        if (!in.ok()) {
            reason = "composite record truncated";
            return false;
        }
        if (glyphIndex >= numGlyphs) {
            reason = "component glyph index not below numGlyphs";
            return false;
        }
        // The counter is passed by reference through the whole recursion, so it limits the total
        // for one glyph. A depth limit alone would still let the count multiply at each level.
        if (++components > MAX_COMPONENTS) {
            reason = "too many components";
            return false;
        }
        bool childHas = false;
        const GlyphData child = getGlyphData(glyphIndex, childHas);
        if (child.damaged) {
            reason = "a component's loca entries leave the glyf table";
            return false;
        }
        if (!appendOutline(child, outline, childHas, false, &offset, depth + 1, components, reason)) return false;
    } while (flags & 0x0020);
    return true;
}

// Decodes a simple glyph in file order: contour ends, instructions, flags, all x values, all y
// values. The parts have no offsets of their own, so each must be consumed exactly for the next to
// be found.
bool CITrueTypeFont::appendSimple(TableStream& in, int contourCount, Outline* outline,
                                  const OutlineTransform* transform, const char*& reason) const {
    // Scratch arrays kept between calls (a leaf of the recursion, so never in use twice).
    thread_local std::vector<int> ends, xs, ys;
    thread_local std::vector<uint8_t> flags;
    thread_local std::vector<OutlinePoint> rebuilt;
    ends.resize((size_t)contourCount);
    for (int i = 0; i < contourCount; ++i) {
        ends[(size_t)i] = in.u16();
        // Strictly rising ends mean each contour has at least one point and the last end gives the
        // total point count.
        if (i > 0 && ends[(size_t)i] <= ends[(size_t)i - 1]) {
            reason = "contour end points do not increase";
            return false;
        }
    }
    if (!in.ok()) {
        reason = "contour end points truncated";
        return false;
    }
    const int pointCount = ends.back() + 1;
    // Each point can gain one implied point: refuse what the rasterizer could not take.
    if (outline->numPoints() + 2 * pointCount > MAX_POINTS) {
        reason = "too many points";
        return false;
    }
    const uint16_t instructionLength = in.u16();
    in.skip(instructionLength);
    if (!in.ok()) {
        reason = "instructions truncated";
        return false;
    }

    flags.resize((size_t)pointCount);
    for (int i = 0; i < pointCount;) {
        const uint8_t f = in.u8();
        flags[(size_t)i++] = f;
        if (f & 0x08) {
            const int repeat = in.u8();
            // i already counts the flag just stored, so pointCount - i is the number of free
            // slots. Without this check the repeat loop would write past the array.
            if (repeat > pointCount - i) {
                reason = "flag repeat past the point count";
                return false;
            }
            for (int r = 0; r < repeat; ++r) flags[(size_t)i++] = f;
        }
        if (!in.ok()) {
            reason = "flags truncated";
            return false;
        }
    }

    xs.resize((size_t)pointCount);
    ys.resize((size_t)pointCount);
    for (int pass = 0; pass < 2; ++pass) {
        const uint8_t shortBit = pass == 0 ? 0x02 : 0x04;
        const uint8_t sameBit = pass == 0 ? 0x10 : 0x20;
        std::vector<int>& out = pass == 0 ? xs : ys;
        int value = 0;
        for (int i = 0; i < pointCount; ++i) {
            const uint8_t f = flags[(size_t)i];
            // Values are stored as differences from the previous point. For x, flag 0x12 with byte
            // 5 adds 5, 0x02 with byte 5 subtracts 5, 0x10 alone repeats the last x without using
            // any bytes, and neither bit means a signed 16-bit difference.
            if (f & shortBit) {
                const int d = in.u8();
                value += (f & sameBit) ? d : -d;
            } else if (!(f & sameBit)) {
                value += in.s16();
            }
            out[(size_t)i] = value;
        }
    }
    if (!in.ok()) {
        reason = "coordinates truncated";
        return false;
    }

    const float dx = transform ? (float)transform->dx : 0.0f;
    const float dy = transform ? (float)transform->dy : 0.0f;
    int first = 0;
    for (int c = 0; c < contourCount; ++c) {
        const int last = ends[(size_t)c];
        const int n = last - first + 1;
        rebuilt.clear();
        for (int j = 0; j < n; ++j) {
            // The modulo makes the contour's first point follow its last, so the closing edge gets
            // an implied point too.
            const int a = first + j, b = first + (j + 1) % n;
            OutlinePoint p = {(float)xs[(size_t)a] + dx, (float)ys[(size_t)a] + dy,
                              (unsigned char)(flags[(size_t)a] & 1)};
            rebuilt.push_back(p);
            const unsigned char nextOn = (unsigned char)(flags[(size_t)b] & 1);
            // Two neighbours of the same kind get an on-curve midpoint. Between control points
            // this is the curve point the format leaves out; between curve points it splits a
            // straight edge so that every segment has three points. On A, on B, off C becomes A,
            // mid AB, B, C, and the count comes out even.
            if (p.onCurve == nextOn) {
                const float nx = (float)xs[(size_t)b] + dx, ny = (float)ys[(size_t)b] + dy;
                OutlinePoint mid = {(p.x + nx) * 0.5f, (p.y + ny) * 0.5f, 1};
                rebuilt.push_back(mid);
            }
        }
        OutlineElement* contour = new OutlineElement((int)rebuilt.size());
        std::memcpy(contour->points, rebuilt.data(), rebuilt.size() * sizeof(OutlinePoint));
        outline->contours.append(contour);
        first = last + 1;
    }
    return true;
}

// Returns the outline itself, scaled in place, which works because getOutline creates a new one
// per call. The caller owns the result. Metrics and box are truncated to whole units while contour
// points keep their fractions.
CIFontCharacter* CITrueTypeFont::getCharacter(CIUnicodeChar code, float size) const {
    Outline* o = getOutline(code);
    const uint16_t upem = header.unitsPerEm;
    o->advance = scaled(o->advance, size, upem);
    o->bearingX = scaled(o->bearingX, size, upem);
    o->bearingY = scaled(o->bearingY, size, upem);
    o->rect = CIRect(scaled(o->rect.left, size, upem), scaled(o->rect.top, size, upem),
                     scaled(o->rect.right, size, upem), scaled(o->rect.bottom, size, upem));
    for (OutlineElement* c : o->contours) {
        for (int i = 0; i < c->count; ++i) {
            OutlinePoint& p = c->points[i];
            p.x = upem ? p.x * size / (float)upem : 0.0f;
            p.y = upem ? p.y * size / (float)upem : 0.0f;
        }
    }
    return o;
}

CIFreetype* CITrueTypeFont::getRasterizer() {
    // Created at the first call and shared by later ones; C++ guarantees that a local static is
    // initialised once even with several threads. It isn't deleted, so it remains usable during
    // program shutdown.
    static CIFreetype* const rasterizer = new CIFreetype();
    return rasterizer;
}

}  // namespace core
