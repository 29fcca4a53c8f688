// Bitmaps: a size and an ordered list of typed pixel channels, with drawing, sampling,
// resampling and file loading; plus the line rasterizer. A bitmap owns its channels.
#pragma once

#include "ciArray.h"
#include "ciBitmapChannel.h"
#include "ciBlendModes.h"
#include "ciColor.h"
#include "ciGradient.h"
#include "ciPoint.h"
#include "ciRect.h"
#include "ciString.h"

namespace core {

class CIBase;
class CIBitmap;
class CIFont;

namespace CI {
enum TextAlign : int;  // in ciFontMap.h, with its values
}

// Steps along a line one pixel at a time (Bresenham-style error counters).
class CILineRasterizer {
public:
    CILineRasterizer();
    CILineRasterizer(CIPoint<int> from, CIPoint<int> to, bool includeEnd);

    void reset(CIPoint<int> from, CIPoint<int> to, bool includeEnd);
    // False once every point is out; else the current point, then steps on.
    bool next(CIPoint<int>& point);
    CIPoint<int> getPoint() const { return CIPoint<int>(x, y); }

    bool includeEnd;
    int  stepCounter;
    int  dx, dy;          // absolute deltas
    int  xStep, yStep;    // -1, 0 or +1
    int  xError, yError;
    int  stepCount;
    int  x, y;            // the current point
};

// A filter that works on a whole bitmap.
class CIBitmapFilter {
public:
    virtual bool apply(CIBitmap* bitmap) = 0;
    virtual ~CIBitmapFilter() {}
};

// Parameter record of the renderer's bitmap events.
struct CIBitmapEventParameters {
    CIBase*   sender;  // not owned
    CIBitmap* bitmap;  // not owned
};

class CIBitmap {
public:
    CIBitmap();
    // Empty, then loadFromFile(path).
    CIBitmap(const String& path);
    // Virtual: atlas pages derive from CIBitmap and are deleted through it.
    virtual ~CIBitmap();
    CIBitmap(const CIBitmap&) = delete;
    CIBitmap& operator=(const CIBitmap&) = delete;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    // Nothing when the size is unchanged; else every channel is resized (contents lost).
    void setSize(int w, int h);

    // Channels. getChannel and getMainChannel give null for a missing index.
    int              getChannelCount() const { return channels.count(); }
    bool             hasChannels() const { return channels.count() > 0; }
    CIBitmapChannel* getChannel(int i) const;
    CIBitmapChannel* getMainChannel() const;
    // Replaces entry i and deletes the channel it held; returns the new one (null, and nothing
    // changes, when that channel is listed at another entry). Owned from then on.
    CIBitmapChannel* setChannel(int i, CIBitmapChannel* channel);
    // Appends (owned from then on); a channel already listed is not added again.
    // In a bitmap that has a size, a new channel (here or in setChannel) takes that size.
    CIBitmapChannel* addChannel(CIBitmapChannel* channel);
    CIBitmapChannel* addChannel(CIBitmapChannel::Type type, CIBitmapChannel::Name name);
    CIBitmapChannel* addChannel(CIBitmapChannel::Type type, int components);
    // A new 0 x 0 channel of the class the pair names; null when there is none.
    static CIBitmapChannel* getNewChannel(CIBitmapChannel::Type type, CIBitmapChannel::Name name);
    static CIBitmapChannel* getNewChannel(CIBitmapChannel::Type type, int components);
    void clearChannels();
    // Zeroes every channel.
    void clear();

    // Clip area. With the flag set (or a non-empty polygon) only pixels inside the polygon.
    bool   contains(int x, int y) const;
    bool   contains(CIPoint<int> p) const { return contains(p.x, p.y); }
    CIRect getClipAreaRect() const;

    // Drawing: every write goes through setPixel, is clipped by contains and reaches
    // every channel. Rectangle bounds are inclusive. One call blends each pixel once: the
    // corners of drawRect and the pixels that segments of a polyline or polygon share.
    // Lines are clipped to the bitmap before they are stepped, so any length is cheap.
    void setPixel(int x, int y, CIColorBase<unsigned char>* color, CIBlendModes::Mode mode, float alpha);
    void setPixel(int x, int y, CIColorBase<float>* color, CIBlendModes::Mode mode, float alpha);
    void drawRect(CIRect rect, CIColorBase<unsigned char>* color, CIBlendModes::Mode mode, float alpha);
    void drawRect(CIRect rect, CIColorBase<float>* color, CIBlendModes::Mode mode, float alpha);
    void fillRect(CIRect rect, CIColorBase<unsigned char>* color, CIBlendModes::Mode mode, float alpha);
    void fillRect(CIRect rect, CIColorBase<float>* color, CIBlendModes::Mode mode, float alpha);
    void drawLine(CIPoint<int> from, CIPoint<int> to, CIColorBase<unsigned char>* color,
                  CIBlendModes::Mode mode, float alpha);
    void drawLine(CIPoint<int> from, CIPoint<int> to, CIColorBase<float>* color,
                  CIBlendModes::Mode mode, float alpha);
    void drawLine(const CIArray<CIPoint<int> >& points, CIColorBase<unsigned char>* color,
                  CIBlendModes::Mode mode, float alpha);
    void drawLine(const CIArray<CIPoint<int> >& points, CIColorBase<float>* color,
                  CIBlendModes::Mode mode, float alpha);
    void drawPolygon(const CIArray<CIPoint<int> >& points, CIColorBase<unsigned char>* color,
                     CIBlendModes::Mode mode, float alpha);
    void drawPolygon(const CIArray<CIPoint<int> >& points, CIColorBase<float>* color,
                     CIBlendModes::Mode mode, float alpha);
    void drawGradient(CIGradient gradient, CIBlendModes::Mode mode, float alpha);
    // Mixes colour in with alpha from component 0 of alphaChannel at (sx + i, sy + j);
    // source pixels outside the channel count as alpha 0.
    void drawByAlpha(int x, int y, CIColorBase<float>* color, CIBitmapChannel* alphaChannel,
                     int sx, int sy, int w, int h);
    // Copies (or mixes by the source's alpha; opaque for sources without one) every
    // channel the two bitmaps share.
    void draw(int x, int y, CIBitmap* src, int sx, int sy, int w, int h, bool blend);
    void draw(int x, int y, CIBitmap* src, bool blend);

    // Sampling of the main channel; without a channel (0, 0, 0, 0). asColor4f reads
    // (0, 0, 0, 0) outside the bitmap; the UV samplers clamp to the edge texels (NaN: zeros).
    CIColor4f asColor4f(int x, int y) const;
    CIColor4f atUVNearest(float u, float v) const;
    CIColor4f atUVLinear(float u, float v) const;
    // lookup: made by createCubicLookup (null: the weights are computed with B = C = 1/3).
    CIColor4f atUVBicubic(float u, float v, CIBitmap* lookup) const;
    static CIColor4f cubicFilter(float t, CIColor4f c0, CIColor4f c1, CIColor4f c2, CIColor4f c3,
                                 CIBitmap* lookup);
    static float mitchellNetravali(float x, float B, float C);
    // A size x 1 bitmap with one CIBitmapChannel4f of filter weights; owned by the caller.
    // Null for a size below 1.
    static CIBitmap* createCubicLookup(int size, float B, float C);

    // Area-weighted box filter; every channel keeps its class.
    void resize(int w, int h);

    bool loadFromFile(const String& path);
    bool saveToFile(const String& path);

    // Text, laid out as CIFontMap lays it out (rows broken at line feeds and, where a width is
    // given, at spaces) and drawn in direction DEFAULT: each glyph's atlas coverage is mixed into
    // every channel with the colour (mode Mix, alpha = coverage x the colour's alpha) through
    // setPixel, so the clip area applies. The result is the laid-out width (CIFontMap::getWidth:
    // the ink width + 2, so 2 for an empty text), 0 and nothing drawn without a face.
    // At (x, y), the top-left of the first row; rows only at line feeds.
    int drawText(CIFont* font, const String& text, int x, int y,
                 const CIColor4f& color = CIColor4f::white);
    // Wrapped at the rect's width, align (LEFT, CENTER, RIGHT, BLOCK) per row, from the rect's
    // top; nothing is drawn outside the rect (right and bottom exclusive).
    int drawText(CIFont* font, const String& text, CIRect rect, CI::TextAlign align,
                 const CIColor4f& color = CIColor4f::white);
    // In a column `width` wide at (x, y): with wrap the rows break at that width, without it only
    // at line feeds; each row aligned in the column (a row wider than the column starts at x).
    // The result is the widest row's laid-out width.
    int drawText(CIFont* font, const String& text, int width, bool wrap, CI::TextAlign align, int x, int y,
                 const CIColor4f& color = CIColor4f::white);

    // Declared for compatibility; they change nothing.
    void applyLevels(CIColorBase<float>* inBlack, CIColorBase<float>* inWhite,
                     CIColorBase<float>* outBlack, CIColorBase<float>* outWhite);
    void applyLevels(CIColorBase<unsigned char>* inBlack, CIColorBase<unsigned char>* inWhite,
                     CIColorBase<unsigned char>* outBlack, CIColorBase<unsigned char>* outWhite);
    // The filter's result; false without a filter.
    bool applyFilter(CIBitmapFilter* filter);

    // Public clip state; nothing in the class sets it.
    CIArray<CIPoint<int> > clipPolygon;
    bool                   clipEnabled;

private:
    template <typename C> void setPixelT(int x, int y, C* color, CIBlendModes::Mode mode, float alpha);
    template <typename C> void drawRectT(const CIRect& r, C* color, CIBlendModes::Mode mode, float alpha);
    template <typename C> void fillRectT(const CIRect& r, C* color, CIBlendModes::Mode mode, float alpha);
    template <typename C> void drawLineT(CIPoint<int> from, CIPoint<int> to, C* color,
                                         CIBlendModes::Mode mode, float alpha);
    template <typename C> void drawPathT(const CIArray<CIPoint<int> >& points, bool closed, C* color,
                                         CIBlendModes::Mode mode, float alpha);

    void adopt(CIBitmapChannel* channel) const;
    bool lists(const CIBitmapChannel* channel) const;

    int width;
    int height;
    CIArray<CIBitmapChannel*> channels;  // owned; channel 0 is the main channel
};

}  // namespace core
