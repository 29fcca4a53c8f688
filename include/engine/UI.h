// UI: the registry of element classes (element kind and class name to a
// constructor) and the builder that makes element trees from skin files. The
// builder owns every element it built and deletes them in destroyAll.
#pragma once

#include "ciArray.h"
#include "ciEvent.h"
#include "ciString.h"
#include "uiBase.h"

namespace core {

class CILocalization;
class CIXMLNode;

// One registry row.
class UIConstructorItem {
public:
    typedef UIBase* (*Constructor)();

    UIConstructorItem() : constructor(nullptr) {}
    UIConstructorItem(const String& element, const String& className, Constructor constructor)
        : element(element), className(className), constructor(constructor) {}

    String element;     // the XML element name, such as "button"
    String className;   // "" for the kind's plain entry
    Constructor constructor;
};

class UI {
public:
    typedef UIConstructorItem::Constructor Constructor;
    typedef CIEventBase<UIEventParameters>::CIEventHandler EventHandler;
    typedef CIEventBase<UIMouseEventParameters>::CIEventHandler MouseEventHandler;
    typedef CIEventBase<UIKeyEventParameters>::CIEventHandler KeyEventHandler;

    // Rows are only appended; the first matching row wins.
    static void registerUIClass(const String& kind, const String& className, Constructor constructor);
    static void registerUI(const String& kind, Constructor constructor);
    // The toolkit's own kinds, once.
    static void registerAllUI();
    // The first row with this kind and class, else the kind's plain row; null when none.
    static UIBase* createUI(const String& kind, const String& className);

    // Searches the top-level elements in building order (with `recursive`, each
    // one's subtree before the next).
    static UIBase* findUI(const String& name, bool recursive);

    // Builds the elements of a skin file under `parent` (null: top-level
    // elements). A missing file or an XML error is logged and builds nothing.
    static void buildUIFromXML(UIBase* parent, const String& file);
    // The same from the text of a skin file; false when the XML had an error.
    static bool buildUIFromText(UIBase* parent, const String& text);
    static void parseXML(UIBase* parent, CIXMLNode* node);
    static void parseElement(UIBase* parent, CIXMLNode* node);
    // Attaches the handlers registered under `value` to the event the attribute
    // names; true when the attribute is an event attribute.
    static bool setEvents(UIBase* element, const String& attribute, const String& value);

    // Names the handler and keeps it for setEvents. The registry owns it; every
    // event it is attached to calls it through a reference of its own, and it
    // is deleted when the registry and all those events have let it go.
    static void registerEvent(const String& name, EventHandler* handler);
    static void registerEvent(const String& name, MouseEventHandler* handler);
    static void registerEvent(const String& name, KeyEventHandler* handler);

    // Translates "LOCALE:" values while building; null: no translation. Not owned.
    static void setLocale(CILocalization* locale);
    static CILocalization* getLocale() { return locale; }

    // Deletes the top-level elements, last built first, then the other elements
    // the builder made that are still alive, and lets go of the named handlers.
    static void destroyAll();

    // Called by every element's destructor: the builder's lists forget it.
    static void elementDestroyed(UIBase* element);

    // The lists, built on first use.
    static CIArray<UIConstructorItem>& items();
    static CIArray<UIBase*>& topLevelUIs();
    static CIArray<EventHandler*>& events();
    static CIArray<MouseEventHandler*>& mouseEvents();
    static CIArray<KeyEventHandler*>& keyEvents();

    static CILocalization* locale;
    static bool allRegistered;
};

}  // namespace core
