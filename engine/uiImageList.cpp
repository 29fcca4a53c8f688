// UIImageList and UIImageListEntry: shelf packing of icons into shared textures.
#include "uiImageList.h"

#include <cmath>
#include <typeinfo>

#include "ciBase.h"
#include "ciBitmap.h"
#include "ciBitmapChannel.h"
#include "ciPrimitive.h"
#include "ciTexture.h"

namespace core {

// Packs the entries' bitmaps into shared square textures and draws them by index. The list deletes
// its textures but not its entries; each entry keeps its bitmap, the texture it landed in and its
// UV rectangle. Packing is lazy: a cleared packed flag makes the next drawImageTo repack the whole
// list. Whichever side is destroyed first cuts the link between the two.
UIImageList::UIImageList() {}

UIImageList::~UIImageList() {
    // Entries can outlive the list. Without this their destructors would call removeImage on a
    // dead list.
    for (int i = 0; i < entries.count(); ++i)
        if (entries[i]) {
            entries[i]->list = nullptr;
            entries[i]->packed = false;
            entries[i]->texture = nullptr;
        }
    clearTextures();
}

int UIImageList::addImage(UIImageListEntry* entry) {
    if (!entry) return -1;
    // An entry has a single texture pointer and UV rectangle, so it has to leave its old list
    // before it joins this one.
    if (entry->list && entry->list != this) entry->list->removeImage(entry);
    entry->list = this;
    entry->packed = false;
    entries.append(entry);
    return entries.count() - 1;
}

UIImageListEntry* UIImageList::getEntry(int index) const {
    return index >= 0 && index < entries.count() ? entries[index] : nullptr;
}

// Cuts the links only. The entry keeps its bitmap, and its area in the shared texture stays taken
// until the next repack.
void UIImageList::removeImage(UIImageListEntry* entry) {
    if (!entry) return;
    entries.removeItem(entry);
    if (entry->list == this) entry->list = nullptr;
    entry->packed = false;
    entry->texture = nullptr;
}

CITexture* UIImageList::newTexture() {
    CITexture* t = new CITexture();
    t->setTextureFormat(CITexture::Target2D);
    // Icons are packed without gaps, so linear filtering would mix in pixels of the neighbours at
    // their edges.
    t->setFilter(CITexture::FilterNearest, CITexture::FilterNearest);
    t->setWrap(CITexture::WrapClamp, CITexture::WrapClamp);
    CIBitmap* b = t->getBitmap();
    b->addChannel(new CIBitmapChannel4ub());
    b->setSize(kTextureSize, kTextureSize);
    b->clear();
    t->createTexture();
    t->updateFromBufferAtNextBind();
    textures.append(t);
    return t;
}

void UIImageList::clearTextures() {
    for (int i = 0; i < textures.count(); ++i) delete textures[i];
    textures.clear();
    // The textures are gone, so no entry may keep a pointer to one or count as packed.
    for (int i = 0; i < entries.count(); ++i) {
        entries[i]->packed = false;
        entries[i]->texture = nullptr;
    }
}

// Fills rows from left to right in list order, each as high as its tallest icon; a row or texture
// once left is not used again. With a texture size of 256, icons of 100 x 20 land at x = 0 and x =
// 100; the third would end at 300, so it starts a row at y = 20.
void UIImageList::updateTextures() {
    clearTextures();
    CITexture* tex = newTexture();
    int x = 0, y = 0, rowHeight = 0;
    const float size = (float)kTextureSize;
    for (int i = 0; i < entries.count(); ++i) {
        UIImageListEntry* e = entries[i];
        if (!e->bitmap) continue;
        const int w = e->bitmap->getWidth(), h = e->bitmap->getHeight();
        bool placed = x + w <= kTextureSize && y + h <= kTextureSize;
        if (!placed && y + rowHeight + h <= kTextureSize) {
            y += rowHeight;
            x = 0;
            rowHeight = 0;
            placed = true;
        }
        if (!placed) {
            tex = newTexture();
            x = y = rowHeight = 0;
        }
        tex->getBitmap()->draw(x, y, e->bitmap, false);
        e->packed = true;
        e->texture = tex;
        // UVs are fractions of the texture: at size 256, an icon 64 wide at x = 128 spans 0.5 to
        // 0.75.
        e->uvLeft = (float)x / size;
        e->uvTop = (float)y / size;
        e->uvRight = (float)(x + w) / size;
        e->uvBottom = (float)(y + h) / size;
        if (h > rowHeight) rowHeight = h;
        x += w;
    }
}

CIPoint<int> UIImageList::drawImageTo(int index, CIRect rect) {
    UIImageListEntry* e = getEntry(index);
    if (!e || !e->bitmap) return CIPoint<int>(0, 0);
    if (!e->packed) updateTextures();
    if (!e->packed || !e->texture) return CIPoint<int>(0, 0);
    CITexture* t = e->texture;
    t->bind();
    t->enable();
    CIBase::getPrimitive()
        ->setRect(rect, CIColor4f(1.0f, 1.0f, 1.0f, 1.0f), e->uvRight, e->uvBottom, e->uvLeft, e->uvTop)
        ->drawQuad(true);
    t->disable();
    return CIPoint<int>(rect.getWidth(), rect.getHeight());
}

CIPoint<int> UIImageList::drawImageTo(int index, int x, int y, int maxHeight) {
    UIImageListEntry* e = getEntry(index);
    if (!e || !e->bitmap) return CIPoint<int>(0, 0);
    int w = e->bitmap->getWidth(), h = e->bitmap->getHeight();
    // A negative maxHeight means no limit. A 64 x 32 icon with maxHeight 16 is drawn 32 x 16, the
    // width rounded to the nearest pixel.
    if (maxHeight >= 0 && h > maxHeight) {
        // h > maxHeight >= 0, so the factor is below one and never negative.
        w = (int)std::floor((double)w * (double)maxHeight / (double)h + 0.5);
        h = maxHeight;
    }
    return drawImageTo(index, CIRect(x, y, x + w, y + h));
}

// --- entry

UIImageListEntry::UIImageListEntry()
    : bitmap(nullptr), packed(false), texture(nullptr), uvLeft(0), uvTop(0), uvRight(0), uvBottom(0), list(nullptr) {}

UIImageListEntry::UIImageListEntry(CIBitmap* b) : UIImageListEntry() { bitmap = b; }

UIImageListEntry::~UIImageListEntry() {
    // Leaves the list before the bitmap is freed, so a later repack cannot draw from it.
    if (list) list->removeImage(this);
    delete bitmap;
}

// Takes ownership of b. Passing the current bitmap returns early, as it would otherwise be deleted
// while still in use. Null is allowed: packing and drawing skip such an entry.
void UIImageListEntry::setBitmap(CIBitmap* b) {
    if (b == bitmap) return;
    delete bitmap;
    bitmap = b;
    packed = false;
}

void UIImageListEntry::postConstructor() {
    // The typeid test matches UIImageList itself, not classes derived from it.
    if (parent && typeid(*parent) == typeid(UIImageList)) static_cast<UIImageList*>(parent)->addImage(this);
}

bool UIImageListEntry::setParam(const String& name, const String& value) {
    if (name.compare("filename")) {
        CIBitmap* b = new CIBitmap();
        if (!b->loadFromFile(value)) {
            delete b;   // the bitmap reader said why
            b = nullptr;
        }
        // After a failed load this stores null, so the former image is dropped too.
        setBitmap(b);
        return true;
    }
    return UIBase::setParam(name, value);
}

}  // namespace core
