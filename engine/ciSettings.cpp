// Settings store: the XML tree of values, groups and arrays and its cursor.
#include "ciSettings.h"

#include "ciApplicationBase.h"
#include "ciPlatform.h"

namespace core {

namespace {

// The position in this table is the type number that typeStringToType returns, so the order must
// match the TYPE_ constants and the length its loop bound of 8. "float" gives 3.
const char* const kTypeNames[] = {"string", "int", "uint", "float", "double", "short", "ushort", "bool"};

bool isElement(const CIXMLNode* node, const char* kind) {
    return node && node->getType() == NODE && node->getNameRef().compare(kind);
}

}  // namespace

CISettings::CISettings()
    : applicationName(CIApplicationBase::getApplicationName()),
      companyName(CIApplicationBase::getCompanyName()),
      companyDomain(CIApplicationBase::getCompanyDomain()) {
    init();
}

CISettings::CISettings(const String& applicationName, const String& companyName, const String& companyDomain)
    : applicationName(applicationName), companyName(companyName), companyDomain(companyDomain) {
    init();
}

// The root node is made before load(), which puts it aside and later merges the stored values into
// it.
void CISettings::init() {
    xml = new CIXML();
    root = new CIXMLNode(String("Settings"), xml);
    current = root;
    load();
}

// Saving comes first, while the tree still exists. Detached array elements hang outside the tree,
// so deleting xml would not free them.
CISettings::~CISettings() {
    save();
    dropDetached();
    delete xml;  // deletes the whole tree
    delete stored;
}

int CISettings::typeStringToType(const String& type) {
    for (int i = 0; i < 8; ++i)
        if (type.compare(kTypeNames[i])) return i;
    return TYPE_STRING;
}

namespace {

// Makes a deep copy that shares no nodes with the source. Content is set on TEXT nodes only, as
// the recursion brings an element's text nodes along.
void copyChildren(const CIXMLNode* from, CIXMLNode* to) {
    for (int i = 0; i < from->getChildCount(); ++i) {
        const CIXMLNode* child = from->getChild(i);
        CIXMLNode* copy = new CIXMLNode(child->getName(), to);
        copy->setType(child->getType());
        copy->setCData(child->isCData());
        for (int k = 0; k < child->getAttributeCount(); ++k) {
            const CIXMLAttribute* a = child->getAttribute(k);
            copy->addAttribute(a->getName(), *a->getValue());
        }
        if (child->getType() == TEXT) copy->setContent(child->getContent());
        copyChildren(child, copy);
    }
}

}  // namespace

// Merges instead of replacing: with a=1 and b=2 in memory and b=3 stored, the result is a=1 and
// b=3. The separately read tree is kept as stored.
void CISettings::load() {
    resetCursor();  // the stored keys belong on the top level, wherever the cursor was
    // Read into a tree of its own first: that tree is what the domain holds now.
    CIXML* target = xml;
    CIXMLNode* targetRoot = root;
    xml = new CIXML();
    root = current = new CIXMLNode(String("Settings"), xml);
    CISystem::getSystem()->loadSettings(*this, String(""));
    delete stored;
    stored = xml;
    xml = target;
    root = targetRoot;
    // The cursor still points into the tree just read; without this reset addTree would write
    // there.
    resetCursor();
    if (const CIXMLNode* loaded = stored->getRootNode()) addTree(loaded);
    root = xml->getRootNode();
    if (!root) root = new CIXMLNode(String("Settings"), xml);
    resetCursor();
}

// Replays a tree through the ordinary write calls, so groups, arrays and elements that exist
// already are reused, not doubled. The cursor must stand on the matching level at entry and is
// back there at the end.
void CISettings::addTree(const CIXMLNode* level) {
    for (int i = 0; i < level->getChildCount(); ++i) {
        const CIXMLNode* child = level->getChild(i);
        const String name = child->getAttribute(String("name"));
        if (isElement(child, "value")) {
            setValue(name, child->getContent(), child->getAttribute(String("type")));
        } else if (isElement(child, "group")) {
            beginGroup(name);
            addTree(child);
            endGroup();
        } else if (isElement(child, "array")) {
            beginWriteArray(name);
            for (int k = 0; k < child->getChildCount(); ++k) {
                const CIXMLNode* element = child->getChild(k);
                if (!isElement(element, "element")) continue;
                setArrayIndex(element->getAttribute(String("index")).toInt(0));
                addTree(element);
            }
            endArray();
        }
    }
}

void CISettings::markStored() {
    CIXML* copy = new CIXML();
    copyChildren(root, new CIXMLNode(String("Settings"), copy));
    delete stored;
    stored = copy;
}

// Detached elements are freed before the levels are cleared, since the levels hold the pointers
// needed to delete them.
void CISettings::resetCursor() {
    dropDetached();
    current = root;
    arrayLevels.clear();
}

void CISettings::dropDetached() {
    // The test decrements the unsigned index before the body uses it: two levels are visited as 1,
    // 0, and an empty list ends at once without wrapping.
    for (size_t i = arrayLevels.size(); i-- > 0;) {
        if (arrayLevels[i].detached) delete arrayLevels[i].element;
        arrayLevels[i].element = nullptr;
        arrayLevels[i].detached = false;
    }
}

// Turns elements that were only being read into real ones before a write. It runs from the
// outermost level inward, so each inner array is hung under an element already in the tree. After
// reading index 2 of a missing array, the first setValue creates the array and attaches element 2
// to it.
void CISettings::attachDetached() {
    for (size_t i = 0; i < arrayLevels.size(); ++i) {
        ArrayLevel& a = arrayLevels[i];
        if (!a.element) continue;
        if (!a.array) {
            a.array = new CIXMLNode(String("array"), a.level);
            a.array->addAttribute(String("name"), a.name);
        }
        if (a.detached) {
            a.element->setParent(a.array);
            a.detached = false;
        }
    }
}

void CISettings::save() {
    CISystem::getSystem()->saveSettings(*this, String(""));
}

// Values go straight into the live tree from the top level, and stored is left alone. The cursor
// is put back afterwards.
void CISettings::loadFromFile(const String& file) {
    if (file.isEmpty()) return;  // the empty name means the domain
    CIXMLNode* keep = current;
    current = root;
    CISystem::getSystem()->loadSettings(*this, file);
    current = keep;
}

CIXMLNode* CISettings::findValue(const String& key) const {
    return current->findChild(String("value"), String("name"), key);
}

CIXMLNode* CISettings::findOrAddChild(const char* kind, const char* attribute, const String& value) {
    CIXMLNode* node = current->findChild(String(kind), String(attribute), value);
    if (!node) {
        node = new CIXMLNode(String(kind), current);
        node->addAttribute(String(attribute), value);
    }
    return node;
}

// Stops at the root, so one endGroup too many leaves the cursor there.
void CISettings::leaveLevel() {
    if (current != root && current->getParent()) current = current->getParent();
}

bool CISettings::hasValue(const String& key) const {
    return findValue(key) != nullptr;
}

// A missing key and an empty value both give empty text; hasValue tells them apart.
String CISettings::getValue(const String& key) const {
    CIXMLNode* node = findValue(key);
    if (!node) return String("");
    return node->getContent().trimmed();
}

void CISettings::setValue(const String& key, const String& text, const String& type) {
    // Has to come before the write: a value put into a detached element would be lost when that
    // element is deleted at the next index or at endArray.
    attachDetached();
    CIXMLNode* node = findValue(key);
    if (!node) node = new CIXMLNode(String("value"), current);
    node->setAttribute(String("name"), key);
    node->setContent(text);
    node->setAttribute(String("type"), type);
}

void CISettings::setValue(const String& key, const String& value) {
    setValue(key, value, String("string"));
}

// Without this overload a string literal would pick the bool version, because pointer to bool is a
// built-in conversion and ranks above making a String.
void CISettings::setValue(const String& key, char const* value) {
    setValue(key, String(value ? value : ""), String("string"));
}

void CISettings::setValue(const String& key, int value) {
    setValue(key, String::number(value), String("int"));
}

void CISettings::setValue(const String& key, unsigned int value) {
    setValue(key, String::number(value), String("uint"));
}

void CISettings::setValue(const String& key, short value) {
    setValue(key, String::number((int)value), String("short"));
}

void CISettings::setValue(const String& key, unsigned short value) {
    setValue(key, String::number((int)value), String("ushort"));
}

void CISettings::setValue(const String& key, float value) {
    setValue(key, String::number(value), String("float"));
}

void CISettings::setValue(const String& key, double value) {
    setValue(key, String::number(value, -1, 0), String("double"));
}

void CISettings::setValue(const String& key, bool value) {
    setValue(key, String(value ? "true" : "false"), String("bool"));
}

void CISettings::remove(const String& name) {
    const String key = name;  // a copy: `name` may be a text inside a node deleted here
    // Runs backwards because each delete shifts the later children down by one. All values with
    // the key go; groups and arrays of that name stay.
    for (int i = current->getChildCount() - 1; i >= 0; --i) {
        CIXMLNode* child = current->getChild(i);
        if (isElement(child, "value") && child->getAttribute(String("name")).compare(key))
            delete child;  // detaches itself
    }
}

void CISettings::clear() {
    // Attached elements die here with the tree. resetCursor then deletes only those flagged as
    // detached, so none is freed twice.
    root->clear();
    resetCursor();
}

// Creates the group when it is missing, even if the caller only means to read.
void CISettings::beginGroup(const String& name) {
    current = findOrAddChild("group", "name", name);
}

void CISettings::endGroup() {
    leaveLevel();
}

void CISettings::beginWriteArray(const String& name) {
    attachDetached();
    CIXMLNode* level = current;
    current = findOrAddChild("array", "name", name);
    arrayLevels.append(ArrayLevel{level, current, name, false, nullptr, false});
}

// If the array is missing, the cursor stays put and 0 is returned, but a level is still pushed so
// that the matching endArray has one to remove.
int CISettings::beginReadArray(const String& name) {
    CIXMLNode* node = current->findChild(String("array"), String("name"), name);
    arrayLevels.append(ArrayLevel{current, node, name, true, nullptr, false});
    if (!node) return 0;
    current = node;
    return node->getChildCount();
}

// Elements are found by their index attribute, not by position, so gaps are allowed: writing index
// 5 adds just that element. Writing creates a missing element in the array at once, while reading
// gets a detached one.
void CISettings::setArrayIndex(int index) {
    if (arrayLevels.empty()) return;  // no array entered
    ArrayLevel& a = arrayLevels.back();
    if (a.detached) delete a.element;
    a.element = nullptr;
    a.detached = false;
    const String text = String::number(index);
    CIXMLNode* element = a.array ? a.array->findChild(String("element"), String("index"), text) : nullptr;
    if (!element && !a.reading) element = new CIXMLNode(String("element"), a.array);
    if (!element) {
        // Read past the end: an element of its own until something is written in it.
        element = new CIXMLNode(String("element"));
        a.detached = true;
    }
    if (!element->hasAttribute(String("index"))) element->addAttribute(String("index"), text);
    a.element = element;
    current = element;
}

void CISettings::endArray() {
    if (arrayLevels.empty()) {
        leaveLevel();
        return;
    }
    // Copied because pop_back destroys the entry. The saved level is used instead of the parent,
    // since a detached element has none; groups left open inside the array are closed by this too.
    ArrayLevel a = arrayLevels.back();
    arrayLevels.pop_back();
    if (a.detached) delete a.element;
    current = a.level;
}

// Looks at direct children of the cursor only and keeps their order, duplicates included.
CIArray<String> CISettings::childNames(const char* kind) const {
    CIArray<String> names;
    for (int i = 0; i < current->getChildCount(); ++i) {
        CIXMLNode* child = current->getChild(i);
        if (isElement(child, kind)) names.append(child->getAttribute(String("name")));
    }
    return names;
}

CIArray<String> CISettings::getChildGroups() const {
    return childNames("group");
}

CIArray<String> CISettings::getChildValues() const {
    return childNames("value");
}

}  // namespace core
