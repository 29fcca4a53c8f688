/*
 * A bitmap is a list of owned channels that share one size, with code to draw on it, sample it,
 * resample it, and load or save it. Shapes, gradients and text end in setPixelT, which asks
 * contains for bounds and clip polygon and then blends into each channel; copying from another
 * bitmap makes the same test but pairs channels by index. Lines and paths take their pixels from
 * ClippedLine, a closed form of the stepping in CILineRasterizer. Sampling reads channel 0. The
 * size and the channels change together in setSize and resize, and channels that join later are
 * fitted by adopt.
 */
#include "ciBitmap.h"

#include "ciBitmapIO.h"
#include "ciFontMap.h"
#include "ciGradient.h"
#include "ciIntersectionTest.h"
#include "ciLog.h"
#include "ciStream.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace core {

namespace {

// A sample position as a texel index clamped to 0..size-1; false for NaN.
bool edgeIndex(float f, int size, int& index) {
    // NaN is the one value unequal to itself. It has to leave here, because converting it to int
    // below would be undefined.
    if (f != f) return false;
    const float last = static_cast<float>(size - 1);
    // Both ends are compared before the cast, so infinities and values beyond int never reach the
    // conversion. With size 4, -2.0 gives 0, 2.7 gives 2 and 9.0 gives 3.
    index = f <= 0.0f ? 0 : (f >= last ? size - 1 : static_cast<int>(f));
    return true;
}

// The points of the rasterizer's line from `from` to `to`, both ends included, that lie
// in 0 <= x < w, 0 <= y < h, in drawing order. Where the line enters and leaves the box is
// computed, not stepped to, so a line of any length costs only its visible pixels.
//
// After t steps the rasterizer has moved n(d, t) = floor((d (t + 1) - 1) / S) times along an
// axis with delta d, S being the larger delta, and its error counter holds d (t + 1) - S n.
class ClippedLine {
public:
    // The two clip calls narrow the same [first, last], so what remains is the steps where x and y
    // are both inside. When from equals to, S is 0, but clip and moves then return early for a
    // zero delta and nothing is divided by S or d. One step, t = 0, is left.
    ClippedLine(CIPoint<int> from, CIPoint<int> to, int w, int h) : x0(from.x), y0(from.y) {
        const long long ddx = static_cast<long long>(to.x) - from.x, ddy = static_cast<long long>(to.y) - from.y;
        sx = ddx < 0 ? -1 : (ddx > 0 ? 1 : 0);
        sy = ddy < 0 ? -1 : (ddy > 0 ? 1 : 0);
        dx = static_cast<Wide>(ddx < 0 ? -ddx : ddx);
        dy = static_cast<Wide>(ddy < 0 ? -ddy : ddy);
        S = std::max(dx, dy);
        first = 0;
        last = S;
        visible = w > 0 && h > 0 && clip(x0, sx, dx, w) && clip(y0, sy, dy, h) && first <= last;
    }

    template <typename F>
    void forEach(F plot) const {
        if (!visible) return;
        // Position and error counters are computed directly for step first, so the loop continues
        // as if it had walked there from the start. For first = 0 the counters are dx and dy, the
        // values CILineRasterizer::reset starts with.
        long long x = x0 + sx * static_cast<long long>(moves(dx, first));
        long long y = y0 + sy * static_cast<long long>(moves(dy, first));
        long long ex = static_cast<long long>(dx * (first + 1) - S * moves(dx, first));
        long long ey = static_cast<long long>(dy * (first + 1) - S * moves(dy, first));
        const long long stepCount = static_cast<long long>(S);
        // For a nonzero delta the counter stays in 1..S between steps. Adding a delta of at most S
        // gives at most 2 S, so a single subtraction restores the range and an axis moves at most
        // once per step.
        for (Wide t = first; t <= last; ++t) {
            plot(static_cast<int>(x), static_cast<int>(y));
            ex += static_cast<long long>(dx);
            ey += static_cast<long long>(dy);
            if (ex > stepCount) {
                ex -= stepCount;
                x += sx;
            }
            if (ey > stepCount) {
                ey -= stepCount;
                y += sy;
            }
        }
    }

private:
    // Two int coordinates can differ by as much as 4294967295, so products such as d (t + 1) and k
    // S can exceed the signed 64-bit range.
    __extension__ typedef unsigned __int128 Wide;

    // For d = 2 and S = 5 the steps 0 to 5 give 0, 0, 1, 1, 1, 2 moves. firstWith inverts this by
    // rounding (k S + 1) / d up and taking one off: k = 1 gives 7 / 2 - 1 = 2 and k = 2 gives 12 /
    // 2 - 1 = 5.
    Wide moves(Wide d, Wide t) const { return d == 0 ? 0 : (d * (t + 1) - 1) / S; }
    // The first step after which the line has moved k times along the axis (d > 0, k <= d).
    Wide firstWith(Wide d, Wide k) const { return (k * S + 1 + d - 1) / d - 1; }

    // Narrows [first, last] to the steps whose coordinate lies in 0..limit-1.
    bool clip(long long start, int step, Wide d, long long limit) {
        // A coordinate that never changes is inside for the whole line or for none of it, so there
        // is no range to narrow.
        if (d == 0) return start >= 0 && start < limit;
        // The range of move counts that keeps the coordinate inside.
        long long lo = step > 0 ? -start : start - (limit - 1);
        // Moving right from -3 with limit 10, the coordinate is inside from 3 moves (x = 0) up to
        // 12 moves (x = 9).
        long long hi = step > 0 ? limit - 1 - start : start;
        // A start already inside, or past the near edge, gives a negative lower bound, while move
        // counts begin at 0.
        if (lo < 0) lo = 0;
        // Either the line starts beyond the far edge and moves away, or it ends before it reaches
        // the box. This also guarantees k <= d for the firstWith call below.
        if (hi < lo || static_cast<Wide>(lo) > d) return false;
        first = std::max(first, firstWith(d, static_cast<Wide>(lo)));
        // The last visible step is the one just before move hi + 1. If the line makes no more than
        // hi moves it ends inside, and last stays as it is.
        if (static_cast<Wide>(hi) < d) last = std::min(last, firstWith(d, static_cast<Wide>(hi) + 1) - 1);
        return true;
    }

    // The start point is kept in 64 bits so that the edge distances in clip and the positions in
    // forEach are computed without int overflow.
    long long x0, y0;
    int sx, sy;
    Wide dx, dy, S;
    Wide first, last;
    bool visible;
};

// Keeps a coordinate difference well inside int so the rasterizer's error sums cannot overflow.
int clampDelta(long long d) {
    // The rasterizer's error sums reach at most twice the larger delta, which with this limit is
    // about half of INT_MAX.
    const long long limit = INT_MAX / 4;
    return static_cast<int>(std::max(-limit, std::min(limit, d)));
}

// A null channel gives a default-constructed colour, so callers need no check of their own.
CIColor4f readPixel(CIBitmapChannel* channel, int x, int y) {
    CIColor4f c;
    if (channel) channel->get(x, y, &c);
    return c;
}

// [first, last) of offsets i in 0..count-1 with 0 <= base + i < limit, for every pair given.
void overlap(long long count, long long base, long long limit, long long& first, long long& last) {
    // The bounds are only ever narrowed, so a caller starts with 0 and count and may call once per
    // constraint. Count 10, base -3 and limit 5 give [3, 8), which is coordinates 0 to 4. Without
    // an overlap last ends at or below first and the caller's loop does not run.
    first = std::max(first, -base);
    last = std::min(last, std::min(count, limit - base));
}

// The RGBA, RGB or single-component class of one component type; null for another name.
template <typename C4, typename C3, typename C1>
CIBitmapChannel* newChannel(CIBitmapChannel::Name name) {
    // The caller owns the new channel.
    switch (static_cast<int>(name)) {
    case 0: return new C4();
    case 1: return new C3();
    case 2: return new C1();
    }
    return nullptr;
}

// Zero components, so a read outside the channel leaves zeros rather than the last pixel.
void zero(CIMultiColorf& c) {
    for (int k = 0; k < c.getChannelCount(); ++k) c.setChannel(k, 0.0f);
}

// The B and C that cubicFilter uses when it has no lookup table. A table made by createCubicLookup
// carries its own pair instead.
const float kDefaultCubicB = 1.0f / 3.0f;
const float kDefaultCubicC = 1.0f / 3.0f;

}  // namespace

// ---------------------------------------------------------------------------------------
// Channels

void CIBitmapChannel::logAllocationFailure(int w, int h) {
    CILog::getDefaultLog()->info() << "[Bitmap] Cannot allocate a channel of " << w << " x " << h << " pixels"
                                   << CILog::endl;
}

// ---------------------------------------------------------------------------------------
// Line rasterizer

CILineRasterizer::CILineRasterizer() {
    // A degenerate line with its end included, so next yields the single point (0, 0).
    reset(CIPoint<int>(0, 0), CIPoint<int>(0, 0), true);
}

CILineRasterizer::CILineRasterizer(CIPoint<int> from, CIPoint<int> to, bool includeEnd) {
    reset(from, to, includeEnd);
}

// The direction goes into the step signs and the deltas become absolute, which lets next treat
// every octant alike. The larger delta is the number of steps, so its axis moves on each one.
void CILineRasterizer::reset(CIPoint<int> from, CIPoint<int> to, bool end) {
    includeEnd = end;
    dx = clampDelta(static_cast<long long>(to.x) - from.x);
    dy = clampDelta(static_cast<long long>(to.y) - from.y);
    xStep = dx < 0 ? -1 : (dx > 0 ? 1 : 0);
    yStep = dy < 0 ? -1 : (dy > 0 ? 1 : 0);
    if (dx < 0) dx = -dx;
    if (dy < 0) dy = -dy;
    stepCount = std::max(dx, dy);
    // The counters start at one delta rather than zero, as if a step had already been added. From
    // (0, 0) to (5, 2) this gives y = 0, 0, 1, 1, 1, 2 for x = 0 to 5.
    xError = dx;
    yError = dy;
    stepCounter = 0;
    x = from.x;
    y = from.y;
}

bool CILineRasterizer::next(CIPoint<int>& point) {
    // With the end included there are stepCount + 1 points, otherwise stepCount, so a line from a
    // point to itself gives one point or none. The output point is left untouched when the line is
    // finished.
    if (includeEnd ? stepCounter > stepCount : stepCounter >= stepCount) return false;
    // The current position is handed out before the counters advance, which makes the start the
    // first point.
    point = CIPoint<int>(x, y);
    xError += dx;
    yError += dy;
    if (xError > stepCount) {
        xError -= stepCount;
        x += xStep;
    }
    if (yError > stepCount) {
        yError -= stepCount;
        y += yStep;
    }
    ++stepCounter;
    return true;
}

// ---------------------------------------------------------------------------------------
// Construction, size and channels

CIBitmap::CIBitmap() : clipEnabled(false), width(0), height(0) {}

// A constructor cannot return the result of the load, so a failure shows only in the log. The size
// is set first because loading works on this object.
CIBitmap::CIBitmap(const String& path) : clipEnabled(false), width(0), height(0) {
    loadFromFile(path);
}

CIBitmap::~CIBitmap() {
    // The bitmap owns its channels, so they are deleted with it.
    clearChannels();
}

void CIBitmap::setSize(int w, int h) {
    // An unchanged size leaves the channels and their contents alone. This relies on adopt having
    // sized any channel that joined since the last change.
    if (w == width && h == height) return;
    // A negative size is ignored as a whole, so neither dimension changes.
    if (w < 0 || h < 0) return;
    for (int i = 0; i < channels.count(); ++i)
        if (channels[i]) channels[i]->setSize(w, h);
    width = w;
    height = h;
}

CIBitmapChannel* CIBitmap::getChannel(int i) const {
    // An index out of range gives null, which is also how getMainChannel reports a bitmap without
    // channels.
    return (i >= 0 && i < channels.count()) ? channels[i] : nullptr;
}

CIBitmapChannel* CIBitmap::getMainChannel() const {
    return getChannel(0);
}

// A channel joining a bitmap that has a size takes that size, so drawing and uploads reach it.
void CIBitmap::adopt(CIBitmapChannel* channel) const {
    if (channel && (width > 0 || height > 0)) channel->setSize(width, height);
}

bool CIBitmap::lists(const CIBitmapChannel* channel) const {
    for (int i = 0; i < channels.count(); ++i)
        if (channels[i] == channel) return true;
    return false;
}

CIBitmapChannel* CIBitmap::setChannel(int i, CIBitmapChannel* channel) {
    // The bitmap takes ownership of the channel on success and deletes the one it replaces. If
    // null comes back for a channel that was passed in, it was refused and still belongs to the
    // caller. Passing null empties the slot but keeps the list length, which is why loops over the
    // channels test for null.
    if (i < 0 || i >= channels.count()) return nullptr;
    CIBitmapChannel* old = channels[i];
    // Setting the channel that already sits in this slot counts as success. The duplicate test
    // below would refuse it.
    if (old == channel) return channel;
    // Listed twice it would be deleted twice.
    if (channel && lists(channel)) return nullptr;
    adopt(channel);
    channels[i] = channel;
    delete old;
    return channel;
}

CIBitmapChannel* CIBitmap::addChannel(CIBitmapChannel* channel) {
    // Null passes straight through, so the overloads below return null when no class fits their
    // arguments. A channel already listed is returned without being appended again.
    if (!channel || lists(channel)) return channel;
    adopt(channel);
    channels.append(channel);
    return channel;
}

CIBitmapChannel* CIBitmap::addChannel(CIBitmapChannel::Type type, CIBitmapChannel::Name name) {
    return addChannel(getNewChannel(type, name));
}

CIBitmapChannel* CIBitmap::addChannel(CIBitmapChannel::Type type, int components) {
    return addChannel(getNewChannel(type, components));
}

CIBitmapChannel* CIBitmap::getNewChannel(CIBitmapChannel::Type type, CIBitmapChannel::Name name) {
    // The result is not attached to any bitmap, and the caller owns it until it is given to
    // addChannel or setChannel.
    switch (static_cast<int>(type)) {
    case 0: return newChannel<CIBitmapChannel4f, CIBitmapChannel3f, CIBitmapChannel1f>(name);
    case 2: return newChannel<CIBitmapChannel4ub, CIBitmapChannel3ub, CIBitmapChannel1ub>(name);
    case 3: return newChannel<CIBitmapChannel4h, CIBitmapChannel3h, CIBitmapChannel1h>(name);
    }
    return nullptr;  // no class for doubles or unknown types
}

CIBitmapChannel* CIBitmap::getNewChannel(CIBitmapChannel::Type type, int components) {
    // Component counts 4, 3 and 1 map to names 0, 1 and 2. There is no two-component class, so 2
    // gives null like other counts.
    switch (components) {
    case 4: return getNewChannel(type, static_cast<CIBitmapChannel::Name>(0));
    case 3: return getNewChannel(type, static_cast<CIBitmapChannel::Name>(1));
    case 1: return getNewChannel(type, static_cast<CIBitmapChannel::Name>(2));
    }
    return nullptr;
}

void CIBitmap::clearChannels() {
    // Width and height stay as they are, so channels added afterwards still take the old size
    // through adopt. The list is emptied after the deletes, which keeps the destructor from
    // deleting them again.
    for (int i = 0; i < channels.count(); ++i) delete channels[i];
    channels.clear();
}

void CIBitmap::clear() {
    // Unlike clearChannels this keeps the channel objects and the size, and passes the clearing on
    // to each channel.
    for (int i = 0; i < channels.count(); ++i)
        if (channels[i]) channels[i]->clear();
}

// ---------------------------------------------------------------------------------------
// Clip area

bool CIBitmap::contains(int x, int y) const {
    // The cheap bounds test comes first and holds whatever the clip state is.
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    // An enabled clip without points rejects every pixel. A polygon with points is tested whatever
    // clipEnabled says.
    if (!clipEnabled && clipPolygon.empty()) return true;
    if (clipPolygon.empty()) return false;
    return CIIntersectionTest::pointInPoly2D(CIPoint<int>(x, y), clipPolygon);
}

CIRect CIBitmap::getClipAreaRect() const {
    // Right and bottom are inclusive here, as in drawRect and fillRect, hence the - 1.
    if (clipPolygon.empty()) return CIRect(0, 0, width - 1, height - 1);
    // The box starts inverted so that the points pull it into shape: (2, 3) and (8, 5) in a 20 x
    // 10 bitmap give 2, 3, 8, 5. Points outside the bitmap can push it past the edges, so users
    // must still limit it, as drawGradient does.
    CIRect r(width, height, 0, 0);
    for (size_t i = 0; i < clipPolygon.size(); ++i) {
        const CIPoint<int>& p = clipPolygon[i];
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

// ---------------------------------------------------------------------------------------
// Drawing

template <typename C>
void CIBitmap::setPixelT(int x, int y, C* color, CIBlendModes::Mode mode, float alpha) {
    // This is the gate for the drawing methods that pass a colour: a null colour or a pixel
    // outside the clip area has no effect, so callers may hand over positions unchecked.
    if (!color || !contains(x, y)) return;
    for (int i = 0; i < channels.count(); ++i)
        if (channels[i]) channels[i]->blend(x, y, color, mode, alpha);
}

// Loops are limited to the bitmap: everything outside would be rejected by contains.
// Each outline pixel is blended once, corners included.
template <typename C>
void CIBitmap::drawRectT(const CIRect& r, C* color, CIBlendModes::Mode mode, float alpha) {
    // Only the loop variable is limited. The fixed edge is passed on as given, so an edge outside
    // the bitmap is rejected rather than moved onto the border.
    const int x0 = std::max(r.left, 0), x1 = std::min(r.right, width - 1);
    const int y0 = std::max(r.top, 0), y1 = std::min(r.bottom, height - 1);
    // The top and bottom rows, then the two columns without the rows' pixels.
    const bool rows = r.left <= r.right;
    for (int x = x0; x <= x1; ++x) {
        setPixelT(x, r.top, color, mode, alpha);
        // A rectangle one pixel high has a single row, and blending it twice would show with a
        // partial alpha. The column loop guards a width of one the same way.
        if (r.bottom != r.top) setPixelT(x, r.bottom, color, mode, alpha);
    }
    for (int y = y0; y <= y1; ++y) {
        // The corners were blended with the rows. When left is greater than right the row loop
        // drew nothing, so the columns keep their end pixels. A rectangle 0..3 by 0..2 blends 8
        // pixels in rows and 2 in columns.
        if (rows && (y == r.top || y == r.bottom)) continue;
        setPixelT(r.left, y, color, mode, alpha);
        if (r.right != r.left) setPixelT(r.right, y, color, mode, alpha);
    }
}

template <typename C>
void CIBitmap::fillRectT(const CIRect& r, C* color, CIBlendModes::Mode mode, float alpha) {
    // Right and bottom belong to the filled area, so equal left and right fill one column. An
    // inverted rectangle fills nothing.
    const int y0 = std::max(r.top, 0), y1 = std::min(r.bottom, height - 1);
    const int x0 = std::max(r.left, 0), x1 = std::min(r.right, width - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) setPixelT(x, y, color, mode, alpha);
}

template <typename C>
void CIBitmap::drawLineT(CIPoint<int> from, CIPoint<int> to, C* color, CIBlendModes::Mode mode,
                         float alpha) {
    // Both end points are drawn, and equal points give one pixel.
    ClippedLine(from, to, width, height).forEach([&](int x, int y) { setPixelT(x, y, color, mode, alpha); });
}

// Segments (i, i + 1); closed also the one from the last point back to the first. Pixels
// shared by segments (vertices, crossings, overlaps) are blended once.
template <typename C>
void CIBitmap::drawPathT(const CIArray<CIPoint<int> >& points, bool closed, C* color, CIBlendModes::Mode mode,
                         float alpha) {
    const int n = points.count();
    // An open path needs two points. A closed one with a single point has one segment from that
    // point to itself, which 1 % n below turns into a single pixel.
    const int segments = closed ? n : n - 1;
    if (segments <= 0) return;
    // One segment cannot meet itself, so it skips the collecting and sorting.
    if (segments == 1) {
        drawLineT(points[0], points[1 % n], color, mode, alpha);
        return;
    }
    // Pixels are gathered as y * width + x and drawn after duplicates are gone, because a second
    // blend would make shared pixels stronger. With width 10, (3, 2) becomes 23, and 23 % 10 and
    // 23 / 10 give it back. A zero width yields no visible pixels, so the division by w is never
    // reached then.
    std::vector<long long> pixels;
    const long long w = width;
    for (int i = 0; i < segments; ++i)
        ClippedLine(points[i], points[(i + 1) % n], width, height).forEach([&](int x, int y) {
            pixels.push_back(static_cast<long long>(y) * w + x);
        });
    // unique removes only neighbouring equals, so the sort must come first. The changed order is
    // harmless because the remaining pixels are distinct and share one colour.
    std::sort(pixels.begin(), pixels.end());
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    for (long long p : pixels) setPixelT(static_cast<int>(p % w), static_cast<int>(p / w), color, mode, alpha);
}

// The public overloads from here to drawPolygon differ in the colour's component type and forward
// to one template each, so both types follow the same clipping and blend-once rules.
void CIBitmap::setPixel(int x, int y, CIColorBase<unsigned char>* color, CIBlendModes::Mode mode,
                        float alpha) {
    setPixelT(x, y, color, mode, alpha);
}
void CIBitmap::setPixel(int x, int y, CIColorBase<float>* color, CIBlendModes::Mode mode, float alpha) {
    setPixelT(x, y, color, mode, alpha);
}
void CIBitmap::drawRect(CIRect rect, CIColorBase<unsigned char>* color, CIBlendModes::Mode mode,
                        float alpha) {
    drawRectT(rect, color, mode, alpha);
}
void CIBitmap::drawRect(CIRect rect, CIColorBase<float>* color, CIBlendModes::Mode mode, float alpha) {
    drawRectT(rect, color, mode, alpha);
}
void CIBitmap::fillRect(CIRect rect, CIColorBase<unsigned char>* color, CIBlendModes::Mode mode,
                        float alpha) {
    fillRectT(rect, color, mode, alpha);
}
void CIBitmap::fillRect(CIRect rect, CIColorBase<float>* color, CIBlendModes::Mode mode, float alpha) {
    fillRectT(rect, color, mode, alpha);
}
void CIBitmap::drawLine(CIPoint<int> from, CIPoint<int> to, CIColorBase<unsigned char>* color,
                        CIBlendModes::Mode mode, float alpha) {
    drawLineT(from, to, color, mode, alpha);
}
void CIBitmap::drawLine(CIPoint<int> from, CIPoint<int> to, CIColorBase<float>* color,
                        CIBlendModes::Mode mode, float alpha) {
    drawLineT(from, to, color, mode, alpha);
}
// A point list is drawn as an open path; drawPolygon below passes true to close it.
void CIBitmap::drawLine(const CIArray<CIPoint<int> >& points, CIColorBase<unsigned char>* color,
                        CIBlendModes::Mode mode, float alpha) {
    drawPathT(points, false, color, mode, alpha);
}
void CIBitmap::drawLine(const CIArray<CIPoint<int> >& points, CIColorBase<float>* color,
                        CIBlendModes::Mode mode, float alpha) {
    drawPathT(points, false, color, mode, alpha);
}
void CIBitmap::drawPolygon(const CIArray<CIPoint<int> >& points, CIColorBase<unsigned char>* color,
                           CIBlendModes::Mode mode, float alpha) {
    drawPathT(points, true, color, mode, alpha);
}
void CIBitmap::drawPolygon(const CIArray<CIPoint<int> >& points, CIColorBase<float>* color,
                           CIBlendModes::Mode mode, float alpha) {
    drawPathT(points, true, color, mode, alpha);
}

void CIBitmap::drawGradient(CIGradient gradient, CIBlendModes::Mode mode, float alpha) {
    // The bounding box of the clip polygon, limited to the bitmap, saves visiting pixels that
    // cannot be inside.
    const CIRect r = getClipAreaRect();
    const int y0 = std::max(r.top, 0), y1 = std::min(r.bottom, height - 1);
    const int x0 = std::max(r.left, 0), x1 = std::min(r.right, width - 1);
    // The gradient works on at most four components.
    const int count = std::min(getChannelCount(), 4);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // The box can be larger than the polygon, so this test avoids computing colours that
            // setPixelT would throw away.
            if (!contains(x, y)) continue;
            CIColor4f c = gradient.getColorAt(x, y, count);
            setPixelT(x, y, static_cast<CIColorBase<float>*>(&c), mode, alpha);
        }
}

void CIBitmap::drawByAlpha(int x, int y, CIColorBase<float>* color, CIBitmapChannel* alphaChannel,
                           int sx, int sy, int w, int h) {
    if (!color || !alphaChannel) return;
    long long i0 = 0, i1 = w, j0 = 0, j1 = h;
    // Only the destination limits the range. Offsets whose source position lies outside the alpha
    // channel are still visited and rely on the reset to 0 below.
    overlap(w, x, width, i0, i1);
    overlap(h, y, height, j0, j1);
    // One colour object is reused for all pixels, so without the reset in the loop a failed read
    // would repeat the previous pixel's alpha.
    CIMultiColorf a(1);
    for (long long i = i0; i < i1; ++i)
        for (long long j = j0; j < j1; ++j) {
            const int dx = static_cast<int>(x + i), dy = static_cast<int>(y + j);
            if (!contains(dx, dy)) continue;
            // A source pixel outside the channel leaves the colour as it is: alpha 0.
            a.setChannel(0, 0.0f);
            alphaChannel->get(static_cast<int>(sx + i), static_cast<int>(sy + j), &a);
            setPixelT(dx, dy, color, CIBlendModes::Mix, a.getChannel(0));
        }
}

void CIBitmap::draw(int x, int y, CIBitmap* src, int sx, int sy, int w, int h, bool blend) {
    if (!src) return;
    long long i0 = 0, i1 = w, j0 = 0, j1 = h;
    // The ranges must fit both bitmaps. With w = 8, x = -2, a target width of 10, sx = 4 and a
    // source width of 9, the target allows offsets 2 to 7 and the source 0 to 4, leaving 2 to 4:
    // target x 0 to 2 from source x 6 to 8.
    overlap(w, x, width, i0, i1);
    overlap(h, y, height, j0, j1);
    overlap(w, sx, src->width, i0, i1);
    overlap(h, sy, src->height, j0, j1);
    // Channels are matched by position in the two lists, and surplus channels on either side are
    // left alone.
    const int n = std::min(getChannelCount(), src->getChannelCount());
    CIMultiColorf c(4);
    for (int k = 0; k < n; ++k) {
        CIBitmapChannel* to = channels[k];
        CIBitmapChannel* from = src->channels[k];
        if (!to || !from) continue;
        for (long long i = i0; i < i1; ++i)
            for (long long j = j0; j < j1; ++j) {
                const int dx = static_cast<int>(x + i), dy = static_cast<int>(y + j);
                const int fx = static_cast<int>(sx + i), fy = static_cast<int>(sy + j);
                // The source's own clip area counts too, so pixels it excludes are not copied.
                if (!contains(dx, dy) || !src->contains(fx, fy)) continue;
                zero(c);
                from->get(fx, fy, &c);
                if (blend) {
                    // Sources without an alpha component are opaque.
                    const float alpha = c.getChannelCount() >= 4 ? c.getChannel(3) : 1.0f;
                    to->blend(dx, dy, static_cast<CIColorBase<float>*>(&c), CIBlendModes::Mix, alpha);
                } else {
                    // Without blending the target pixel is overwritten with what was read, and no
                    // alpha is applied.
                    to->set(dx, dy, static_cast<CIColorBase<float>*>(&c));
                }
            }
    }
}

void CIBitmap::draw(int x, int y, CIBitmap* src, bool blend) {
    if (!src) return;
    draw(x, y, src, 0, 0, src->width, src->height, blend);
}

// ---------------------------------------------------------------------------------------
// Sampling

CIColor4f CIBitmap::asColor4f(int x, int y) const {
    return readPixel(getMainChannel(), x, y);
}

// Positions past the edges read the edge texels; NaN reads nothing.
CIColor4f CIBitmap::atUVNearest(float u, float v) const {
    CIBitmapChannel* ch = getMainChannel();
    int x = 0, y = 0;
    // A size of zero has to leave here, because edgeIndex would produce -1 as the last index.
    if (!ch || width <= 0 || height <= 0) return CIColor4f();
    // The position comes down to floor(width * u): with width 4, u = 0.3 gives texel 1, and u = 1
    // gives 4, which is clamped to texel 3.
    if (!edgeIndex(std::floor((static_cast<float>(width) * u - 0.5f) + 0.5f), width, x) ||
        !edgeIndex(std::floor((static_cast<float>(height) * v - 0.5f) + 0.5f), height, y))
        return CIColor4f();
    return readPixel(ch, x, y);
}

// Both neighbours are clamped to the edge texels, so the first and last half texel are flat.
CIColor4f CIBitmap::atUVLinear(float u, float v) const {
    CIBitmapChannel* ch = getMainChannel();
    CIColor4f result;
    if (!ch || width <= 0 || height <= 0 || u != u || v != v) return result;
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    // Texel centres sit at (i + 0.5) / width, so with width 4, u = 0.5 gives x = 1.5 and an even
    // mix of texels 1 and 2. The limits -1 and fw matter for infinite u: without them x - floor(x)
    // would be NaN.
    const float x = std::max(-1.0f, std::min(fw, fw * (u - 0.5f / fw)));
    const float fx = x - std::floor(x);
    int x0 = 0, x1 = 0;
    edgeIndex(std::floor(x), width, x0);
    // At a whole x floor and ceil name the same texel and fx is 0, so that texel is returned
    // unmixed.
    edgeIndex(std::ceil(x), width, x1);
    // With a single row there is nothing to mix vertically, and the second pair of reads is saved.
    if (height < 2) {
        const CIColor4f c0 = readPixel(ch, x0, 0), c1 = readPixel(ch, x1, 0);
        for (int k = 0; k < 4; ++k) result[k] = c0.getChannel(k) + (c1.getChannel(k) - c0.getChannel(k)) * fx;
        return result;
    }
    const float y = std::max(-1.0f, std::min(fh, fh * (v - 0.5f / fh)));
    const float fy = y - std::floor(y);
    int y0 = 0, y1 = 0;
    edgeIndex(std::floor(y), height, y0);
    edgeIndex(std::ceil(y), height, y1);
    const CIColor4f c00 = readPixel(ch, x0, y0), c10 = readPixel(ch, x1, y0);
    const CIColor4f c01 = readPixel(ch, x0, y1), c11 = readPixel(ch, x1, y1);
    for (int k = 0; k < 4; ++k) {
        // The two rows are mixed horizontally first, then with each other by fy.
        const float top = c00.getChannel(k) + (c10.getChannel(k) - c00.getChannel(k)) * fx;
        const float bottom = c01.getChannel(k) + (c11.getChannel(k) - c01.getChannel(k)) * fx;
        result[k] = top + (bottom - top) * fy;
    }
    return result;
}

CIColor4f CIBitmap::atUVBicubic(float u, float v, CIBitmap* lookup) const {
    if (!getMainChannel() || width <= 0 || height <= 0) return CIColor4f();
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    const float du = 1.0f / fw, dv = 1.0f / fh;
    // Shifting by half a texel makes the fraction count from a texel centre. With width 4, u = 0.5
    // gives fw * u1 = 1.5, so columns 0 to 3 are read and fx is 0.5.
    const float u1 = u - 0.5f * du, v1 = v - 0.5f * dv;
    const float fx = fw * u1 - std::floor(fw * u1);
    const float fy = fh * v1 - std::floor(fh * v1);
    CIColor4f rows[4];
    // Each of the four rows is filtered across, and the four results are then filtered down: five
    // filters over 16 texels. Positions past an edge repeat the edge texel, since atUVNearest
    // clamps them.
    for (int r = 0; r < 4; ++r) {
        const float row = v1 + static_cast<float>(r - 1) * dv;
        rows[r] = cubicFilter(fx, atUVNearest(u1 - du, row), atUVNearest(u1, row), atUVNearest(u1 + du, row),
                              atUVNearest(u1 + 2.0f * du, row), lookup);
    }
    return cubicFilter(fy, rows[0], rows[1], rows[2], rows[3], lookup);
}

CIColor4f CIBitmap::cubicFilter(float t, CIColor4f c0, CIColor4f c1, CIColor4f c2, CIColor4f c3,
                                CIBitmap* lookup) {
    // The four weights for t. The lookup holds them at t = i / (size - 1); it is read with
    // t clamped to 0..1 and without reaching past its ends, so the weights keep their sum of 1.
    float w[4];
    // Written as a negation so that NaN also becomes 0. The index conversion below needs a finite
    // t.
    if (!(t >= 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    CIBitmapChannel* ch = lookup ? lookup->getMainChannel() : nullptr;
    const int size = lookup ? lookup->getWidth() : 0;
    if (ch && size >= 1) {
        // A lookup of width 5 at t = 0.3 gives pos = 1.2, which mixes entries 1 and 2 with f =
        // 0.2. At t = 1 both indices are the last entry.
        const float pos = t * static_cast<float>(size - 1);
        int i0 = static_cast<int>(std::floor(pos));
        if (i0 > size - 1) i0 = size - 1;
        const int i1 = std::min(i0 + 1, size - 1);
        const float f = pos - static_cast<float>(i0);
        const CIColor4f a = readPixel(ch, i0, 0), b = readPixel(ch, i1, 0);
        for (int k = 0; k < 4; ++k) w[k] = a.getChannel(k) + (b.getChannel(k) - a.getChannel(k)) * f;
    } else {
        // The arguments are the distances from the sample to the four texels. At t = 0 the weights
        // are 1/18, 16/18, 1/18 and 0.
        w[0] = mitchellNetravali(1.0f + t, kDefaultCubicB, kDefaultCubicC);
        w[1] = mitchellNetravali(t, kDefaultCubicB, kDefaultCubicC);
        w[2] = mitchellNetravali(1.0f - t, kDefaultCubicB, kDefaultCubicC);
        w[3] = mitchellNetravali(2.0f - t, kDefaultCubicB, kDefaultCubicC);
    }
    CIColor4f result;
    for (int k = 0; k < 4; ++k)
        result[k] = c0.getChannel(k) * w[0] + c1.getChannel(k) * w[1] + c2.getChannel(k) * w[2] +
                    c3.getChannel(k) * w[3];
    return result;
}

float CIBitmap::mitchellNetravali(float x, float B, float C) {
    // The kernel is symmetric, so only the distance counts. It consists of two cubic pieces that
    // meet at 1 (both give 1/18 for B = C = 1/3) and is zero from 2 on, which is why four texels
    // per axis are enough.
    const float ax = std::fabs(x);
    const float ax2 = ax * ax, ax3 = ax2 * ax;
    if (ax < 1.0f)
        return ((12.0f - 9.0f * B - 6.0f * C) * ax3 + (-18.0f + 12.0f * B + 6.0f * C) * ax2 + (6.0f - 2.0f * B)) /
               6.0f;
    if (ax < 2.0f)
        return ((-B - 6.0f * C) * ax3 + (6.0f * B + 30.0f * C) * ax2 + (-12.0f * B - 48.0f * C) * ax +
                (8.0f * B + 24.0f * C)) /
               6.0f;
    return 0.0f;
}

CIBitmap* CIBitmap::createCubicLookup(int size, float B, float C) {
    // The caller owns the returned bitmap; a size below 1 gives null.
    if (size < 1) return nullptr;
    CIBitmap* lookup = new CIBitmap();
    CIBitmapChannel* ch = lookup->addChannel(new CIBitmapChannel4f());
    // The channel was added while the bitmap was still 0 x 0, so it gets its buffer size here. The
    // entries must be written after this.
    lookup->setSize(size, 1);
    for (int i = 0; i < size; ++i) {
        // The last entry lands exactly on t = 1, matching how cubicFilter reads the table. A
        // single entry uses t = 0, since 0 / 0 would be NaN.
        const float t = size > 1 ? static_cast<float>(i) / static_cast<float>(size - 1) : 0.0f;
        CIColor4f w(mitchellNetravali(1.0f + t, B, C), mitchellNetravali(t, B, C), mitchellNetravali(1.0f - t, B, C),
                    mitchellNetravali(2.0f - t, B, C));
        ch->set(i, 0, static_cast<CIColorBase<float>*>(&w));
    }
    return lookup;
}

// ---------------------------------------------------------------------------------------
// Resampling

void CIBitmap::resize(int w, int h) {
    if (w == width && h == height) return;
    if (w < 0 || h < 0) return;
    // This also keeps the scale divisions below away from zero.
    if (w == 0 || h == 0 || width == 0 || height == 0) {
        // Nothing to filter: the channels only take the new size (all zero).
        for (int k = 0; k < channels.count(); ++k)
            if (channels[k]) {
                channels[k]->setSize(w, h);
                channels[k]->clear();
            }
        width = w;
        height = h;
        return;
    }
    // Each new pixel covers an area of sx by sy old pixels and becomes their average, weighted by
    // how much of each is covered. norm is one over that area, so the weights sum to 1 up to
    // rounding.
    const float sx = static_cast<float>(width) / static_cast<float>(w);
    const float sy = static_cast<float>(height) / static_cast<float>(h);
    const float norm = (1.0f / sx) * (1.0f / sy);
    for (int k = 0; k < channels.count(); ++k) {
        CIBitmapChannel* old = channels[k];
        if (!old) continue;
        CIBitmapChannel* replacement = getNewChannel(old->getType(), old->getName());
        if (!replacement) {
            // A channel class the bitmap cannot make: it keeps its class, loses its contents.
            old->setSize(w, h);
            old->clear();
            continue;
        }
        replacement->setSize(w, h);
        // The accumulator has four entries, so further components are not carried over.
        const int n = std::min(old->getComponentCount(), 4);
        CIMultiColorf pixel(n), out(n);
        for (int y = 0; y < h; ++y) {
            const float y0 = static_cast<float>(y) * sy, y1 = y0 + sy;
            const int jEnd = static_cast<int>(std::ceil(y1));
            for (int x = 0; x < w; ++x) {
                const float x0 = static_cast<float>(x) * sx, x1 = x0 + sx;
                const int iEnd = static_cast<int>(std::ceil(x1));
                float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int j = static_cast<int>(std::floor(y0)); j < jEnd; ++j) {
                    float wy = 1.0f;
                    // The part of the old row before y0 is taken off, then the part after y1; a
                    // row holding both ends loses both. Reducing height 3 to 2 gives sy = 1.5, so
                    // new row 0 takes row 0 whole and half of row 1, in shares of 2/3 and 1/3.
                    if (y0 > static_cast<float>(j)) wy = 1.0f - (y0 - static_cast<float>(j));
                    if (static_cast<float>(j + 1) > y1) wy -= static_cast<float>(j + 1) - y1;
                    // Rounding in y0 + sy can carry the end just past the last row, so the index
                    // is held inside. The columns are treated alike.
                    const int cj = std::max(0, std::min(j, height - 1));
                    for (int i = static_cast<int>(std::floor(x0)); i < iEnd; ++i) {
                        float wx = 1.0f;
                        if (x0 > static_cast<float>(i)) wx = 1.0f - (x0 - static_cast<float>(i));
                        if (static_cast<float>(i + 1) > x1) wx -= static_cast<float>(i + 1) - x1;
                        const int ci = std::max(0, std::min(i, width - 1));
                        zero(pixel);
                        old->get(ci, cj, &pixel);
                        const float weight = wx * wy * norm;
                        for (int c = 0; c < n && c < pixel.getChannelCount(); ++c)
                            acc[c] += pixel.getChannel(c) * weight;
                    }
                }
                for (int c = 0; c < n; ++c) out.setChannel(c, acc[c]);
                replacement->set(x, y, static_cast<CIColorBase<float>*>(&out));
            }
        }
        // The old channel is the source for every pixel of the new one, so it can go only now.
        delete old;
        channels[k] = replacement;
    }
    // The size changes last because the clamps above need the old width and height for every
    // channel.
    width = w;
    height = h;
}

// ---------------------------------------------------------------------------------------
// Files and the operations without effect

bool CIBitmap::loadFromFile(const String& path) {
    const String resolved = CIFileSystem::parseFilename(path);
    // A missing file is told apart from a failed load only in the log; the caller gets false for
    // both.
    if (!CIFileSystem::fileExists(resolved)) {
        CILog::getDefaultLog()->info() << "BitmapIO Error - file not found: " << resolved << CILog::endl;
        return false;
    }
    if (!CIBitmapIO::loadFromFile(this, resolved)) {
        CILog::getDefaultLog()->info() << "No BitmapIO Plugin found for file: '" << resolved << "'" << CILog::endl;
        return false;
    }
    return true;
}

bool CIBitmap::saveToFile(const String& path) {
    // No existence check here, since the target of a save may be a new file.
    const String resolved = CIFileSystem::parseFilename(path);
    if (!CIBitmapIO::saveToFile(this, resolved)) {
        CILog::getDefaultLog()->info() << "No BitmapIO Plugin found for file: '" << path << "'" << CILog::endl;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- text

namespace {

// Mixes the coverage of a laid-out map's glyph cells (direction DEFAULT) in at the map's rect
// corner; with clip, only pixels inside it (right and bottom exclusive).
void drawFontMap(CIBitmap& target, CIFontMap& map, const CIColor4f& color, const CIRect* clip) {
    map.update();
    // setPixel takes a pointer to a non-const colour, so it is given a local copy.
    CIColor4f c(color);
    const float alpha = color[3];
    for (const CIFontMap::Entry& e : map.getEntries()) {
        const CIFont::CharacterData* g = e.glyph;
        const CIFont::Bitmap* page = g ? g->getBitmap() : nullptr;
        const CIBitmapChannel* channel = page ? page->getMainChannel() : nullptr;
        // The coverage is read straight from the buffer as bytes, so entries whose page has
        // another component type, or no page at all, are skipped.
        if (!channel || channel->getType() != CIBitmapChannel::UnsignedByte) continue;
        const unsigned char* coverage = static_cast<const unsigned char*>(channel->getBuffer());
        const int pw = page->getWidth(), ph = page->getHeight();
        // Adding 0.5 before the cast rounds to the nearest texel, so a product such as 9.9999
        // still gives 10.
        const int px = (int)(g->getUVLeft() * (float)pw + 0.5f), py = (int)(g->getUVTop() * (float)ph + 0.5f);
        for (int j = 0; j < e.height; ++j)
            for (int i = 0; i < e.width; ++i) {
                const int sx = px + i, sy = py + j;
                // A cell can reach past its page, and this check keeps the direct buffer read
                // within bounds.
                if (sx < 0 || sy < 0 || sx >= pw || sy >= ph) continue;
                const unsigned char a = coverage[sy * pw + sx];
                if (!a) continue;
                const int x = map.getLeft() + e.x + i, y = map.getTop() + e.y + j;
                if (clip && (x < clip->left || x >= clip->right || y < clip->top || y >= clip->bottom)) continue;
                // Coverage scales the colour's own alpha: a value of 128 with alpha 0.5 mixes at
                // about 0.25.
                target.setPixel(x, y, &c, CIBlendModes::Mix, (float)a / 255.0f * alpha);
            }
    }
}

// Split at line feeds.
CIArray<String> textLines(const String& text) {
    CIArray<String> lines;
    int start = 0;
    const int n = text.getLength();
    // The loop runs one past the end so that the last line is closed as well. A text with k line
    // feeds gives k + 1 lines, and an empty text gives one empty line.
    for (int i = 0; i <= n; ++i)
        if (i == n || text.charAt(i).value == 10) {
            // substr is given the index of the last character, not a length. An empty line would
            // put that index before start, hence the separate case.
            lines.append(i > start ? text.substr(start, i - 1) : String(""));
            start = i + 1;
        }
    return lines;
}

}  // namespace

int CIBitmap::drawText(CIFont* font, const String& text, int x, int y, const CIColor4f& color) {
    // A column width of 0 without wrapping makes each line as wide as its own row. The result is
    // the width of the widest line.
    return drawText(font, text, 0, false, CI::LEFT, x, y, color);
}

int CIBitmap::drawText(CIFont* font, const String& text, CIRect rect, CI::TextAlign align, const CIColor4f& color) {
    if (!font) return 0;
    CIFontMap map(font, rect, text, color, align, CI::TOP);
    // Pixels outside the rectangle are dropped, with its right and bottom edges excluded. The
    // overload below passes no clip, so there text may run past its column.
    drawFontMap(*this, map, color, &rect);
    return map.getWidth();
}

int CIBitmap::drawText(CIFont* font, const String& text, int width, bool wrap, CI::TextAlign align, int x, int y,
                       const CIColor4f& color) {
    if (!font) return 0;
    // Inside this method width is the column width passed in, hiding the bitmap's own width.
    const int lineHeight = font->getLineHeight();
    if (wrap) {
        CIFontMap map(font, CIRect(x, y, x + std::max(0, width), y + lineHeight), text, color, align, CI::TOP);
        drawFontMap(*this, map, color, nullptr);
        return map.getWidth();
    }
    // One map per line, each as wide as the column or its own row, so nothing wraps.
    const CIArray<String> lines = textLines(text);
    int widest = 0;
    for (int i = 0; i < lines.count(); ++i) {
        CIFontMap map(font, CIRect(), lines[i], color, align, CI::TOP);
        int start = 0, end = 0, rowWidth = 0, words = 0;
        // The row is measured with an empty rectangle first, because the final one needs its
        // width. A row wider than the column widens the rectangle instead of breaking.
        map.getRow(-1, start, end, rowWidth, words);
        // y is the top of the first line: with y = 5 and a line height of 20 the third line starts
        // at 45.
        const int top = y + i * lineHeight;
        map.setRect(CIRect(x, top, x + std::max(width, rowWidth), top + lineHeight));
        drawFontMap(*this, map, color, nullptr);
        widest = std::max(widest, map.getWidth());
    }
    return widest;
}

void CIBitmap::applyLevels(CIColorBase<float>*, CIColorBase<float>*, CIColorBase<float>*, CIColorBase<float>*) {}

void CIBitmap::applyLevels(CIColorBase<unsigned char>*, CIColorBase<unsigned char>*, CIColorBase<unsigned char>*,
                           CIColorBase<unsigned char>*) {}

bool CIBitmap::applyFilter(CIBitmapFilter* filter) {
    // The filter's own result is passed on, and a null filter counts as failure.
    return filter ? filter->apply(this) : false;
}

}  // namespace core
