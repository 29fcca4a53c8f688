// Text drawing: a CIFontMap drawn at the current renderer from one triangle mesh per glyph
// atlas page. The map owns its page meshes (made on demand, reused across layouts, never
// shrunk). Meshes are rebuilt only after a change; a move of the rect only moves the drawing.
// Main thread only.
#pragma once

#include "ciArray.h"
#include "ciFontMap.h"
#include "ciMesh.h"

namespace core {

class CIFontMapVBO : public CIFontMap {
public:
    // The mesh of one atlas page: six vertices (two triangles) per glyph cell.
    class VBOMap {
    public:
        // Triangles with positions, one UV array and colours, dynamic draw, 6 x n vertices,
        // buffers created at once. Needs a current renderer.
        VBOMap(CIFontMapVBO* owner, int n);
        ~VBOMap();
        VBOMap(const VBOMap&) = delete;
        VBOMap& operator=(const VBOMap&) = delete;

        // Appends the entry's quad with the owner's colour; the glyph image is turned with the
        // entry's direction.
        void addChar(const CIFontMap::Entry& entry);

        CIFontMapVBO*   owner;   // not owned
        CIMesh*         mesh;    // owned
        CIFont::Bitmap* page;    // not owned; null while the map is free
        int             count;   // vertices written
    };

    CIFontMapVBO();
    explicit CIFontMapVBO(CIFont* font);
    ~CIFontMapVBO() override;
    CIFontMapVBO(const CIFontMapVBO&) = delete;
    CIFontMapVBO& operator=(const CIFontMapVBO&) = delete;

    void mapChanged() override;

    // Lays out when needed, then rebuilds the page meshes when they are dirty; true when they
    // were rebuilt. Without a current renderer the meshes wait (false).
    bool updateDraw();
    // Draws at the current renderer, translated to the rect's top-left; nothing without one.
    void draw();

    // The map holding this page, else the first free map, else a new one.
    VBOMap* getMeshForTexture(CIFont::Bitmap* page);

    int     getMapCount() const { return maps.count(); }
    VBOMap* getMap(int i) const { return i >= 0 && i < maps.count() ? maps[i] : nullptr; }
    bool    areBuffersUploaded() const { return buffersUploaded; }
    bool    areMeshesDirty() const { return meshesDirty; }

private:
    // The one place the page texture is bound for drawing.
    static void bindPageTexture(CIFont::Bitmap* page);

    bool              buffersUploaded;   // page meshes sent since the last rebuild
    bool              meshesDirty;       // page meshes must be rebuilt
    bool              toldNoRenderer;    // the missing renderer has been logged
    CIArray<VBOMap*>  maps;              // owned, in creation order
};

}  // namespace core
