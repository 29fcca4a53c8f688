// CIPrimitive: filling and drawing the shared client-memory mesh; CIBase's primitive
// accessor and full-screen quad.
#include "ciPrimitive.h"

#include <cmath>

#include "ciBase.h"
#include "ciMath.h"
#include "ciRenderer.h"

namespace core {

namespace {
// Draws small shapes through one reusable mesh whose arrays live in client memory. Callers fill it
// with setRect, setPolygon or the four-corner setters, then a draw call creates the buffers if
// needed, optionally updates them and picks the primitive mode. The content stays between calls,
// so attributes a caller does not set come from the previous use. CIBase shares one such drawer
// and uses it for a quad that covers the viewport.
CIColorChannels4f channels(const CIColor4f& c) { return CIColorChannels4f(c[0], c[1], c[2], c[3]); }
}  // namespace

CIPrimitive::CIPrimitive() : capacity(4), vertexCount(4), buffersCreated(false), mesh(CIPrimitiveTriangles) {
    const CIVertexbuffer::UpdateMode m = CIVertexbuffer::ClientMemory;
    mesh.createVertexArray(m);
    mesh.createNormalArray(m);
    mesh.createColorArray(m);
    mesh.appendUVArray(m);
    mesh.setSize(capacity);
    const CIColorChannels4f white(1, 1, 1, 1);
    // Colours start white, so geometry drawn before any colour is set is not tinted by undefined
    // values.
    for (int i = 0; i < capacity; ++i) mesh.setColor(i, white);
}

CIPrimitive* CIPrimitive::setRect(float l, float t, float r, float b, CIColor4f color, float a,
                                  float b2, float c, float d) {
    // Back to four after a polygon, because draw with a negative count uses this number.
    vertexCount = 4;
    // The corners run top left, bottom left, bottom right, top right. Left corners take c and
    // right ones a; top corners take d and bottom ones b2.
    mesh.setUV(0, 0, CIPoint<float>(c, d));
    mesh.setUV(0, 1, CIPoint<float>(c, b2));
    mesh.setUV(0, 2, CIPoint<float>(a, b2));
    mesh.setUV(0, 3, CIPoint<float>(a, d));
    mesh.setVertex(0, CIVertex<float>(l, t, 0));
    mesh.setVertex(1, CIVertex<float>(l, b, 0));
    mesh.setVertex(2, CIVertex<float>(r, b, 0));
    mesh.setVertex(3, CIVertex<float>(r, t, 0));
    const CIColorChannels4f col = channels(color);
    for (int i = 0; i < 4; ++i) {
        mesh.setNormal(i, CIVertex<float>(0, 0, -1));
        mesh.setColor(i, col);
    }
    return this;
}

CIPrimitive* CIPrimitive::setRect(CIRect rect, CIColor4f color, float a, float b, float c, float d) {
    return setRect((float)rect.left, (float)rect.top, (float)rect.right, (float)rect.bottom, color,
                   a, b, c, d);
}

// Fills positions, normals and colours only: texture coordinates are not written. An empty list
// gives a vertex count of 0.
CIPrimitive* CIPrimitive::setPolygon(const CIArray<CIPoint<int> >& points, CIColor4f color) {
    vertexCount = points.count();
    if (vertexCount > capacity) {
        // The renderer keeps pointers into the arrays while the mesh is bound: let go
        // of them before the arrays move.
        if (CIBase::getCurrentMesh() == &mesh) CIBase::unbindCurrentMesh();
        // The capacity only grows, so a smaller polygon later reuses the arrays.
        capacity = vertexCount;
        mesh.setSize(capacity);
    }
    const CIColorChannels4f col = channels(color);
    for (int i = 0; i < vertexCount; ++i) {
        mesh.setVertex(i, CIVertex<float>((float)points[i].x, (float)points[i].y, 0));
        mesh.setNormal(i, CIVertex<float>(0, 0, -1));
        mesh.setColor(i, col);
    }
    return this;
}

// Like the other four-corner setters, this leaves vertexCount alone: after a polygon of 6 points,
// draw with a negative count still covers 6 vertices.
void CIPrimitive::setVertex(CIVertex<float> v0, CIVertex<float> v1, CIVertex<float> v2, CIVertex<float> v3) {
    mesh.setVertex(0, v0);
    mesh.setVertex(1, v1);
    mesh.setVertex(2, v2);
    mesh.setVertex(3, v3);
}

void CIPrimitive::setNormal(CIVertex<float> n0, CIVertex<float> n1, CIVertex<float> n2, CIVertex<float> n3) {
    mesh.setNormal(0, n0);
    mesh.setNormal(1, n1);
    mesh.setNormal(2, n2);
    mesh.setNormal(3, n3);
}

void CIPrimitive::setTexCoord(CIPoint<float> t0, CIPoint<float> t1, CIPoint<float> t2, CIPoint<float> t3) {
    mesh.setUV(0, 0, t0);
    mesh.setUV(0, 1, t1);
    mesh.setUV(0, 2, t2);
    mesh.setUV(0, 3, t3);
}

void CIPrimitive::setColor(CIColor4f c0, CIColor4f c1, CIColor4f c2, CIColor4f c3) {
    mesh.setColor(0, channels(c0));
    mesh.setColor(1, channels(c1));
    mesh.setColor(2, channels(c2));
    mesh.setColor(3, channels(c3));
}

void CIPrimitive::setColor(CIColor4f color) {
    const CIColorChannels4f col = channels(color);
    for (int i = 0; i < 4; ++i) mesh.setColor(i, col);
}

void CIPrimitive::prepare(bool update) {
    if (!buffersCreated) {
        mesh.createBuffers();
        buffersCreated = true;
    }
    // Without the update, changes made to the arrays since the last one are not passed on by this
    // call.
    if (update) mesh.updateBuffers(CIMeshUpdateAll);
}

void CIPrimitive::drawQuad(bool update) {
    prepare(update);
    // The fan makes the triangles 0, 1, 2 and 0, 2, 3, which is why the corners must go round the
    // outline.
    mesh.setPrimitiveMode(CIPrimitiveTriangleFan);
    mesh.draw(0, 4);
}

void CIPrimitive::draw(CIPrimitiveMode mode, int count, bool update) {
    prepare(update);
    mesh.setPrimitiveMode(mode);
    // A negative count means the whole current shape. Other counts are not checked against the
    // capacity, so the caller must stay within it.
    mesh.draw(0, count < 0 ? vertexCount : count);
}

void CIPrimitive::draw(CIPrimitiveMode mode, int start, int end, bool update) {
    prepare(update);
    mesh.setPrimitiveMode(mode);
    // The end is exclusive: 2 to 6 draws four vertices from vertex 2. An empty range still
    // prepares the buffers and sets the mode.
    if (end <= start) return;
    mesh.draw(start, end - start);
}

// Appends the two end points only, not the pixels between them.
void CIPrimitive::getLine(CIArray<CIPoint<int> >& points, int x1, int y1, int x2, int y2) {
    points.append(CIPoint<int>(x1, y1));
    points.append(CIPoint<int>(x2, y2));
}

void CIPrimitive::getCircle(CIArray<CIPoint<int> >& points, int cx, int cy, int radius,
                            int startAngle, int endAngle, int step) {
    if (step < 1) step = 1;   // a zero or negative step would never reach the end angle
    const double toRadians = 3.14159265358979323846 / 180.0;
    auto emit = [&](int angle) {
        const double a = angle * toRadians;
        // Sine goes to x and cosine to y, so angle 0 lies at +y. With centre (10,10) and radius 5,
        // 0 degrees gives (10,15) and 90 degrees gives (15,10). Adding 0.5 before the floor rounds
        // to the nearest pixel, also for negative coordinates.
        const float x = (float)(cx + radius * std::sin(a) + 0.5);
        const float y = (float)(cy + radius * std::cos(a) + 0.5);
        points.append(CIPoint<int>((int)std::floor(x), (int)std::floor(y)));
    };
    // The order of the angles sets the direction. Both ends are included if the step meets them: 0
    // to 360 by 90 gives five points, the last equal to the first. Equal angles give one point.
    if (startAngle >= endAngle) {
        for (long a = startAngle; a >= endAngle; a -= step) emit((int)a);
    } else {
        for (long a = startAngle; a <= endAngle; a += step) emit((int)a);
    }
}

// --- CIBase's shared drawer ---

CIPrimitive* CIBase::getPrimitive() {
    // Created on first use and shared, so a caller should set everything its shape depends on
    // before drawing.
    if (!primitive) primitive = new CIPrimitive();
    return primitive;
}

void CIBase::drawFullscreenQuad(float u, float v) {
    CIRect r = viewportInfo.getViewportRect();
    const float L = (float)r.getLeft(), T = (float)r.getTop();
    const float W = (float)r.getWidth(), H = (float)r.getHeight();
    CIVertex<float> c[4] = {CIVertex<float>(L, T, 0), CIVertex<float>(L, T + H, 0),
                            CIVertex<float>(L + W, T + H, 0), CIVertex<float>(L + W, T, 0)};
    if (!viewportInfo.isOrtho()) {
        CIMatrix4f modelview = currentRenderer->getModelviewMatrix();
        CIMatrix4f projection = currentRenderer->getProjectionMatrix();
        // Under a perspective view, viewport coordinates are not scene coordinates, so each corner
        // is taken back through both matrices at window depth 0.5. Window y runs upwards: with a
        // top of 0 and a height of 600, the top corner is passed as 600.
        for (CIVertex<float>& p : c)
            p = CIMath::unproject(CIVertex<float>(p.x, H - p.y, 0.5f), &modelview, &projection, &r);
    }
    CIPrimitive* p = getPrimitive();
    p->setVertex(c[0], c[1], c[2], c[3]);
    // The image's v runs from 0 at the bottom to v at the top, matching the corner order above.
    p->setTexCoord(CIPoint<float>(0, v), CIPoint<float>(0, 0), CIPoint<float>(u, 0), CIPoint<float>(u, v));
    p->setColor(CIColor4f::white);
    p->drawQuad(true);
}

}  // namespace core
