// Skins, skin areas, skin buttons and named textures.
#include "uiSkin.h"

#include "uiStyle.h"

namespace core {

// --- skin

CIArray<UISkin*>& UISkin::skinList() {
    // Created on first use and never freed, so skins that are static objects can register and
    // unregister whatever the order of construction and destruction.
    static CIArray<UISkin*>* list = new CIArray<UISkin*>();
    return *list;
}

UISkin::UISkin() : overrideColor(false) {
    clipChilds = false;
    addSkin(this);
}

UISkin::~UISkin() { skinList().removeItem(this); }

// The name is read at the time of the lookup, so a skin can be found as soon as it is named. With
// duplicate names the one registered first wins; no match gives null.
UISkin* UISkin::getSkin(const String& name) {
    CIArray<UISkin*>& list = skinList();
    for (int i = 0; i < list.count(); ++i)
        if (list[i]->getName().compare(name)) return list[i];
    return nullptr;
}

void UISkin::addSkin(UISkin* skin) {
    if (skin) skinList().append(skin);
}

void UISkin::colorChildren(CIColor4f c) {
    const int n = numChilds();
    for (int i = 0; i < n; ++i) getChild(i)->setColor(c);
}

// With overrideColor set, a new colour also goes to the direct children. Without it they keep
// their own.
void UISkin::setColor(CIColor4f c) {
    if (overrideColor) colorChildren(c);
    UIBase::setColor(c);
}

void UISkin::paint() { getStyle()->drawElement(this); }

bool UISkin::setParam(const String& name, const String& value) {
    const bool base = UIBase::setParam(name, value);
    // Set after the base class has handled the parameter. The children receive the colour at the
    // latest in drawTo, which also covers those added afterwards.
    if (name.compare("color")) overrideColor = true;
    return base;
}

// The skin is moved onto the shape before each drawing, so one skin can serve many elements and
// its own rectangle is only that of the last use.
void UISkin::drawTo(UIBase* target, UIBase* shape) {
    if (!target || !shape) return;
    if (overrideColor) colorChildren(getColor());
    setRect(shape->getBoundingBox());
    drawChilds(target->getMaskLayer());
}

// --- skin area

UISkinArea::UISkinArea() : texture(nullptr) { UISkin::setColor(CIColor4f(1.0f, 1.0f, 1.0f, 1.0f)); }

UISkinArea::~UISkinArea() {}

void UISkinArea::paint() { getStyle()->drawElement(this); }

bool UISkinArea::setParam(const String& name, const String& value) {
    const bool base = UIBase::setParam(name, value);
    if (name.compare("texture")) {
        // Looked up right away, so the texture must be registered and named before this parameter
        // is read; otherwise the pointer is null. The area does not own it.
        texture = UITexture::getTexture(value);
    } else if (name.compare("region")) {
        CIRect r(0, 0, 0, 0);
        const CIArray<String> tokens = value.tokenize(',');
        int v[4] = {0, 0, 0, 0};
        for (int i = 0; i < tokens.count() && i < 4; ++i) v[i] = tokens[i].trimmed().toInt(0);
        // The text gives left, top, width and height, while the rectangle stores edges:
        // "10,20,30,40" becomes 10, 20, 40, 60. Missing numbers count as 0 and extra ones are
        // ignored.
        r.left = v[0];
        r.top = v[1];
        r.right = v[0] + v[2];
        r.bottom = v[1] + v[3];
        region = r;
    } else {
        return base;
    }
    return true;
}

void UISkinArea::drawTo(UIBase*, UIBase* shape) {
    if (!shape) return;
    if (overrideColor) colorChildren(getColor());
    // The base setter is called directly because UISkin's version would pass the shape's colour on
    // to the children when overrideColor is set.
    UIBase::setColor(shape->getColor());
    setBoundingBox(shape->getBoundingBox());
    paint();
}

// --- skin button

UISkinButton::UISkinButton() {
    for (UIBase*& s : skins) s = nullptr;
    setColor(1.0f, 1.0f, 1.0f, 1.0f);
}

UISkinButton::~UISkinButton() {}

// The button keeps the pointer without owning it, so the skin must outlive its use here. Null
// empties the slot.
void UISkinButton::setSkin(EventType type, UIBase* skin) {
    if (type >= 0 && type < 4) skins[type] = skin;
}

// Pressed comes before hovered, hovered before focused, and a state without a skin falls through
// to the next. A pressed button under the pointer with no Down skin shows Over. The result is null
// if no slot that applies is filled.
UIBase* UISkinButton::getSkin() {
    if (isDown() && skins[Down]) return skins[Down];
    if (isHover() && skins[Over]) return skins[Over];
    if (!hasFocus()) return skins[Normal];
    return skins[Focus] ? skins[Focus] : skins[Normal];
}

void UISkinButton::paint() { getStyle()->drawElement(this); }

bool UISkinButton::setParam(const String& name, const String& value) {
    const bool base = UIButton::setParam(name, value);
    // An unknown skin name yields null and so clears the slot.
    if (name.compare("skin")) setSkin(Normal, UISkin::getSkin(value));
    else if (name.compare("skinDown")) setSkin(Down, UISkin::getSkin(value));
    else if (name.compare("skinOver")) setSkin(Over, UISkin::getSkin(value));
    else if (name.compare("skinFocus")) setSkin(Focus, UISkin::getSkin(value));
    else return base;
    return true;
}

// --- named texture

CIArray<UITexture*>& UITexture::textureList() {
    static CIArray<UITexture*>* list = new CIArray<UITexture*>();
    return *list;
}

UITexture::UITexture() { textureList().append(this); }

UITexture::~UITexture() { textureList().removeItem(this); }

UITexture* UITexture::getTexture(const String& name) {
    CIArray<UITexture*>& list = textureList();
    for (int i = 0; i < list.count(); ++i)
        if (list[i]->getName().compare(name)) return list[i];
    return nullptr;
}

namespace {
// One "a,b" token lower-cased and trimmed; empty when missing.
String token(const CIArray<String>& tokens, int i) { return i < tokens.count() ? tokens[i].trimmed().lowerCase() : String(""); }

// A missing or unknown word keeps the current mode. Thus "repeat" alone changes the S direction
// and leaves T as it was.
CITexture::Wrap wrapOf(const String& t, CITexture::Wrap keep) {
    if (t.compare("clamptoedge") || t.compare("clamp")) return CITexture::WrapClamp;
    if (t.compare("repeat")) return CITexture::WrapRepeat;
    return keep;
}

CITexture::Filter filterOf(const String& t, CITexture::Filter keep) {
    if (t.compare("linear")) return CITexture::FilterLinear;
    if (t.compare("nearest")) return CITexture::FilterNearest;
    return keep;
}
}  // namespace

bool UITexture::setParam(const String& name, const String& value) {
    const bool base = UIBase::setParam(name, value);
    if (name.compare("filename")) {
        setTextureFormat(Target2D);
        loadFromFile(value, true);
        clearBitmapAfterUpdate();
    } else if (name.compare("wrap")) {
        const CIArray<String> t = value.tokenize(',');
        setWrap(wrapOf(token(t, 0), getWrapS()), wrapOf(token(t, 1), getWrapT()));
    } else if (name.compare("filter")) {
        const CIArray<String> t = value.tokenize(',');
        setFilter(filterOf(token(t, 0), getMinFilter()), filterOf(token(t, 1), getMagFilter()));
    } else {
        return base;
    }
    return true;
}

}  // namespace core
