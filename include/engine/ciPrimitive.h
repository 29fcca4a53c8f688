// CIPrimitive: the shared 2D drawer of the user interface (rectangles, polygons, lines,
// circle outlines), one client-memory mesh filled and drawn through the current renderer.
#pragma once

#include "ciArray.h"
#include "ciColor.h"
#include "ciMesh.h"
#include "ciPoint.h"
#include "ciRect.h"
#include "ciVertex.h"

namespace core {

class CIPrimitive {
public:
    // Needs a current renderer (the mesh takes its storage from it).
    CIPrimitive();
    CIPrimitive(const CIPrimitive&) = delete;
    CIPrimitive& operator=(const CIPrimitive&) = delete;

    // Corners top-left, bottom-left, bottom-right, top-right; texture coordinates
    // (c, d), (c, b), (a, b), (a, d): pass 1, 1, 0, 0 for a whole texture upright.
    CIPrimitive* setRect(float left, float top, float right, float bottom, CIColor4f color,
                         float a, float b, float c, float d);
    CIPrimitive* setRect(CIRect rect, CIColor4f color, float a, float b, float c, float d);
    // Grows every array when the points exceed the capacity; texture coordinates stay.
    CIPrimitive* setPolygon(const CIArray<CIPoint<int> >& points, CIColor4f color);

    void setVertex(CIVertex<float> v0, CIVertex<float> v1, CIVertex<float> v2, CIVertex<float> v3);
    void setNormal(CIVertex<float> n0, CIVertex<float> n1, CIVertex<float> n2, CIVertex<float> n3);
    void setTexCoord(CIPoint<float> t0, CIPoint<float> t1, CIPoint<float> t2, CIPoint<float> t3);
    void setColor(CIColor4f c0, CIColor4f c1, CIColor4f c2, CIColor4f c3);
    void setColor(CIColor4f color);

    // Triangle fan over elements 0 to 3.
    void drawQuad(bool update);
    // `count` elements from 0; a negative count draws the loaded vertex count.
    void draw(CIPrimitiveMode mode, int count, bool update);
    // Elements start to end - 1.
    void draw(CIPrimitiveMode mode, int start, int end, bool update);

    // Appends (x1, y1) then (x2, y2).
    static void getLine(CIArray<CIPoint<int> >& points, int x1, int y1, int x2, int y2);
    // Arc points in degrees from startAngle towards endAngle by step; angle 0 lies
    // below the centre. The start angle is always appended; a step below 1 counts as 1.
    static void getCircle(CIArray<CIPoint<int> >& points, int cx, int cy, int radius,
                          int startAngle, int endAngle, int step);

    int getCapacity() const { return capacity; }
    int getVertexCount() const { return vertexCount; }
    CIMesh* getMesh() { return &mesh; }

private:
    void prepare(bool update);

    int capacity;
    int vertexCount;
    bool buffersCreated;
    CIMesh mesh;
};

}  // namespace core
