// TrueType reader: the sfnt tables a face needs (cmap format 4, glyf/loca outlines, metrics,
// names), every offset and count checked against the file. The reader owns its table copies; outlines belong to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ciArray.h"
#include "ciFont.h"
#include "ciRect.h"
#include "ciString.h"

namespace core {

class CIFreetype;

class CITrueTypeFont : public CIFontFile {
public:
    // Glyph index of unmapped characters.
    static const unsigned int MISSING = 0;
    // Composite glyphs nest at most this deep.
    static const int MAX_COMPOSITE_DEPTH = 8;
    // Points of one outline after the implied points are added (what the rasterizer takes).
    static const int MAX_POINTS = 32767;
    // Components visited for one outline, nested ones included.
    static const int MAX_COMPONENTS = 4096;

    // The 54-byte "head" table.
    struct FontHeader {
        uint32_t version, fontRevision, checkSumAdjustment, magicNumber;
        uint16_t flags, unitsPerEm;
        int64_t  created, modified;
        int16_t  xMin, yMin, xMax, yMax;
        uint16_t macStyle, lowestRecPPEM;
        int16_t  fontDirectionHint, indexToLocFormat, glyphDataFormat;
    };

    // The 36-byte "hhea" table.
    struct HorizontalHeader {
        uint32_t version;
        int16_t  ascender, descender, lineGap;
        uint16_t advanceWidthMax;
        int16_t  minLeftSideBearing, minRightSideBearing, xMaxExtent;
        int16_t  caretSlopeRise, caretSlopeRun, caretOffset;
        int16_t  reserved[4];
        int16_t  metricDataFormat;
        uint16_t numberOfHMetrics;
    };

    struct TableRecord {
        char     tag[4];
        uint32_t checkSum, offset, length;
    };

    struct HorizontalMetric {
        uint16_t advanceWidth;
        int16_t  leftSideBearing;
    };

    // Big-endian reads over one block of bytes; a read past the end gives 0 and fails the stream.
    class TableStream {
    public:
        TableStream(const unsigned char* data, size_t size) : data(data), size(size), pos(0), failed(false) {}
        bool     ok() const { return !failed; }
        size_t   position() const { return pos; }
        size_t   remaining() const { return pos <= size ? size - pos : 0; }
        bool     has(size_t n) const { return n <= remaining(); }
        void     seek(size_t position) { if (position > size) failed = true; else pos = position; }
        void     skip(size_t n) { if (!has(n)) { failed = true; pos = size; } else pos += n; }
        uint8_t  u8();
        int8_t   s8() { return (int8_t)u8(); }
        uint16_t u16();
        int16_t  s16() { return (int16_t)u16(); }
        uint32_t u32();
        const unsigned char* here() const { return data + pos; }

    private:
        const unsigned char* data;  // not owned
        size_t size;
        size_t pos;
        bool   failed;
    };

    // A character map.
    class FORMATMapping {
    public:
        virtual ~FORMATMapping() {}
        virtual unsigned int getGlyphIndex(CIUnicodeChar code) const = 0;
        // Reads the subtable at the stream's position (just past its format word);
        // false for a damaged subtable.
        virtual bool readFromStream(TableStream& in) = 0;
    };

    // Format 4: segments of 16-bit codes.
    class FORMAT4Mapping : public FORMATMapping {
    public:
        FORMAT4Mapping() : segCount(0), glyphCount(0) {}
        unsigned int getGlyphIndex(CIUnicodeChar code) const override;
        bool readFromStream(TableStream& in) override;

        int getSegCount() const { return segCount; }

    private:
        // endCode[segCount], reservedPad, startCode[segCount], idDelta[segCount],
        // idRangeOffset[segCount], glyphIdArray[glyphCount], in host order.
        CIArray<uint16_t> words;
        int segCount;
        int glyphCount;
    };

    struct OutlinePoint {
        float         x, y;
        unsigned char onCurve;  // 1 on the curve, 0 a quadratic control point
    };

    // One closed contour; on-curve and control points alternate.
    class OutlineElement {
    public:
        explicit OutlineElement(int count);
        ~OutlineElement();
        OutlineElement(const OutlineElement&) = delete;
        OutlineElement& operator=(const OutlineElement&) = delete;

        // The point at parameter t (0..1) along the contour.
        OutlinePoint getPoint(float t) const;

        OutlinePoint* points;  // owned, count entries
        int           count;
    };

    // A glyph outline in font units or scaled to pixels.
    class Outline : public CIFontCharacter {
    public:
        Outline() : advance(0), bearingX(0), bearingY(0) {}
        ~Outline() override;
        Outline(const Outline&) = delete;
        Outline& operator=(const Outline&) = delete;

        CIRect getRect() const override { return rect; }
        int    getAdvance() const override { return advance; }
        int    getBearingX() const override { return bearingX; }
        int    getBearingY() const override { return bearingY; }
        void   render(CIBitmap* bitmap, int x, int y) override;

        int  numPoints() const;
        void clearContours();

        CIRect rect;  // left = xMin, top = yMin, right = xMax, bottom = yMax; y grows upwards
        int    advance, bearingX, bearingY;
        CIArray<OutlineElement*> contours;  // owned
    };

    // Offset of a composite's component, in font units.
    struct OutlineTransform {
        int dx, dy;
    };

    // Where a glyph's bytes lie in the "glyf" block.
    struct GlyphData {
        const unsigned char* bytes;  // not owned; null without outline
        unsigned int size;
        bool damaged;                // its "loca" entries leave the "glyf" table
    };

    CITrueTypeFont();
    explicit CITrueTypeFont(const String& path);
    ~CITrueTypeFont() override;
    CITrueTypeFont(const CITrueTypeFont&) = delete;
    CITrueTypeFont& operator=(const CITrueTypeFont&) = delete;

    // Reads the whole file, then its tables. A damaged file leaves the reader empty.
    bool loadFromFile(const String& path) override;
    // The same for file bytes in memory; source names them in log lines.
    bool loadFromMemory(const unsigned char* data, size_t size, const String& source);
    bool isLoaded() const { return loaded; }

    uint16_t getUnitsPerEM() const { return header.unitsPerEm; }
    uint16_t getNumGlyphs() const { return numGlyphs; }
    int      getUnscaledAscender() const { return hhea.ascender; }
    int      getUnscaledDescender() const { return hhea.descender; }
    int      getLineHeight(float size) const override;
    int      getAscender(float size) const override;
    int      getDescender(float size) const override;
    bool     hasMapping() const { return mapping != nullptr; }
    unsigned int getGlyphIndex(CIUnicodeChar code) const;

    // New outlines, owned by the caller: scaled to a pixel size, or in font units.
    CIFontCharacter* getCharacter(CIUnicodeChar code, float size) const override;
    Outline* getOutline(CIUnicodeChar code) const;
    Outline* getGlyphOutline(unsigned int glyph) const;

    GlyphData getGlyphData(unsigned int glyph, bool& hasOutline) const;

    // The shared rasterizer; built on first use, never destroyed.
    static CIFreetype* getRasterizer();

    const String& getCopyright() const { return names[0]; }
    const String& getFontFamily() const { return names[1]; }
    const String& getFontSubfamily() const { return names[2]; }
    const String& getFontIdentifier() const { return names[3]; }
    const String& getName() const { return names[4]; }
    const String& getVersion() const { return names[5]; }
    const String& getPostscriptName() const { return names[6]; }
    const String& getTrademark() const { return names[7]; }
    const String& getManufacturer() const { return names[8]; }
    const String& getDesigner() const { return names[9]; }
    const String& getDescription() const { return names[10]; }
    const String& getVendorURL() const { return names[11]; }
    const String& getDesignerURL() const { return names[12]; }
    const String& getLicense() const { return names[13]; }
    const String& getLicenseURL() const { return names[14]; }

private:
    static const int NAME_COUNT = 23;

    void reset();
    bool fail(const std::string& reason);  // logs, empties the reader, false
    bool readTables(const unsigned char* file, size_t size);
    bool readName(TableStream in);
    bool readHead(TableStream in);
    bool readMaxp(TableStream in);
    bool readCmap(TableStream in);
    bool readLoca(TableStream in);
    bool readHhea(TableStream in);
    bool readHmtx(TableStream in);
    // Adds a glyph's contours (offset by transform) to outline; false, with reason set,
    // for damaged data.
    bool appendOutline(const GlyphData& data, Outline* outline, bool hasOutline, bool setRect,
                       const OutlineTransform* transform, int depth, int& components,
                       const char*& reason) const;
    bool appendSimple(TableStream& in, int contourCount, Outline* outline,
                      const OutlineTransform* transform, const char*& reason) const;

    String names[NAME_COUNT];
    String source;  // the file name for log lines
    bool   loaded;
    uint16_t majorVersion, minorVersion, numTables, searchRange, entrySelector, rangeShift;
    CIArray<TableRecord> tables;
    uint16_t numGlyphs;
    FontHeader header;
    HorizontalHeader hhea;
    CIArray<unsigned char> glyf;        // the whole "glyf" table
    CIArray<uint32_t> locations;        // numGlyphs + 1 byte offsets into glyf
    CIArray<HorizontalMetric> hMetrics;  // numberOfHMetrics records
    CIArray<int16_t> leftSideBearings;  // the glyphs past numberOfHMetrics
    FORMATMapping* mapping;             // owned; null without a usable map
};

}  // namespace core
