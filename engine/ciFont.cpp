/*
 * Draws glyphs on demand into shared atlas pages and keeps a record of where each one lies and how
 * to place it. CIFont::getCharacter answers from its cache; on a miss it fetches the glyph from
 * the font file, finds or adds a page with room, lets the page draw it and stores the resulting
 * record. Records point to their page and pages belong to the face, so neither may be used after
 * the face is deleted. A page creates its texture on first request, and glyphs added later
 * schedule a new upload.
 */
#include "ciFont.h"

#include <algorithm>

#include "ciLog.h"
#include "ciTexture.h"
#include "ciTrueTypeFont.h"

namespace core {

namespace {

// Keeps a value inside a record field's range; notes when it did not fit.
int clampField(int value, int low, int high, bool& clamped) {
    // The flag is only ever set, never cleared, so one flag can collect the outcome of several
    // calls.
    if (value < low) { clamped = true; return low; }
    if (value > high) { clamped = true; return high; }
    return value;
}

}  // namespace

// ---------------------------------------------------------------- records

CIFont::CharacterData::CharacterData()
    : code(0), uvLeft(0), uvTop(0), uvRight(0), uvBottom(0), page(nullptr), width(0), height(0),
      bearingY(0), bearingX(0), advance(0) {}

// ---------------------------------------------------------------- atlas pages

CIFont::Bitmap::Bitmap() : x(1), y(1), rowHeight(1), texture(nullptr) {
    addChannel(new CIBitmapChannel1ub());
    setSize(SIZE, SIZE);
    clear();
}

CIFont::Bitmap::~Bitmap() {
    if (texture) {
        texture->releaseBitmap();  // the texture shows this page; it does not own it
        delete texture;
    }
}

bool CIFont::Bitmap::canHoldCharacter(int w, int h) const {
    const int W = getWidth(), H = getHeight();
    // A cell is the box plus 3 each way and must lie inside the page.
    if (x + w + 3 <= W && y + h + 3 <= H) return true;
    // Otherwise the glyph must fit on a fresh row, where x is 1 (hence w + 4) and y is where
    // newRow would put it. This has to stay in step with newRow and addCharacter.
    return w + 4 <= W && y + rowHeight + 3 + h + 3 <= H;
}

void CIFont::Bitmap::newRow() {
    x = 1;
    y = y + rowHeight + 3;
    rowHeight = 0;
}

CIFont::CharacterData CIFont::Bitmap::addCharacter(CIUnicodeChar code, CIFontCharacter* glyph, CIFont* font) {
    const float W = (float)getWidth(), H = (float)getHeight();
    const CIRect box = glyph ? glyph->getRect() : CIRect();
    const int w = std::max(0, box.getWidth()), h = std::max(0, box.getHeight());
    // At x = 1 the row is already fresh, and opening another would only waste height.
    if (x > 1 && x + w + 3 > getWidth()) newRow();
    // Drawing one texel inside the cell leaves a blank border, which the texture coordinates below
    // include.
    if (glyph) glyph->render(this, x + 1, y + 1);
    if (texture) markTextureForUpload();

    CharacterData r;
    r.code = code;
    r.uvLeft = (float)x / W;
    r.uvTop = (float)y / H;
    r.uvRight = (float)(x + w + 3) / W;
    r.uvBottom = (float)(y + h + 3) / H;
    bool clamped = false;
    // The recorded size covers the whole cell, like the coordinates: a box 10 wide gives 13 for
    // both, so texels map one to one.
    r.width = (unsigned char)clampField(w + 3, 0, 255, clamped);
    r.height = (unsigned char)clampField(h + 3, 0, 255, clamped);
    if (glyph) {
        r.bearingX = (signed char)clampField(glyph->getBearingX(), -128, 127, clamped);
        r.bearingY = (signed char)clampField(glyph->getBearingY() - box.top, -128, 127, clamped);
        r.advance = (unsigned char)clampField(glyph->getAdvance(), 0, 255, clamped);
    }
    r.page = this;
    if (clamped) {
        CILog::getDefaultLog()->info() << "[CIFont] Glyph " << (unsigned long)code.value << " of "
                                       << (font ? font->getName() : String("?")) << " at size "
                                       << (font ? font->getSize() : 0)
                                       << " exceeds the glyph record's limits; clamped" << CILog::endl;
    }

    // Steps one less than the cell width, so neighbours share a blank column: at x = 1 with w = 10
    // the cell covers columns 1 to 13 and the next starts at 13.
    x = x + w + 2;
    // The stored height is h + 2: after a box of 10 it is 12, and a later box of 12 leaves it so.
    // newRow then moves down 15, just the height of that cell.
    if (h > rowHeight) rowHeight = h + 2;
    if (x >= getWidth()) newRow();
    return r;
}

void CIFont::Bitmap::initTexture() {
    if (texture) return;
    texture = new CITexture();
    texture->setDelayLoad(true);
    texture->setFilter(CITexture::FilterNearest, CITexture::FilterNearest);
    texture->setWrap(CITexture::WrapClamp, CITexture::WrapClamp);
    texture->setInternalFormat(CITexture::FormatAlpha);
    // The page lends itself to the texture, which is why the destructor takes it back before
    // deleting the texture.
    texture->setBitmap(this);
    texture->updateBitmapInfo();
    texture->updateFromBufferAtNextBind();
}

CITexture* CIFont::Bitmap::getTexture() {
    initTexture();
    return texture;
}

void CIFont::Bitmap::markTextureForUpload() { texture->updateFromBufferAtNextBind(); }

// ---------------------------------------------------------------- faces

CIFont::CIFont(const String& path, const String& name, int size, bool bold, bool italic, bool underlined)
    : name(name), size(size), bold(bold), italic(italic), underlined(underlined), fontFile(nullptr) {
    CITrueTypeFont* file = new CITrueTypeFont();
    fontFile = file;
    file->loadFromFile(path);
}

CIFont::~CIFont() {
    for (Bitmap* page : pages) delete page;
    delete fontFile;
}

int CIFont::getLineHeight() const { return fontFile->getLineHeight((float)size); }

int CIFont::getBaseline() const { return fontFile->getAscender((float)size); }

int CIFont::getVerticalCenter() const { return -(fontFile->getAscender((float)size) / 2); }

bool CIFont::isFont(const String& n, int s, bool b, bool i, bool u) const {
    return s == size && b == bold && i == italic && u == underlined && n == name;
}

CIFont::CharacterData* CIFont::findCharacter(CIUnicodeChar code) {
    if (code.value < (unsigned long)TABLE_SIZE) {
        CharacterData& r = characterTable[code.value];
        // A table slot without a page has not been filled yet; addCharacter on the page sets it in
        // every record.
        return r.page ? &r : nullptr;
    }
    for (CharacterData& r : characterList)
        if (r.code == code) return &r;
    return nullptr;
}

CIFont::CharacterData* CIFont::addCharacter(const CharacterData& record) {
    if (record.code.value < (unsigned long)TABLE_SIZE) {
        characterTable[record.code.value] = record;
        return &characterTable[record.code.value];
    }
    characterList.push_back(record);
    return &characterList.back();
}

CIFont::CharacterData* CIFont::getCharacter(CIUnicodeChar code) {
    if (CharacterData* cached = findCharacter(code)) return cached;
    CIFontCharacter* glyph = fontFile->getCharacter(code, (float)size);
    const CIRect box = glyph->getRect();
    const int w = std::max(0, box.getWidth()), h = std::max(0, box.getHeight());
    Bitmap* page = nullptr;
    // Searches from the newest page back, as that one is the likeliest to have room; older pages
    // can still take small glyphs.
    for (int i = pages.count() - 1; i >= 0 && !page; --i)
        if (pages[i]->canHoldCharacter(w, h)) page = pages[i];
    if (!page) {
        page = new Bitmap();
        pages.append(page);
    }
    // A glyph with an empty box also gets a 3 by 3 cell and a record, so its advance is cached and
    // it is not fetched again.
    const CharacterData record = page->addCharacter(code, glyph, this);
    delete glyph;
    return addCharacter(record);
}

}  // namespace core
