// UI: element class registry, skin-file builder, named handlers, destroy-all.
#include "UI.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "ciApplication.h"
#include "ciApplicationBase.h"
#include "ciLocalization.h"
#include "ciLog.h"
#include "ciStream.h"
#include "ciXML.h"
#include "uiButton.h"
#include "uiCheckbox.h"
#include "uiEdit.h"
#include "uiGroup.h"
#include "uiImage.h"
#include "uiImageList.h"
#include "uiLabel.h"
#include "uiMenu.h"
#include "uiPanel.h"
#include "uiProgressBar.h"
#include "uiRadio.h"
#include "uiScrollbar.h"
#include "uiScrollbox.h"
#include "uiSkin.h"
#include "uiSlidePanel.h"
#include "uiWindow.h"

namespace core {

// Not owned: destroyAll leaves it alone, so the object must live as long as elements are built
// with it. While it is null, attribute values and text are used as written.
CILocalization* UI::locale = nullptr;
bool UI::allRegistered = false;

namespace {

// The toolkit's element kinds in registration order. A kind whose class is not
// part of the engine yet has no constructor and is left out.
struct ToolkitKind {
    const char* kind;
    UI::Constructor constructor;
};

// The strings are the tag names matched in skin files: "window" makes a SYSWindow, while "form"
// makes a UIWindow.
const ToolkitKind kToolkitKinds[] = {
    {"window", &SYSWindow::constructor},
    {"button", &UIButton::constructor},
    {"checkbox", &UICheckbox::constructor},
    {"edit", &UIEdit::constructor},
    {"image", &UIImage::constructor},
    {"label", &UILabel::constructor},
    {"item", &UIMenuItem::constructor},
    {"popup", &UIPopupMenu::constructor},
    {"radio", &UIRadio::constructor},
    {"form", &UIWindow::constructor},
    {"skin", &UISkin::constructor},
    {"skinArea", &UISkinArea::constructor},
    {"skinButton", &UISkinButton::constructor},
    {"scrollbar", &UIScrollbar::constructor},
    {"scrollbox", &UIScrollbox::constructor},
    {"panel", &UIPanel::constructor},
    {"texture", &UITexture::constructor},
    {"progressBar", &UIProgressBar::constructor},
    {"slidePanel", &UISlidePanel::constructor},
    {"imageList", &UIImageList::constructor},
    {"imageListEntry", &UIImageListEntry::constructor},
    {"group", &UIGroup::constructor},
};

// Every element the builder made, in building order; a destroyed element
// leaves a null behind.
struct BuiltElements {
    std::vector<UIBase*> order;
    // Maps an element to its slot in order, so order[index[e]] == e holds for every element still
    // alive. Slots are not reused or shifted before destroyAll, which keeps the stored numbers
    // valid.
    std::unordered_map<UIBase*, size_t> index;
};

// Allocated on first use and not deleted, so an element destroyed during static destruction can
// still reach it through elementDestroyed.
BuiltElements& built() {
    static BuiltElements* b = new BuiltElements();
    return *b;
}

void recordBuilt(UIBase* e) {
    BuiltElements& b = built();
    // A second entry would leave the older slot pointing at a deleted element, because
    // elementDestroyed clears just the slot that index names.
    if (b.index.count(e)) return;
    b.index[e] = b.order.size();
    b.order.push_back(e);
    // The hook is installed with the first recorded element, and one that is already set is kept.
    if (!CIApplicationBase::getDestroyHook()) CIApplicationBase::setDestroyHook(&UI::destroyAll);
}

// A named handler is shared by the registry and every event it was attached
// to; each of those holds one of these references.
template <class P>
class SharedHandler : public CIEventBase<P>::CIEventHandler {
public:
    typedef typename CIEventBase<P>::CIEventHandler Handler;
    // The name is copied here, so renaming the target later does not reach wrappers already
    // attached. The base class depends on P, hence the explicit this->.
    explicit SharedHandler(const std::shared_ptr<Handler>& target) : target(target) { this->setName(target->getName()); }
    void operator()(P const& parameters) override { (*target)(parameters); }

private:
    std::shared_ptr<Handler> target;
};

template <class P>
std::vector<std::shared_ptr<typename CIEventBase<P>::CIEventHandler> >& owners() {
    // Each parameter type P gets its own vector. It runs parallel to the registry list of the same
    // type: entry i here owns the handler at list[i].
    static auto* o = new std::vector<std::shared_ptr<typename CIEventBase<P>::CIEventHandler> >();
    return *o;
}

template <class P>
void registerNamed(CIArray<typename CIEventBase<P>::CIEventHandler*>& list, const String& name,
                   typename CIEventBase<P>::CIEventHandler* handler) {
    // Takes ownership of the handler, which must therefore come from new. The name is set before
    // the duplicate check, so registering one handler as "open" and then as "close" leaves a
    // single entry named "close".
    if (!handler) return;
    handler->setName(name);
    // A handler already listed must not reach emplace_back again: a second independent shared_ptr
    // would delete it twice.
    for (int i = 0; i < list.count(); ++i)
        if (list[i] == handler) return;
    // The two appends belong together, as attachNamed uses one index for both containers.
    list.append(handler);
    owners<P>().emplace_back(handler);
}

// Attaches every handler of `list` named `value` to `event`.
template <class P>
bool attachNamed(CIArray<typename CIEventBase<P>::CIEventHandler*>& list, CIEventBase<P>& event, const String& value) {
    bool any = false;
    std::vector<std::shared_ptr<typename CIEventBase<P>::CIEventHandler> >& o = owners<P>();
    for (int i = 0; i < list.count() && i < (int)o.size(); ++i) {
        // String::compare is used as an equality test throughout: true means equal, unlike strcmp.
        if (!list[i]->getName().compare(value)) continue;
        event.addHandler(new SharedHandler<P>(o[i]));
        any = true;
    }
    return any;
}

template <class P>
void releaseNamed(CIArray<typename CIEventBase<P>::CIEventHandler*>& list) {
    // The list holds raw pointers, so it is emptied before the owning references go. A handler
    // still attached to an event lives on through its SharedHandler.
    list.clear();
    owners<P>().clear();
}

CILog& log() { return CILog::getDefaultLog()->info(); }

}  // namespace

CIArray<UIConstructorItem>& UI::items() {
    static auto* a = new CIArray<UIConstructorItem>();
    return *a;
}

CIArray<UIBase*>& UI::topLevelUIs() {
    static auto* a = new CIArray<UIBase*>();
    return *a;
}

CIArray<UI::EventHandler*>& UI::events() {
    static auto* a = new CIArray<EventHandler*>();
    return *a;
}

CIArray<UI::MouseEventHandler*>& UI::mouseEvents() {
    static auto* a = new CIArray<MouseEventHandler*>();
    return *a;
}

CIArray<UI::KeyEventHandler*>& UI::keyEvents() {
    static auto* a = new CIArray<KeyEventHandler*>();
    return *a;
}

void UI::registerUIClass(const String& kind, const String& className, Constructor constructor) {
    items().append(UIConstructorItem(kind, className, constructor));
}

void UI::registerUI(const String& kind, Constructor constructor) { registerUIClass(kind, String(""), constructor); }

void UI::registerAllUI() {
    // The flag is not reset by destroyAll, so the toolkit rows are appended once and stay for
    // later builds.
    if (allRegistered) return;
    allRegistered = true;
    for (const ToolkitKind& k : kToolkitKinds)
        if (k.constructor) registerUI(String(k.kind), k.constructor);
}

UIBase* UI::createUI(const String& kind, const String& className) {
    // The first pass wants kind and class to match, the second falls back to the plain kind. With
    // rows ("button", "") and ("button", "big"), class "big" gives the second row and class
    // "small" the first. The earliest matching row wins, so registering the same pair again does
    // not replace the constructor.
    const CIArray<UIConstructorItem>& rows = items();
    for (int i = 0; i < rows.count(); ++i)
        if (rows[i].element.compare(kind) && rows[i].className.compare(className) && rows[i].constructor)
            return rows[i].constructor();
    for (int i = 0; i < rows.count(); ++i)
        if (rows[i].element.compare(kind) && rows[i].className.compare("") && rows[i].constructor)
            return rows[i].constructor();
    return nullptr;
}

UIBase* UI::findUI(const String& name, bool recursive) {
    CIArray<UIBase*>& top = topLevelUIs();
    // Each top-level element is followed by its own subtree before the next one is tried, so with
    // duplicate names a nested element can win over a later top-level one.
    for (int i = 0; i < top.count(); ++i) {
        UIBase* e = top[i];
        if (!e) continue;
        if (e->getName().compare(name)) return e;
        if (recursive)
            if (UIBase* found = e->findUI(name)) return found;
    }
    return nullptr;
}

void UI::buildUIFromXML(UIBase* parent, const String& file) {
    const String path = CIFileSystem::parseFilename(file);
    if (!CIFileSystem::fileExists(path)) {
        CILog::getDefaultLog()->error() << "[CORE] File not found: '" << path.asChar() << "'" << CILog::endl;
        return;
    }
    // Application code can register its own constructor for a toolkit kind before this first runs;
    // its row then comes earlier and createUI picks it.
    registerAllUI();
    buildUIFromText(parent, String::loadFromFile(path));
}

bool UI::buildUIFromText(UIBase* parent, const String& text) {
    registerAllUI();
    CIXML document(text);
    // The error state is read through static calls and not from the document, so it is checked
    // right after parsing. A true result means the text parsed; skipped elements are only logged.
    if (CIXMLNode::hasError()) {
        log() << CIXMLNode::getError() << CILog::endl;
        return false;
    }
    parseXML(parent, document.getRootNode());
    return true;
}

void UI::parseXML(UIBase* parent, CIXMLNode* node) {
    if (!node) return;
    // Only the children become elements; the node itself is a mere holder here. For a root holding
    // one button, just the button is built, and the root's name and attributes are not looked at.
    for (int i = 0; i < node->getChildCount(); ++i) {
        CIXMLNode* child = node->getChild(i);
        if (child && child->getType() == NODE) parseElement(parent, child);
    }
}

namespace {

// The element a node names: a new one of its kind and class, or for
// "instance" one built before. Null (with a log line) when there is none.
UIBase* elementFor(UIBase* parent, CIXMLNode* node, bool& made) {
    // Tells parseElement whether to record the element as newly built; an instance is an existing
    // object and not a copy.
    made = false;
    const String kind = node->getName();
    // Tested before the registry, so a class registered under the kind "instance" cannot be
    // reached from a skin file.
    if (kind.compare("instance")) {
        const String of = node->getAttribute(String("of"));
        UIBase* e = UI::findUI(of, true);
        if (!e) {
            log() << "[UI] Instance of '" << of << "' skipped: no element of that name was built before" << CILog::endl;
            return nullptr;
        }
        // Putting an element below itself would close a loop in the parent chain. Without a parent
        // there is no chain to check.
        if (parent && e->isSelfOrAncestorOf(parent)) {
            log() << "[UI] Instance of '" << of << "' skipped: it would contain itself" << CILog::endl;
            return nullptr;
        }
        return e;
    }
    const String className = node->getAttribute(String("class"));
    bool kindKnown = false;
    // An empty class asks for the plain kind and so needs no warning. The loop looks at every row
    // to tell an unknown kind, which is skipped, from an unknown class, which falls back.
    bool classKnown = className.compare("");
    const CIArray<UIConstructorItem>& rows = UI::items();
    for (int i = 0; i < rows.count(); ++i) {
        if (!rows[i].element.compare(kind)) continue;
        kindKnown = true;
        if (rows[i].className.compare(className)) classKnown = true;
    }
    if (!kindKnown) {
        log() << "[UI] Unknown element kind '" << kind << "' skipped with its children" << CILog::endl;
        return nullptr;
    }
    if (!classKnown)
        log() << "[UI] Unknown class '" << className << "' of element kind '" << kind << "': the plain kind is built"
              << CILog::endl;
    UIBase* e = UI::createUI(kind, className);
    // Reached when the fallback fails too: if a kind is registered only with class "a", asking for
    // class "b" logs the unknown class and then ends here.
    if (!e) {
        log() << "[UI] No element of kind '" << kind << "' and class '" << className << "' could be made; skipped"
              << CILog::endl;
        return nullptr;
    }
    made = true;
    return e;
}

// These keys are read by elementFor, so parseElement must not report them as unknown when neither
// setParam nor setEvents takes them.
bool isBuilderAttribute(const String& name) { return name.compare("class") || name.compare("of"); }

}  // namespace

void UI::parseElement(UIBase* parent, CIXMLNode* node) {
    if (!node) return;
    bool made = false;
    UIBase* e = elementFor(parent, node, made);
    if (!e) return;
    // Recorded before setParent, so that an element whose parent is refused below is still deleted
    // by destroyAll.
    if (made) recordBuilt(e);
    if (!parent) {
        CIArray<UIBase*>& top = topLevelUIs();
        // An instance placed at the top may be listed already, and the list holds each element
        // once.
        bool listed = false;
        for (int i = 0; i < top.count() && !listed; ++i) listed = top[i] == e;
        if (!listed) top.append(e);
    }
    e->setParent(parent, true);
    if (e->getParent() != parent) return;  // refused (logged): too deep

    for (int i = 0; i < node->getAttributeCount(); ++i) {
        CIXMLAttribute* a = node->getAttribute(i);
        if (!a) continue;
        const String name = a->getName();
        const String* stored = a->getValue();
        // Works on a local string, with a missing value becoming empty. Localization comes before
        // the lookup, so handler names in event attributes pass through it as well.
        String value = stored ? *stored : String("");
        if (locale) locale->parse(value);
        // Both calls run for every attribute, in document order; a key counts as unknown only if
        // neither accepts it.
        const bool known = e->setParam(name, value);
        const bool event = setEvents(e, name, value);
        if (!known && !event && !isBuilderAttribute(name))
            log() << "[UI] Unknown key '" << name << "' of element kind '" << node->getName() << "' ignored"
                  << CILog::endl;
    }
    if (node->hasContent()) {
        // Applied after the attributes, so text between the tags is set later than a "text"
        // attribute on the same element.
        String content = node->getContent();
        if (locale) locale->parse(content);
        if (!e->setParam(String("text"), content))
            log() << "[UI] Element kind '" << node->getName() << "' takes no text; its text is ignored" << CILog::endl;
    }
    // Runs once the element has its parent, attributes and text, but before its children exist;
    // postConstructorChildsDone follows when they are built. An instance passes through all these
    // steps again, so both can run more than once on one element.
    e->postConstructor();
    UIBase* container = e->getChildContainer();
    // Children go into the element's own container if it offers one, otherwise directly into the
    // element.
    parseXML(container ? container : e, node);
    e->updateBoundingBox();
    e->postConstructorChildsDone();
}

bool UI::setEvents(UIBase* e, const String& attribute, const String& value) {
    if (!e) return false;
    // Returns whether the key is an event name, not whether a handler was found. For
    // onClick="quit" with no such handler, the message below is logged and true is returned, which
    // keeps parseElement from also reporting an unknown key. Handlers are looked up at this
    // moment, so they must be registered before the skin is built.
    bool handled = true;
    bool attached = false;
    if (attribute.compare("onClick"))
        attached = attachNamed<UIEventParameters>(events(), e->onClick, value);
    else if (attribute.compare("onMouseDown"))
        attached = attachNamed<UIMouseEventParameters>(mouseEvents(), e->onMouseDown, value);
    else if (attribute.compare("onMouseMove"))
        attached = attachNamed<UIMouseEventParameters>(mouseEvents(), e->onMouseMove, value);
    else if (attribute.compare("onMouseUp"))
        attached = attachNamed<UIMouseEventParameters>(mouseEvents(), e->onMouseUp, value);
    else if (attribute.compare("onMouseEnter"))
        attached = attachNamed<UIMouseEventParameters>(mouseEvents(), e->onMouseEnter, value);
    else if (attribute.compare("onMouseLeave"))
        attached = attachNamed<UIMouseEventParameters>(mouseEvents(), e->onMouseLeave, value);
    else if (attribute.compare("onPassiveMouseMove"))
        attached = attachNamed<UIMouseEventParameters>(mouseEvents(), e->onPassiveMouseMove, value);
    else if (attribute.compare("onKeyDown"))
        attached = attachNamed<UIKeyEventParameters>(keyEvents(), e->onKeyDown, value);
    else if (attribute.compare("onKeyUp"))
        attached = attachNamed<UIKeyEventParameters>(keyEvents(), e->onKeyUp, value);
    else
        handled = false;
    if (handled && !attached)
        log() << "[UI] No handler named '" << value << "' for '" << attribute << "' of '" << e->getName() << "'"
              << CILog::endl;
    return handled;
}

void UI::registerEvent(const String& name, EventHandler* handler) {
    registerNamed<UIEventParameters>(events(), name, handler);
}

void UI::registerEvent(const String& name, MouseEventHandler* handler) {
    registerNamed<UIMouseEventParameters>(mouseEvents(), name, handler);
}

void UI::registerEvent(const String& name, KeyEventHandler* handler) {
    registerNamed<UIKeyEventParameters>(keyEvents(), name, handler);
}

void UI::setLocale(CILocalization* l) { locale = l; }

void UI::destroyAll() {
    CIArray<UIBase*>& top = topLevelUIs();
    BuiltElements& b = built();
    // Deleting an element can remove other entries through elementDestroyed, so the loop asks for
    // the current last entry each time instead of counting an index.
    while (!top.empty()) {
        UIBase* e = top.back();
        top.pop_back();
        // An "instance" may have listed an element the builder did not make
        // (a part of another element): its owner deletes it.
        if (e && b.index.count(e)) delete e;  // its destructor takes it out of every list
    }
    // Deletes what the top-level pass left, newest first. Destructors may null further slots
    // meanwhile, but order does not shrink until the clear below, so i stays in range.
    for (size_t i = b.order.size(); i-- > 0;) {
        UIBase* e = b.order[i];
        if (!e) continue;
        delete e;
    }
    b.order.clear();
    b.index.clear();
    // Element classes and the locale remain after this, but named handlers must be registered
    // anew, with fresh objects, before the next build.
    releaseNamed<UIEventParameters>(events());
    releaseNamed<UIMouseEventParameters>(mouseEvents());
    releaseNamed<UIKeyEventParameters>(keyEvents());
}

void UI::elementDestroyed(UIBase* e) {
    topLevelUIs().removeItem(e);
    BuiltElements& b = built();
    // The pointer serves only as a key here. Elements the builder did not make are not found and
    // need nothing more.
    auto it = b.index.find(e);
    if (it == b.index.end()) return;
    b.order[it->second] = nullptr;
    // The entry has to go because a new element may get the same address, and recordBuilt would
    // then take it for one already recorded.
    b.index.erase(it);
}

}  // namespace core
