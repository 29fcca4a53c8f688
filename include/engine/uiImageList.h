// UIImageList ("imageList") and UIImageListEntry ("imageListEntry"): small
// bitmaps (icons) packed into shared 512 x 512 textures and drawn by index.
// The list owns its packing textures; an entry owns its bitmap.
#pragma once

#include "ciArray.h"
#include "ciPoint.h"
#include "ciRect.h"
#include "uiBase.h"

namespace core {

class CIBitmap;
class CITexture;
class UIImageListEntry;

class UIImageList : public UIBase {
public:
    static constexpr int kTextureSize = 512;

    static UIBase* constructor() { return new UIImageList(); }

    UIImageList();
    // Deletes the packing textures; the entries stay (they are elements).
    ~UIImageList() override;

    UIImageList* asImageList() override { return this; }

    // The new icon's index.
    int addImage(UIImageListEntry* entry);
    int count() const { return entries.count(); }
    UIImageListEntry* getEntry(int index) const;
    // Forgets the entry (the later icons move down by one index).
    void removeImage(UIImageListEntry* entry);

    // A cleared RGBA texture of 512 x 512, nearest filter, clamped; appended.
    CITexture* newTexture();
    // Packs every icon again, into new textures (the earlier ones are deleted).
    void updateTextures();
    void clearTextures();
    int textureCount() const { return textures.count(); }
    CITexture* getTextureAt(int index) const { return textures[index]; }

    // Draws the icon into rect; the drawn size, (0, 0) for an index out of
    // range or an entry without bitmap. Packs first when the icon is not packed.
    CIPoint<int> drawImageTo(int index, CIRect rect);
    // At (x, y) in the icon's size; taller than maxHeight (>= 0) it is scaled
    // down to that height, its width by the same factor.
    CIPoint<int> drawImageTo(int index, int x, int y, int maxHeight);

protected:
    CIArray<CITexture*> textures;            // owned
    CIArray<UIImageListEntry*> entries;      // not owned
};

class UIImageListEntry : public UIBase {
public:
    static UIBase* constructor() { return new UIImageListEntry(); }

    UIImageListEntry();
    explicit UIImageListEntry(CIBitmap* bitmap);   // owned
    // Deletes the bitmap and leaves its list.
    ~UIImageListEntry() override;

    void setBitmap(CIBitmap* b);   // owned; the icon is packed again when drawn
    CIBitmap* getBitmap() const { return bitmap; }
    bool isPacked() const { return packed; }
    CITexture* getTexture() const { return texture; }
    float getUVLeft() const { return uvLeft; }
    float getUVTop() const { return uvTop; }
    float getUVRight() const { return uvRight; }
    float getUVBottom() const { return uvBottom; }

    // Within an image list, the entry adds itself (icons take skin order).
    void postConstructor() override;
    // "filename" loads the bitmap; the other keys go to UIBase.
    bool setParam(const String& name, const String& value) override;

private:
    friend class UIImageList;
    CIBitmap* bitmap;      // owned
    bool packed;
    CITexture* texture;    // not owned: the list's packing texture
    float uvLeft, uvTop, uvRight, uvBottom;
    UIImageList* list;     // not owned: the list it was added to
};

}  // namespace core
