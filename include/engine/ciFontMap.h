// Text layout: a block of text laid out in a rectangle with one face (CIFontMap). Rows are
// broken at spaces and line feeds (a word wider than the rectangle is split), aligned
// horizontally and vertically, in one of four directions. The result is a list of placed
// glyph cells; layout is lazy and runs when the extent is asked for or the text is drawn.
// A map does not own its face. Main thread only.
#pragma once

#include "ciArray.h"
#include "ciColor.h"
#include "ciFont.h"
#include "ciRect.h"
#include "ciString.h"

namespace core {

namespace CI {
// Horizontal values (LEFT .. BLOCK) and vertical ones (TOP, BOTTOM; CENTER serves both).
enum TextAlign : int { LEFT = 0, CENTER = 1, RIGHT = 2, BLOCK = 3, TOP = 4, BOTTOM = 5 };
}  // namespace CI

class CIFontMap {
public:
    // DEFAULT left to right; DOWNSIDE turned 180 degrees; LEFTSIDE a quarter turn counter-
    // clockwise (read bottom to top); RIGHTSIDE a quarter turn clockwise (read top to bottom).
    enum TextDirection : int { DEFAULT = 0, DOWNSIDE = 1, LEFTSIDE = 2, RIGHTSIDE = 3 };

    // One placed glyph cell in pixels, relative to the rect's top-left corner, y down.
    struct Entry {
        TextDirection direction;        // the map's direction at layout time
        int x, y, width, height;
        CIFont::CharacterData* glyph;   // not owned: the face's record
    };

    // Empty text, rect (0, 0, 0, 0), white, autosize on, left and top.
    explicit CIFontMap(CIFont* font = nullptr);
    CIFontMap(CIFont* font, const CIRect& rect, const String& text, const CIColor4f& color,
              CI::TextAlign horizontal, CI::TextAlign vertical);
    CIFontMap(CIFont* font, const CIRect& rect, const String& text, const CIColor4f& color,
              bool autosizeHorizontal, bool autosizeVertical);
    virtual ~CIFontMap();

    // Called by the setters when a value really changes. mapChanged asks for a new layout;
    // positionChanged (a move without resize) needs none, since drawing translates.
    virtual void mapChanged();
    virtual void positionChanged();

    void setText(const String& text);
    void setFont(CIFont* font);
    void setColor(const CIColor4f& color);
    // Equal: nothing. Same size: positionChanged. Otherwise mapChanged.
    void setRect(const CIRect& rect);
    void setAutosize(bool horizontal, bool vertical);
    void setAutosizeHorizontal(bool autosize);
    void setAutosizeVertical(bool autosize);
    void setAddDots(bool addDots);
    void setTextAlign(CI::TextAlign horizontal, CI::TextAlign vertical);
    void setHorizontalTextAlign(CI::TextAlign align);
    void setVerticalTextAlign(CI::TextAlign align);
    void setTextDirection(TextDirection direction);

    const String&    getText() const { return text; }
    CIFont*          getFont() const { return font; }
    bool             hasFont() const { return font != nullptr; }
    const CIColor4f& getColor() const { return color; }
    const CIRect&    getRect() const { return rect; }
    int              getLeft() const { return rect.left; }
    int              getTop() const { return rect.top; }
    // Stored and reported; the layout does not use them.
    bool             getAutosizeHorizontal() const { return autosizeHorizontal; }
    bool             getAutosizeVertical() const { return autosizeVertical; }
    bool             getAddDots() const { return addDots; }
    CI::TextAlign    getHorizontalTextAlign() const { return horizontalAlign; }
    CI::TextAlign    getVerticalTextAlign() const { return verticalAlign; }
    TextDirection    getTextDirection() const { return direction; }
    bool             isChanged() const { return changed; }

    // The extent of the laid-out text (laid out first when needed): the rows' ink width and
    // line heights plus 2, swapped for LEFTSIDE and RIGHTSIDE. Kept as it was without a face.
    int getWidth();
    int getHeight();

    // Lays the text out when it changed and a face is set; false when nothing was done.
    bool update();

    const CIArray<Entry>& getEntries() const { return entries; }
    int                   getEntryCount() const { return entries.count(); }

    // One row from start: true and [start, end) with its width (sum of advances; a tab counts
    // 20, a carriage return 0) and word count, false once start is past the text. The count
    // includes the word that ended the row (or the text's end). A negative maxWidth takes the
    // whole rest of the text.
    bool getRow(int maxWidth, int& start, int& end, int& rowWidth, int& words) const;

    static const int TAB_WIDTH = 20;

protected:
    // Pixels the character moves the pen by when measured and placed.
    int advanceOf(CIUnicodeChar c) const;

    CIRect         rect;
    CIColor4f      color;
    String         text;
    int            width, height;
    bool           autosizeHorizontal, autosizeVertical, addDots;
    CI::TextAlign  horizontalAlign, verticalAlign;
    TextDirection  direction;
    CIFont*        font;      // not owned; null: nothing is laid out
    bool           changed;   // layout needed
    CIArray<Entry> entries;

private:
    void layoutRow(int start, int end, int rowWidth, int wrapWidth, int penY);
};

}  // namespace core
