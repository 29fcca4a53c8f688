// Settings store: the XML tree of values, groups and arrays and its cursor.
#include "ciSettings.h"

#include "ciApplicationBase.h"
#include "ciPlatform.h"

namespace core {

namespace {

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

CISettings::CISettings(String applicationName, String companyName, String companyDomain)
    : applicationName(applicationName), companyName(companyName), companyDomain(companyDomain) {
    init();
}

void CISettings::init() {
    xml = new CIXML();
    root = new CIXMLNode(String("Settings"), xml);
    load();
}

CISettings::~CISettings() {
    save();
    delete xml;  // deletes the whole tree
}

int CISettings::typeStringToType(String type) {
    for (int i = 0; i < 8; ++i)
        if (type.compare(kTypeNames[i])) return i;
    return TYPE_STRING;
}

void CISettings::load() {
    resetCursor();  // the stored keys belong on the top level, wherever the cursor was
    CISystem::getSystem()->loadSettings(*this, String(""));
    root = xml->getRootNode();
    if (!root) root = new CIXMLNode(String("Settings"), xml);
    resetCursor();
}

void CISettings::resetCursor() {
    current = root;
    arrayMissing = false;
    inElement = false;
    arrayLevels.clear();
}

void CISettings::save() {
    CISystem::getSystem()->saveSettings(*this, String(""));
}

void CISettings::loadFromFile(String file) {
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

void CISettings::leaveLevel() {
    if (current != root && current->getParent()) current = current->getParent();
}

bool CISettings::hasValue(String key) const {
    return findValue(key) != nullptr;
}

String CISettings::getValue(String key) const {
    CIXMLNode* node = findValue(key);
    if (!node) return String("");
    return node->getContent().trimmed();
}

void CISettings::setValue(String key, String text, String type) {
    CIXMLNode* node = findValue(key);
    if (!node) node = new CIXMLNode(String("value"), current);
    node->setAttribute(String("name"), key);
    node->setContent(text);
    node->setAttribute(String("type"), type);
}

void CISettings::setValue(String key, String value) {
    setValue(key, value, String("string"));
}

void CISettings::setValue(String key, char const* value) {
    setValue(key, String(value ? value : ""), String("string"));
}

void CISettings::setValue(String key, int value) {
    setValue(key, String::number(value), String("int"));
}

void CISettings::setValue(String key, unsigned int value) {
    setValue(key, String::number(value), String("uint"));
}

void CISettings::setValue(String key, short value) {
    setValue(key, String::number((int)value), String("short"));
}

void CISettings::setValue(String key, unsigned short value) {
    setValue(key, String::number((int)value), String("ushort"));
}

void CISettings::setValue(String key, float value) {
    setValue(key, String::number(value), String("float"));
}

void CISettings::setValue(String key, double value) {
    setValue(key, String::number(value, -1, 0), String("double"));
}

void CISettings::setValue(String key, bool value) {
    setValue(key, String(value ? "true" : "false"), String("bool"));
}

void CISettings::remove(String key) {
    for (int i = current->getChildCount() - 1; i >= 0; --i) {
        CIXMLNode* child = current->getChild(i);
        if (isElement(child, "value") && child->getAttribute(String("name")).compare(key))
            delete child;  // detaches itself
    }
}

void CISettings::clear() {
    root->clear();
    resetCursor();
}

void CISettings::beginGroup(String name) {
    current = findOrAddChild("group", "name", name);
}

void CISettings::endGroup() {
    leaveLevel();
}

void CISettings::beginWriteArray(String name) {
    arrayLevels.append(ArrayLevel{arrayMissing, inElement});
    current = findOrAddChild("array", "name", name);
    arrayMissing = false;
    inElement = false;
}

int CISettings::beginReadArray(String name) {
    arrayLevels.append(ArrayLevel{arrayMissing, inElement});
    inElement = false;
    CIXMLNode* node = current->findChild(String("array"), String("name"), name);
    if (!node) {
        arrayMissing = true;
        return 0;
    }
    current = node;
    arrayMissing = false;
    return node->getChildCount();
}

void CISettings::setArrayIndex(int index) {
    if (inElement) leaveLevel();
    current = findOrAddChild("element", "index", String::number(index));
    inElement = true;
}

void CISettings::endArray() {
    if (inElement) leaveLevel();
    if (!arrayMissing) leaveLevel();
    inElement = false;
    if (!arrayLevels.empty()) {
        inElement = arrayLevels.back().inElement;
        arrayMissing = arrayLevels.back().missing;
        arrayLevels.pop_back();
    }
}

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
