// Fonts: one face at one pixel size (CIFont) with its glyph cache and 256 x 256 atlas pages,
// and the abstract font-file and glyph interfaces its reader implements. A face owns its reader, records and pages.
#pragma once

#include <deque>

#include "ciArray.h"
#include "ciBitmap.h"
#include "ciRect.h"
#include "ciString.h"

namespace core {

class CITexture;  // the OpenGL back end's texture
class CIFont;

// One glyph scaled to a pixel size. Box in pixels, y growing upwards from the baseline.
class CIFontCharacter {
public:
    virtual ~CIFontCharacter() {}
    virtual CIRect getRect() const = 0;      // left = min x, top = min y, right = max x, bottom = max y
    virtual int    getAdvance() const = 0;
    virtual int    getBearingX() const = 0;
    virtual int    getBearingY() const = 0;
    // Coverage into the bitmap's main channel; the box's top-left lands at column x, row y
    // (rows counted from the top of the bitmap).
    virtual void   render(CIBitmap* bitmap, int x, int y) = 0;
};

// A font file: metrics at a pixel size and scaled glyphs.
class CIFontFile {
public:
    virtual ~CIFontFile() {}
    // False when the file could not be opened or read; failures are logged.
    virtual bool             loadFromFile(const String& path) = 0;
    virtual int              getLineHeight(float size) const = 0;
    virtual int              getAscender(float size) const = 0;
    virtual int              getDescender(float size) const = 0;
    // A new glyph, owned by the caller.
    virtual CIFontCharacter* getCharacter(CIUnicodeChar code, float size) const = 0;
};

// A font request as widgets pass it.
struct CIFontStruct {
    CIFontStruct() : name("Arial"), size(12), bold(false), italic(false), underlined(false) {}
    String name;
    int    size;
    bool   bold;
    bool   italic;
    bool   underlined;
};

class CIFont {
public:
    class Bitmap;

    // One rasterised glyph: its cell in an atlas page and its metrics in pixels.
    class CharacterData {
    public:
        CharacterData();
        CIUnicodeChar getUnicodeChar() const { return code; }
        float         getUVLeft() const { return uvLeft; }
        float         getUVTop() const { return uvTop; }
        float         getUVRight() const { return uvRight; }
        float         getUVBottom() const { return uvBottom; }
        Bitmap*       getBitmap() const { return page; }
        int           getWidth() const { return width; }
        int           getHeight() const { return height; }
        int           getBearingX() const { return bearingX; }
        int           getBearingY() const { return bearingY; }
        int           getAdvance() const { return advance; }

        CIUnicodeChar code;
        float         uvLeft, uvTop, uvRight, uvBottom;  // 0..1, top-left origin
        Bitmap*       page;                              // not owned; null: no record
        unsigned char width, height;                     // cell size: glyph box + 3
        signed char   bearingY;                          // depth of the box's lower edge below the baseline
        signed char   bearingX;
        unsigned char advance;
    };

    // One 256 x 256 atlas page of 8-bit coverage, filled row by row (shelf packing).
    class Bitmap : public CIBitmap {
    public:
        static const int SIZE = 256;

        Bitmap();
        ~Bitmap() override;

        // True when a glyph box of w x h (plus its 3-pixel cell margin) still fits.
        bool          canHoldCharacter(int w, int h) const;
        // Renders the glyph into the next cell and returns its record.
        CharacterData addCharacter(CIUnicodeChar code, CIFontCharacter* glyph, CIFont* font);
        void          newRow();
        // The page's alpha texture (nearest filter, clamped), made once; uploaded again at
        // the next bind after glyphs were added.
        void          initTexture();
        CITexture*    getTexture();

        int getCursorX() const { return x; }
        int getCursorY() const { return y; }
        int getRowHeight() const { return rowHeight; }

    private:
        void markTextureForUpload();

        int        x, y;       // top-left of the next cell
        int        rowHeight;  // height reserved by the current row
        CITexture* texture;    // owned (its bitmap is this page); null until first needed
    };

    // Loads the file at path into a new reader; the face exists whatever the load gives.
    CIFont(const String& path, const String& name, int size, bool bold, bool italic, bool underlined);
    ~CIFont();
    CIFont(const CIFont&) = delete;
    CIFont& operator=(const CIFont&) = delete;

    const String& getName() const { return name; }
    int           getSize() const { return size; }
    bool          isBold() const { return bold; }
    bool          isItalic() const { return italic; }
    bool          isUnderlined() const { return underlined; }
    CIFontFile*   getFontFile() const { return fontFile; }

    int  getLineHeight() const;
    int  getBaseline() const;
    int  getVerticalCenter() const;  // minus half the ascender
    bool isFont(const String& name, int size, bool bold, bool italic, bool underlined) const;

    // The cached record or null.
    CharacterData* findCharacter(CIUnicodeChar code);
    // The cached record, or the glyph rasterised into a page now. Never null; records keep
    // their addresses for the life of the face.
    CharacterData* getCharacter(CIUnicodeChar code);
    // Stores a copy and returns it.
    CharacterData* addCharacter(const CharacterData& record);

    int     getPageCount() const { return pages.count(); }
    Bitmap* getPage(int i) const { return i >= 0 && i < pages.count() ? pages[i] : nullptr; }

private:
    static const int TABLE_SIZE = 255;

    String name;  // as requested, not the file path
    int    size;
    bool   bold;
    bool   italic;
    bool   underlined;
    CIFontFile* fontFile;                      // owned
    CharacterData characterTable[TABLE_SIZE];  // codes 0..254
    std::deque<CharacterData> characterList;   // codes 255 and above; a deque never moves its elements
    CIArray<Bitmap*> pages;                    // owned, in creation order
};

}  // namespace core
