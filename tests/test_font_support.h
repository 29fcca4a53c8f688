// Font test helpers: a builder of small TrueType files and a log recorder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ciFontManager.h"
#include "ciLog.h"
#include "ciPlatform.h"
#include "testSupport.h"
#include "logRecorder.h"

namespace fonttest {

// Appends the low 16 bits, high byte first, as TrueType files store numbers. Negative values come
// out in two's complement, so -1 and 0xFFFF write the same bytes, and larger values lose their
// upper bits without notice.
inline void put16(std::string& s, int v) {
    s += (char)((v >> 8) & 0xFF);
    s += (char)(v & 0xFF);
}
// Unsigned, so the shift brings in no sign bits; the high half goes first to keep the same byte
// order as put16.
inline void put32(std::string& s, uint32_t v) {
    put16(s, (int)(v >> 16));
    put16(s, (int)(v & 0xFFFF));
}

// Coordinates are absolute font units; simpleGlyph turns them into steps. A point with on false is
// a curve control point.
struct Point {
    int x, y;
    bool on;
};
typedef std::vector<Point> Contour;

// A simple glyph: short and same-value coordinates and repeated flags where they apply.
inline std::string simpleGlyph(const std::vector<Contour>& contours, bool compress = true) {
    // The box covers control points as well as on-curve ones. The first point seeds all four
    // sides, so a shape lying wholly away from the origin does not get 0 pulled into its box; with
    // no points the box stays zero.
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool first = true;
    for (const Contour& c : contours)
        for (const Point& p : c) {
            if (first || p.x < xMin) xMin = p.x;
            if (first || p.y < yMin) yMin = p.y;
            if (first || p.x > xMax) xMax = p.x;
            if (first || p.y > yMax) yMax = p.y;
            first = false;
        }
    std::string s;
    put16(s, (int)contours.size());
    put16(s, xMin);
    put16(s, yMin);
    put16(s, xMax);
    put16(s, yMax);
    // Starting at -1 makes each entry the index of a contour's last point: contours of 4 and 3
    // points give 3 and 6.
    int end = -1;
    for (const Contour& c : contours) {
        end += (int)c.size();
        put16(s, end);
    }
    put16(s, 0);  // no instructions
    std::vector<uint8_t> flags;
    std::string xs, ys;
    // The previous point carries over from one contour to the next, since the format measures a
    // contour's first point from the last point before it.
    int px = 0, py = 0;
    for (const Contour& c : contours)
        for (const Point& p : c) {
            uint8_t f = p.on ? 1 : 0;
            const int dx = p.x - px, dy = p.y - py;
            // Bit 0x10 has two meanings. Alone it says x is unchanged and no bytes follow; with
            // 0x02 it is the plus sign of a one-byte magnitude. A step of -10 sets only 0x02 and
            // stores 10, while 500 sets neither bit and stores a signed word.
            if (compress && dx == 0) f |= 0x10;
            else if (compress && dx > -256 && dx < 256) { f |= 0x02 | (dx > 0 ? 0x10 : 0); xs += (char)std::abs(dx); }
            else put16(xs, dx);
            // The same scheme for y, with 0x04 for a short step and 0x20 for unchanged or
            // positive.
            if (compress && dy == 0) f |= 0x20;
            else if (compress && dy > -256 && dy < 256) { f |= 0x04 | (dy > 0 ? 0x20 : 0); ys += (char)std::abs(dy); }
            else put16(ys, dy);
            flags.push_back(f);
            px = p.x;
            py = p.y;
        }
    // Equal neighbouring flags collapse into one flag with 0x08 set and a count of further
    // repeats: three equal flags become the flag and 2. A run stops at 256 because the count byte
    // holds at most 255.
    for (size_t i = 0; i < flags.size();) {
        size_t run = 1;
        while (compress && i + run < flags.size() && flags[i + run] == flags[i] && run < 256) ++run;
        if (run > 1) {
            s += (char)(flags[i] | 0x08);
            s += (char)(run - 1);
        } else {
            s += (char)flags[i];
        }
        i += run;
    }
    // All flags come first, then all x steps, then all y steps, hence the separate buffers.
    return s + xs + ys;
}

struct Component {
    int glyph, dx, dy;
    // When false, the offsets are cut to signed bytes, so they must lie in -128..127.
    bool words;       // 16-bit arguments
    uint16_t extra;   // further flag bits (scales: 0x08, 0x40, 0x80)
};

inline std::string compositeGlyph(const std::vector<Component>& parts, int xMin, int yMin, int xMax, int yMax) {
    std::string s;
    // A negative contour count marks the glyph as a composite.
    put16(s, -1);
    put16(s, xMin);
    put16(s, yMin);
    put16(s, xMax);
    put16(s, yMax);
    for (size_t i = 0; i < parts.size(); ++i) {
        const Component& c = parts[i];
        // 0x0002 says the arguments are x and y offsets, 0x0001 that they are words. 0x0020
        // announces another component and must be absent on the last, or a reader would run past
        // the end.
        uint16_t flags = (uint16_t)(0x0002 | c.extra | (c.words ? 0x0001 : 0) | (i + 1 < parts.size() ? 0x0020 : 0));
        put16(s, flags);
        put16(s, c.glyph);
        if (c.words) {
            put16(s, c.dx);
            put16(s, c.dy);
        } else {
            s += (char)(int8_t)c.dx;
            s += (char)(int8_t)c.dy;
        }
        // 0x4000 is 1.0 in 2.14 fixed point, so each scale form is an identity that only exercises
        // the parsing. Just the first matching bit gets its data, so extra should carry at most
        // one of the three.
        if (c.extra & 0x08) put16(s, 0x4000);
        else if (c.extra & 0x40) { put16(s, 0x4000); put16(s, 0x4000); }
        else if (c.extra & 0x80) { put16(s, 0x4000); put16(s, 0); put16(s, 0); put16(s, 0x4000); }
    }
    return s;
}

struct Segment {
    int start, end, delta;
    std::vector<int> glyphIds;  // empty: idRangeOffset 0
};

struct NameRecord {
    int platform, encoding, language, nameID;
    std::string bytes;
};

// Everything a small font is made of; build() writes the file.
struct FontSpec {
    int unitsPerEm = 1000;
    int ascender = 800, descender = -200;
    int indexToLocFormat = 0;
    std::vector<std::string> glyphs;
    std::vector<std::pair<int, int> > metrics;  // advance, lsb; the first numberOfHMetrics glyphs
    std::vector<int> trailingBearings;          // the glyphs after them
    // Overrides only the count written to maxp; loca still follows glyphs, so the two can be made
    // to disagree.
    int numGlyphs = -1;                         // -1: glyphs.size()
    int numberOfHMetrics = -1;                  // -1: metrics.size()
    std::vector<Segment> segments;
    struct CmapRecord { int platform, encoding, format; };
    std::vector<CmapRecord> cmaps = {{3, 1, 4}};
    std::vector<NameRecord> names;
    // Changes to whole tables after they are made.
    std::function<void(std::map<std::string, std::string>&)> edit;
};

// Segments are written in the order given, so the caller sorts them and supplies the closing
// 0xFFFF segment. Deltas add modulo 65536: 0xFFFF with delta 1 maps to glyph 0.
inline std::string format4(const std::vector<Segment>& segments) {
    const int n = (int)segments.size();
    std::string ends, starts, deltas, ranges, ids;
    int idsSoFar = 0;
    for (int i = 0; i < n; ++i) {
        const Segment& g = segments[(size_t)i];
        put16(ends, g.end);
        put16(starts, g.start);
        put16(deltas, g.delta);
        if (g.glyphIds.empty()) {
            put16(ranges, 0);
        } else {
            // The offset counts from this entry's own position: the rest of the range array, then
            // the ids already stored. With three segments, the second one following 4 ids gets 2 *
            // 2 + 2 * 4 = 12.
            put16(ranges, 2 * (n - i) + 2 * idsSoFar);
            for (int id : g.glyphIds) put16(ids, id);
            idsSoFar += (int)g.glyphIds.size();
        }
    }
    std::string s;
    put16(s, 4);
    put16(s, 16 + 8 * n + (int)ids.size());
    put16(s, 0);
    put16(s, 2 * n);
    put16(s, 0);
    put16(s, 0);
    put16(s, 0);
    s += ends;
    put16(s, 0);
    return s + starts + deltas + ranges + ids;
}

inline std::string build(const FontSpec& spec) {
    // The map keeps the tags sorted, as the table directory needs, and its references stay valid
    // while further tables are added.
    std::map<std::string, std::string> t;
    const int numGlyphs = spec.numGlyphs >= 0 ? spec.numGlyphs : (int)spec.glyphs.size();
    const int nh = spec.numberOfHMetrics >= 0 ? spec.numberOfHMetrics : (int)spec.metrics.size();

    std::string& head = t["head"];
    put32(head, 0x00010000);
    put32(head, 0x00010000);
    put32(head, 0);
    put32(head, 0x5F0F3CF5);
    put16(head, 0);
    put16(head, spec.unitsPerEm);
    head += std::string(16, '\0');  // created, modified
    head += std::string(8, '\0');   // box
    put16(head, 0);
    put16(head, 8);
    put16(head, 2);
    put16(head, spec.indexToLocFormat);
    put16(head, 0);

    std::string& maxp = t["maxp"];
    put32(maxp, 0x00005000);
    put16(maxp, numGlyphs);

    std::string& hhea = t["hhea"];
    put32(hhea, 0x00010000);
    put16(hhea, spec.ascender);
    put16(hhea, spec.descender);
    hhea += std::string(26, '\0');
    put16(hhea, nh);

    std::string& hmtx = t["hmtx"];
    for (const auto& m : spec.metrics) {
        put16(hmtx, m.first);
        put16(hmtx, m.second);
    }
    // Glyphs beyond the full metrics store a bearing only and share the last advance.
    for (int b : spec.trailingBearings) put16(hmtx, b);

    std::string& glyf = t["glyf"];
    std::string& loca = t["loca"];
    for (const std::string& g : spec.glyphs) {
        // The short format stores half the offset, which is exact only because glyphs are padded
        // to even length below: a 25-byte glyph takes 26, and the next entry is 13. An empty glyph
        // repeats the same offset.
        if (spec.indexToLocFormat == 1) put32(loca, (uint32_t)glyf.size());
        else put16(loca, (int)glyf.size() / 2);
        glyf += g;
        if (glyf.size() & 1) glyf += '\0';
    }
    // One closing entry gives the last glyph its length.
    if (spec.indexToLocFormat == 1) put32(loca, (uint32_t)glyf.size());
    else put16(loca, (int)glyf.size() / 2);

    std::string& cmap = t["cmap"];
    put16(cmap, 0);
    put16(cmap, (int)spec.cmaps.size());
    std::string subtables;
    for (const auto& r : spec.cmaps) {
        put16(cmap, r.platform);
        put16(cmap, r.encoding);
        // Offsets count from the start of cmap, past its 4-byte header and 8 bytes per record;
        // with two records the first subtable is at 20.
        put32(cmap, (uint32_t)(4 + 8 * spec.cmaps.size() + subtables.size()));
        if (r.format == 4) {
            subtables += format4(spec.segments);
        } else if (r.format == 6) {  // trimmed table: 'A' only
            std::string s;
            put16(s, 6); put16(s, 12); put16(s, 0); put16(s, 0x41); put16(s, 1); put16(s, 1);
            subtables += s;
        } else {  // 12: one group 'A' -> 1
            std::string s;
            put16(s, 12); put16(s, 0); put32(s, 28); put32(s, 0); put32(s, 1);
            put32(s, 0x41); put32(s, 0x41); put32(s, 1);
            subtables += s;
        }
    }
    cmap += subtables;

    if (!spec.names.empty()) {
        std::string& name = t["name"];
        std::string storage;
        put16(name, 0);
        put16(name, (int)spec.names.size());
        put16(name, 6 + 12 * (int)spec.names.size());
        for (const NameRecord& r : spec.names) {
            put16(name, r.platform);
            put16(name, r.encoding);
            put16(name, r.language);
            put16(name, r.nameID);
            put16(name, (int)r.bytes.size());
            put16(name, (int)storage.size());
            storage += r.bytes;
        }
        name += storage;
    }
    // Runs before the directory is written, so its count, offsets and lengths follow whatever the
    // edit leaves. Added tables need four-character tags.
    if (spec.edit) spec.edit(t);

    std::string out;
    put32(out, 0x00010000);
    put16(out, (int)t.size());
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    size_t offset = 12 + 16 * t.size();
    std::string body;
    for (const auto& entry : t) {
        out += entry.first;
        put32(out, 0);
        put32(out, (uint32_t)(offset + body.size()));
        // The length excludes the padding that aligns the next table to four bytes.
        put32(out, (uint32_t)entry.second.size());
        body += entry.second;
        while (body.size() % 4) body += '\0';
    }
    return out + body;
}

// Offset of a table's directory record in a built file.
inline size_t directoryRecord(const std::string& font, const std::string& tag) {
    // The casts to unsigned char keep a byte of 0x80 or more from turning negative.
    const int n = ((unsigned char)font[4] << 8) | (unsigned char)font[5];
    for (int i = 0; i < n; ++i)
        if (font.compare(12 + 16 * (size_t)i, 4, tag) == 0) return 12 + 16 * (size_t)i;
    return std::string::npos;
}

using testsupport::LogRecorder;

// A DejaVu file through the system's font folders (empty when missing).
inline std::string dejaVuPath(const char* name) {
    const core::String path =
        core::CIFontManager::findFontFile(core::String(name), core::CISystem::getSystem()->getFontSearchDirectorys());
    const core::CIStringBuffer<char> b = path.asUTF8();
    // The null check matters because a std::string cannot be built from a null pointer.
    return b.get() ? std::string(b.get(), (size_t)b.getLength()) : std::string();
}

}  // namespace fonttest
