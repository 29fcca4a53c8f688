// UIImage: an image file shown as one texture, stretched or tiled.
#include "uiImage.h"

#include "ciBase.h"
#include "ciRenderer.h"
#include "ciStream.h"
#include "ciTexture.h"
#include "uiStyle.h"

namespace core {

// Shows an image file through a texture that the object deletes itself, drawn by the current
// style. setParam takes settings as text and hands a filename to loadFromFile, which swaps the
// texture and may resize the element. The texture is null before the first load and after a failed
// one, so readers such as getColorAt test it.
UIImage::UIImage() : mode(Stretched), texture(nullptr), autosize(true) {
    border = false;
    setColor(1.0f, 1.0f, 1.0f, 1.0f);
}

UIImage::~UIImage() { empty(); }

void UIImage::empty() {
    delete texture;
    texture = nullptr;
}

void UIImage::loadFromFile(const String& path) {
    filename = CIFileSystem::parseFilename(path);
    // The old texture goes before the new file is read, so a failed load leaves no image instead
    // of the previous one.
    empty();
    CITexture* t = new CITexture();
    t->setTextureFormat(CITexture::Target2D);
    // Without a renderer yet the device texture is made at the first bind.
    if (!t->loadFromFile(filename, CIBase::currentRenderer == nullptr)) {
        delete t;   // the texture said why
        return;
    }
    texture = t;
    if (autosize) setSize(texture->getWidth(), texture->getHeight(), true);
}

// Without fromScreen, x and y count bitmap pixels; with it they are client coordinates and the
// result is whatever is drawn there. A point outside gives transparent black.
CIColor4f UIImage::getColorAt(int x, int y, bool fromScreen) {
    if (!texture) return CIColor4f(0, 0, 0, 0);
    if (!fromScreen) {
        if (!texture->hasBitmap()) return CIColor4f(0, 0, 0, 0);
        CIBitmap* b = texture->getBitmap();
        if (x < 0 || y < 0 || x >= b->getWidth() || y >= b->getHeight()) return CIColor4f(0, 0, 0, 0);
        return b->asColor4f(x, y);
    }
    CIRenderer* r = getRenderer();
    const CIViewportInfo* view = CIBase::getViewportInfo();
    const CIPoint<int> p = clientToWindow(CIPoint<int>(x, y));
    if (!r || p.x < 0 || p.y < 0 || p.x >= view->getWidth() || p.y >= view->getHeight()) return CIColor4f(0, 0, 0, 0);
    // The screen's rows count from the bottom.
    const int row = view->getHeight() - 1 - p.y;
    CIColorChannels4f c;
    // Reads one pixel: in a viewport 600 high, p.y = 0 reads row 599.
    r->readPixels(CIRect(p.x, row, p.x + 1, row + 1), &c);
    return CIColor4f(c.c[0], c.c[1], c.c[2], c.c[3]);
}

void UIImage::paint() { getStyle()->drawElement(this); }

bool UIImage::setParam(const String& name, const String& value) {
    const bool base = UIBase::setParam(name, value);
    if (name.compare("autosize")) {
        // Read by loadFromFile, so this key has to be set before filename to affect that load.
        autosize = value.toBool();
    } else if (name.compare("filename")) {
        loadFromFile(value);
    } else if (name.compare("mode")) {
        const String m = value.lowerCase();
        if (m.compare("stretched")) mode = Stretched;
        else if (m.compare("tiled")) mode = Tiled;
    } else {
        return base;
    }
    return true;
}

}  // namespace core
