/*
 * Lays text out as a list of placed glyph entries inside a rectangle. Setters that alter the
 * layout raise the changed flag through mapChanged, and update, which getWidth and getHeight also
 * run, then rebuilds the entries. It alternates getRow, which picks the characters of one row,
 * with layoutRow, which places them, and ends with a shift for vertical alignment. Positions are
 * reckoned along the row and across the rows, and turned to the text direction only when an entry
 * is written.
 */
#include "ciFontMap.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

const unsigned long TAB = 9, LINE_FEED = 10, CARRIAGE_RETURN = 13, SPACE = 32;

bool isSpace(CIUnicodeChar c) { return c.value == SPACE; }
bool isLineFeed(CIUnicodeChar c) { return c.value == LINE_FEED; }

}  // namespace

CIFontMap::CIFontMap(CIFont* font)
    : rect(0, 0, 0, 0), color(CIColor4f::white), width(0), height(0), autosizeHorizontal(true),
      autosizeVertical(true), addDots(false), horizontalAlign(CI::LEFT), verticalAlign(CI::TOP),
      direction(DEFAULT), font(font), changed(true) {}

CIFontMap::CIFontMap(CIFont* font, const CIRect& rect, const String& text, const CIColor4f& color,
                     CI::TextAlign horizontal, CI::TextAlign vertical)
    : rect(rect), color(color), text(text), width(0), height(0), autosizeHorizontal(false),
      autosizeVertical(false), addDots(false), horizontalAlign(horizontal), verticalAlign(vertical),
      direction(DEFAULT), font(font), changed(true) {}

CIFontMap::CIFontMap(CIFont* font, const CIRect& rect, const String& text, const CIColor4f& color,
                     bool autosizeHorizontal, bool autosizeVertical)
    : rect(rect), color(color), text(text), width(0), height(0), autosizeHorizontal(autosizeHorizontal),
      autosizeVertical(autosizeVertical), addDots(false), horizontalAlign(CI::LEFT), verticalAlign(CI::TOP),
      direction(DEFAULT), font(font), changed(true) {}

CIFontMap::~CIFontMap() {}

void CIFontMap::mapChanged() { changed = true; }

// Nothing to redo here: entries are placed from the rect's width and height alone, so a move
// without a resize leaves them valid.
void CIFontMap::positionChanged() {}

// ---------------------------------------------------------------- setters

void CIFontMap::setText(const String& t) {
    if (t == text) return;
    text = t;
    mapChanged();
}

void CIFontMap::setFont(CIFont* f) {
    if (f == font) return;
    font = f;
    mapChanged();
}

void CIFontMap::setColor(const CIColor4f& c) {
    bool same = true;
    for (unsigned int i = 0; i < 4; ++i) same = same && c[i] == color[i];
    if (same) return;
    color = c;
    mapChanged();
}

void CIFontMap::setRect(const CIRect& r) {
    if (r == rect) return;
    const bool sameSize = r.getWidth() == rect.getWidth() && r.getHeight() == rect.getHeight();
    rect = r;
    if (sameSize) positionChanged();
    else mapChanged();
}

void CIFontMap::setAutosize(bool h, bool v) {
    if (h == autosizeHorizontal && v == autosizeVertical) return;
    autosizeHorizontal = h;
    autosizeVertical = v;
    mapChanged();
}

void CIFontMap::setAutosizeHorizontal(bool a) { setAutosize(a, autosizeVertical); }

void CIFontMap::setAutosizeVertical(bool a) { setAutosize(autosizeHorizontal, a); }

void CIFontMap::setAddDots(bool a) {
    if (a == addDots) return;
    addDots = a;
    mapChanged();
}

void CIFontMap::setTextAlign(CI::TextAlign h, CI::TextAlign v) {
    if (h == horizontalAlign && v == verticalAlign) return;
    horizontalAlign = h;
    verticalAlign = v;
    mapChanged();
}

void CIFontMap::setHorizontalTextAlign(CI::TextAlign a) { setTextAlign(a, verticalAlign); }

void CIFontMap::setVerticalTextAlign(CI::TextAlign a) { setTextAlign(horizontalAlign, a); }

void CIFontMap::setTextDirection(TextDirection d) {
    if (d == direction) return;
    direction = d;
    mapChanged();
}

int CIFontMap::getWidth() {
    update();
    return width;
}

int CIFontMap::getHeight() {
    update();
    return height;
}

// ---------------------------------------------------------------- rows

int CIFontMap::advanceOf(CIUnicodeChar c) const {
    // These are the same steps layoutRow moves its pen by, so a measured row width matches the
    // placed one as long as the row is not justified.
    if (c.value == TAB) return TAB_WIDTH;
    if (c.value == CARRIAGE_RETURN || c.value == LINE_FEED || !font) return 0;
    return font->getCharacter(c)->getAdvance();
}

// Finds the row that begins at start and sets end to one past its last character; false means no
// text is left. The separator at end is not part of rowWidth. For a row filled word by word, words
// ends one above the number of words placed, because the word that overflowed, the line feed or
// the end of the text is counted too.
bool CIFontMap::getRow(int maxWidth, int& start, int& end, int& rowWidth, int& words) const {
    words = 0;
    const int n = text.getLength();
    if (start >= n) return false;
    if (start < 0) start = 0;
    rowWidth = 0;
    // A negative width turns wrapping off: the whole rest of the text becomes one row, line feeds
    // included.
    if (maxWidth < 0) {
        for (int i = start; i < n; ++i) rowWidth += advanceOf(text.charAt(i));
        end = n;
        return true;
    }
    end = start;
    if (isLineFeed(text.charAt(start))) return true;  // an empty row

    // Words start at the row's first character and at every later space.
    for (int i = start;;) {
        if (i >= n) {
            ++words;
            end = n;
            return true;
        }
        // The search starts one past i, so a space at i becomes the first character of the word
        // that follows it.
        int j = i + 1;
        while (j < n && !isSpace(text.charAt(j)) && !isLineFeed(text.charAt(j))) ++j;
        ++words;
        int w = 0;
        for (int k = i; k < j; ++k) w += advanceOf(text.charAt(k));

        // Only the first word of a row is ever split. With maxWidth 20 and advances of 8, two
        // characters fit (16) and the third would make 24. Taking at least one character keeps end
        // beyond start, without which the loop in update would not advance.
        if (i == start && w > maxWidth) {
            // Split the word: as many characters as fit, at least one.
            int fit = 0, k = i;
            while (k < j) {
                const int a = advanceOf(text.charAt(k));
                if (k > i && fit + a > maxWidth) break;
                fit += a;
                ++k;
            }
            rowWidth = fit;
            end = k;
            return true;
        }
        // Example: "ab cd" with letters 10 wide, a space 5 wide and maxWidth 40. "ab" takes 20, "
        // cd" would add 25, so the row ends at index 2, on the space, and update starts the next
        // row at index 3.
        if (rowWidth + w > maxWidth) return true;  // left for the next row; end is the last word's end
        rowWidth += w;
        end = j;
        if (j < n && isLineFeed(text.charAt(j))) {
            ++words;
            return true;
        }
        i = j;
    }
}

// ---------------------------------------------------------------- layout

void CIFontMap::layoutRow(int start, int end, int rowWidth, int wrapWidth, int penY) {
    const int W = rect.getWidth(), H = rect.getHeight();

    // The gaps a justified row stretches: its spaces after the first word has begun, except a
    // space that ends the row. This is the row's word count minus two for every row that does
    // not begin with a space; a row with no such gap is not justified.
    int firstInk = start;
    while (firstInk < end && isSpace(text.charAt(firstInk))) ++firstInk;
    int gaps = 0;
    for (int i = firstInk; i < end - 1; ++i)
        if (isSpace(text.charAt(i))) ++gaps;

    float x0 = 0;
    bool justified = false;
    switch (horizontalAlign) {
    case CI::CENTER: x0 = (float)(wrapWidth / 2 - rowWidth / 2); break;
    case CI::RIGHT: x0 = (float)(wrapWidth - rowWidth); break;
    // Only a row that fills at least three quarters of the wrap width is stretched: at 200, a row
    // of 150 is, one of 149 stays left-aligned.
    case CI::BLOCK: justified = gaps > 0 && (float)rowWidth >= (float)wrapWidth * 0.75f; break;
    default: break;
    }

    float pen = 0;
    for (int i = start; i < end; ++i) {
        const CIUnicodeChar c = text.charAt(i);
        if (c.value == TAB) {
            pen += (float)TAB_WIDTH;
            continue;
        }
        if (c.value == CARRIAGE_RETURN || c.value == LINE_FEED) continue;
        CIFont::CharacterData* g = font->getCharacter(c);
        // The pen stays a float and is rounded per glyph, so the fractions of stretched gaps do
        // not add up to a drift.
        const int gx = (int)std::floor(pen + x0 + 0.5f);
        const int bx = g->getBearingX(), by = g->getBearingY(), cw = g->getWidth(), ch = g->getHeight();
        Entry e;
        e.direction = direction;
        e.glyph = g;
        // The default case gives the upright box. DOWNSIDE is that box turned by half: with W 100,
        // a box at x 10 and 8 wide lands at 82. The two sideways cases swap the axes, and so width
        // and height as well.
        switch (direction) {
        case DOWNSIDE: e.x = W - gx - bx - cw; e.y = H - penY - by; e.width = cw; e.height = ch; break;
        case LEFTSIDE: e.x = penY + by - ch; e.y = H - gx - bx - cw; e.width = ch; e.height = cw; break;
        case RIGHTSIDE: e.x = W - penY - by; e.y = gx + bx; e.width = ch; e.height = cw; break;
        default: e.x = gx + bx; e.y = penY + by - ch; e.width = cw; e.height = ch; break;
        }
        entries.append(e);
        // x0 is left out, so width measures the text itself and not where alignment puts it.
        width = std::max(width, (int)(pen + (float)bx + (float)cw));

        const float advance = (float)g->getAdvance();
        // Each gap gets its own advance plus an equal share of the slack. With wrapWidth 200,
        // rowWidth 170, three gaps and a space advance of 5, the step is (30 + 15) / 3 = 15.
        if (justified && isSpace(c) && i >= firstInk && i != end - 1)
            pen += ((float)(wrapWidth - rowWidth) + advance * (float)gaps) / (float)gaps;
        else
            pen += advance;
    }
}

bool CIFontMap::update() {
    // Without a font the flag stays raised, so the layout is still due once a font is set.
    if (!changed || !font) return false;
    entries.clear();
    width = height = 0;
    const bool sideways = direction == LEFTSIDE || direction == RIGHTSIDE;
    // Sideways text runs along the rect's height, so that is where its rows wrap.
    const int wrapWidth = sideways ? rect.getHeight() : rect.getWidth();
    const int lineHeight = font->getLineHeight();

    int penY = 0, start = 0, end = 0, rowWidth = 0, words = 0;
    while (getRow(wrapWidth, start, end, rowWidth, words)) {
        // penY moves before the row is placed, because glyphs are positioned up from the row's
        // lower reference line and not down from its top.
        penY += lineHeight;
        height = std::max(height, penY);
        layoutRow(start, end, rowWidth, wrapWidth, penY);
        // A row that ended at a space or line feed drops it; a split word goes on at end.
        const bool separator =
            end < text.getLength() && (isSpace(text.charAt(end)) || isLineFeed(text.charAt(end)));
        // Only one separator is dropped per row: "a", two line feeds and "b" give three rows with
        // an empty one between. A single line feed at the very end adds no row.
        start = separator ? end + 1 : end;
    }

    width += 2;
    height += 2;
    // Up to here width runs along the rows and height across them; the swap turns both into the
    // rect's axes, which the offset below relies on.
    if (sideways) std::swap(width, height);

    if (verticalAlign != CI::TOP) {
        // The free space is taken in the direction the rows stack. With a rect height of 100 and a
        // text height of 40 it is 60, or 30 when centred. Text taller than the rect gives a
        // negative offset and sticks out at the start.
        int offset = sideways ? rect.getWidth() - width : rect.getHeight() - height;
        if (verticalAlign == CI::CENTER) offset /= 2;
        for (Entry& e : entries) {
            switch (direction) {
            case DOWNSIDE: e.y -= offset; break;
            case LEFTSIDE: e.x += offset; break;
            case RIGHTSIDE: e.x -= offset; break;
            default: e.y += offset; break;
            }
        }
    }
    changed = false;
    return true;
}

}  // namespace core
