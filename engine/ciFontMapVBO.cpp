/*
 * Draws laid-out text as textured triangles, with one mesh for each glyph page in use. updateDraw
 * runs the base layout and, when the meshes are stale, sorts the entries into the mesh of their
 * bitmap; draw then uploads the buffers if needed and issues one call per page. Two flags carry
 * the state between them: meshesDirty marks entries not yet turned into vertices, buffersUploaded
 * marks vertices already sent.
 */
#include "ciFontMapVBO.h"

#include "ciLog.h"
#include "ciRenderer.h"
#include "ciTexture.h"

namespace core {

// ---------------------------------------------------------------- page meshes

CIFontMapVBO::VBOMap::VBOMap(CIFontMapVBO* owner, int n) : owner(owner), mesh(nullptr), page(nullptr), count(0) {
    mesh = new CIMesh(CIPrimitiveTriangles);
    mesh->createVertexArray(CIVertexbuffer::DynamicDraw);
    mesh->appendUVArray(CIVertexbuffer::DynamicDraw);
    mesh->createColorArray(CIVertexbuffer::DynamicDraw);
    // Two triangles, so six vertices, for each of n characters.
    mesh->setSize(6 * n);
    mesh->createBuffers();
}

CIFontMapVBO::VBOMap::~VBOMap() { delete mesh; }

void CIFontMapVBO::VBOMap::addChar(const CIFontMap::Entry& e) {
    const float x0 = (float)e.x, y0 = (float)e.y, x1 = (float)(e.x + e.width), y1 = (float)(e.y + e.height);
    // Quad corners: 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right (y down).
    const CIVertex<float> corner[4] = {CIVertex<float>(x0, y1, 0), CIVertex<float>(x0, y0, 0),
                                       CIVertex<float>(x1, y0, 0), CIVertex<float>(x1, y1, 0)};
    const CIFont::CharacterData* g = e.glyph;
    const CIPoint<float> uv[4] = {CIPoint<float>(g->getUVLeft(), g->getUVBottom()),
                                  CIPoint<float>(g->getUVLeft(), g->getUVTop()),
                                  CIPoint<float>(g->getUVRight(), g->getUVTop()),
                                  CIPoint<float>(g->getUVRight(), g->getUVBottom())};
    // Each quad corner takes the UV corner `turn` places on.
    int turn = 0;
    // For LEFTSIDE the turn is 1: the quad's bottom-left corner takes the glyph's top-left and its
    // top-left takes the glyph's top-right, so the glyph's top faces left.
    switch (e.direction) {
    case CIFontMap::DOWNSIDE: turn = 2; break;
    case CIFontMap::LEFTSIDE: turn = 1; break;
    case CIFontMap::RIGHTSIDE: turn = 3; break;
    default: break;
    }
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    // The colour is written into every vertex, which is why a colour change has to rebuild the
    // meshes.
    const CIColorChannels4f colour = owner->getColor().getChannels();
    for (int k = 0; k < 6; ++k) {
        const int c = order[k];
        mesh->setVertex(count + k, corner[c]);
        mesh->setUV(0, count + k, uv[(c + turn) % 4]);
        mesh->setColor(count + k, colour);
    }
    count += 6;
}

// ---------------------------------------------------------------- the map

CIFontMapVBO::CIFontMapVBO() : CIFontMap(nullptr), buffersUploaded(false), meshesDirty(true), toldNoRenderer(false) {}

CIFontMapVBO::CIFontMapVBO(CIFont* font) : CIFontMap(font), buffersUploaded(false), meshesDirty(true), toldNoRenderer(false) {}

CIFontMapVBO::~CIFontMapVBO() {
    for (VBOMap* m : maps) delete m;
}

void CIFontMapVBO::mapChanged() {
    CIFontMap::mapChanged();
    // A flag of its own is needed because getWidth or getHeight may run update and clear changed
    // long before the meshes are rebuilt.
    meshesDirty = true;
}

CIFontMapVBO::VBOMap* CIFontMapVBO::getMeshForTexture(CIFont::Bitmap* p) {
    for (VBOMap* m : maps)
        if (m->page == p) return m;
    // updateDraw releases all pages before refilling, so a mesh left over from earlier text is
    // taken again before a new one is made.
    for (VBOMap* m : maps)
        if (!m->page) {
            m->page = p;
            return m;
        }
    VBOMap* m = new VBOMap(this, text.getLength());
    m->page = p;
    maps.append(m);
    return m;
}

bool CIFontMapVBO::updateDraw() {
    update();
    if (!meshesDirty) return false;
    // meshesDirty stays raised, so the meshes are built by the first call that finds a renderer.
    // The message is logged once per object.
    if (!CIBase::currentRenderer) {
        if (!toldNoRenderer) {
            CILog::getDefaultLog()->info() << "[CIFontMapVBO] No current renderer: text meshes are not built"
                                           << CILog::endl;
            toldNoRenderer = true;
        }
        return false;
    }
    meshesDirty = false;
    const int n = text.getLength();
    for (VBOMap* m : maps) {
        m->page = nullptr;
        m->count = 0;
        // Each mesh has room for the whole text, since all glyphs may share one page. The layout
        // makes at most one entry per character, so addChar needs no bounds check.
        m->mesh->setSize(6 * n);
    }
    buffersUploaded = false;
    for (const Entry& e : entries) {
        if (!e.glyph || !e.glyph->getBitmap()) continue;
        getMeshForTexture(e.glyph->getBitmap())->addChar(e);
    }
    return true;
}

void CIFontMapVBO::bindPageTexture(CIFont::Bitmap* page) { page->getTexture()->bind(); }

void CIFontMapVBO::draw() {
    updateDraw();
    CIRenderer* r = CIBase::currentRenderer;
    if (!r || meshesDirty) return;
    if (!buffersUploaded) {
        for (VBOMap* m : maps) m->mesh->updateBuffers(CIMeshUpdateAll);
        buffersUploaded = true;
    }
    r->enableState(CIRenderer::StateTexture2D);
    r->enableBlending(CIRenderer::BlendingAlpha);
    r->pushMatrix();
    // The rect's position enters only here, so the vertices stay relative to its corner.
    r->translate((float)rect.left, (float)rect.top, 0);
    for (VBOMap* m : maps) {
        // Meshes without a page in the current text are kept for reuse and skipped.
        if (!m->page || m->count == 0) continue;
        bindPageTexture(m->page);
        m->mesh->draw(0, m->count);
    }
    r->popMatrix();
    r->disableBlending();
    r->disableState(CIRenderer::StateTexture2D);
}

}  // namespace core
