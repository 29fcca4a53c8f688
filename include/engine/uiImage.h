// UIImage ("image"): one texture loaded from an image file, stretched over the
// element or tiled at its own pixel size. The image owns its texture.
#pragma once

#include "ciColor.h"
#include "uiBase.h"

namespace core {

class CITexture;

class UIImage : public UIBase {
public:
    enum Mode : int { Stretched = 0, Tiled = 1 };

    static UIBase* constructor() { return new UIImage(); }

    // No border, white, autosize on, no texture.
    UIImage();
    // Deletes the texture.
    ~UIImage() override;

    // Resolves the path, replaces the texture by the file's and, with autosize,
    // takes the image's size. A file that does not load leaves no texture.
    void loadFromFile(const String& path);
    // Stores without loading or deleting anything (owned from then on).
    void setTexture(CITexture* t) { texture = t; }
    CITexture* getTexture() const { return texture; }
    String getFilename() const { return filename; }
    void setMode(Mode m) { mode = m; }
    Mode getMode() const { return mode; }
    void setAutoSize(bool a) { autosize = a; }
    bool getAutoSize() const { return autosize; }
    // Deletes the texture.
    void empty();

    // The texture bitmap's pixel at (x, y), or with fromScreen the colour on
    // screen under the element point (x, y); (0, 0, 0, 0) without a texture or
    // outside what can be read.
    CIColor4f getColorAt(int x, int y, bool fromScreen);

    void paint() override;
    // UIBase's keys first, then "autosize", "filename" and "mode".
    bool setParam(const String& name, const String& value) override;

protected:
    Mode mode;
    String filename;
    CITexture* texture;   // owned
    bool autosize;
};

}  // namespace core
