// Settings store: a typed, hierarchical key-value tree (values, groups, arrays of
// elements) held in an XML document; loaded when made, written back when destroyed.
#pragma once

#include "ciArray.h"
#include "ciString.h"
#include "ciXML.h"

namespace core {

// Tree layout (the property-list back end reads and writes the same form):
//   <Settings>                              root, child of the document
//     <value name="key" type="int">2</value>
//     <group name="g"> ...values, groups, arrays... </group>
//     <array name="a"><element index="0"> ... </element></array>
// A CISettings is used by one thread, made on the stack for one batch of reads or writes.
class CISettings {
public:
    enum ValueType {
        TYPE_STRING = 0,
        TYPE_INT = 1,
        TYPE_UINT = 2,
        TYPE_FLOAT = 3,
        TYPE_DOUBLE = 4,
        TYPE_SHORT = 5,
        TYPE_USHORT = 6,
        TYPE_BOOL = 7
    };

    // Names from CIApplicationBase.
    CISettings();
    CISettings(const String& applicationName, const String& companyName, const String& companyDomain);
    ~CISettings();  // save(), then frees the tree
    CISettings(const CISettings&) = delete;
    CISettings& operator=(const CISettings&) = delete;

    // "string" 0 ... "bool" 7; any other text 0.
    static int typeStringToType(const String& type);

    // Adds the stored settings of the domain to the tree.
    void load();
    // Writes the tree to the domain. Keys this store did not change since it loaded or
    // last saved keep what the stored file holds now (another store may have saved them).
    void save();
    // Adds the content of a property-list file to the tree.
    void loadFromFile(const String& file);

    // The tree as this store last read it from or wrote it to the domain ("Settings"),
    // null before either; the back end tells this store's changes from other saves by it.
    const CIXMLNode* getStoredRoot() const { return stored ? stored->getRootNode() : nullptr; }
    // Called by the back end after a save: the tree as it is now is the stored one.
    void markStored();

    CIXML* getXML() { return xml; }  // owned; the back end reads the root "Settings"

    String getApplcationName() const { return applicationName; }
    String getCompanyName() const { return companyName; }
    String getCompanyDomain() const { return companyDomain; }
    void setApplcationName(const String& name) { applicationName = name; }
    void setCompanyName(const String& name) { companyName = name; }
    void setCompanyDomain(const String& domain) { companyDomain = domain; }

    // Values of the current level. A missing key reads as "".
    bool hasValue(const String& key) const;
    String getValue(const String& key) const;
    void setValue(const String& key, const String& text, const String& type);
    void setValue(const String& key, const String& value);
    void setValue(const String& key, char const* value);  // UTF-8
    void setValue(const String& key, int value);
    void setValue(const String& key, unsigned int value);
    void setValue(const String& key, short value);
    void setValue(const String& key, unsigned short value);
    void setValue(const String& key, float value);
    void setValue(const String& key, double value);
    void setValue(const String& key, bool value);
    // Deletes every value named key on the current level.
    void remove(const String& key);
    // Deletes the whole tree below the root; current = root.
    void clear();

    // Groups and arrays: begin and end calls are balanced by the caller. End calls
    // never leave the root.
    void beginGroup(const String& name);
    void endGroup();
    void beginWriteArray(const String& name);
    int beginReadArray(const String& name);  // number of elements; 0 when the array is missing
    // Enters element `index`. Writing arrays make it when missing; reading arrays enter
    // an empty element that joins the tree (with the array) only once a value is set in it.
    void setArrayIndex(int index);
    void endArray();

    CIArray<String> getChildGroups() const;
    CIArray<String> getChildValues() const;

private:
    // One array level, innermost last.
    struct ArrayLevel {
        CIXMLNode* level;    // where the array is, or would be made; not owned
        CIXMLNode* array;    // null while a read array is missing; not owned
        String name;
        bool reading;        // entered with beginReadArray
        CIXMLNode* element;  // the entered element, null when none
        bool detached;       // the element is not in the tree yet: owned here
    };

    void init();
    void resetCursor();  // current = root, no array entered
    void dropDetached();  // deletes the elements that never joined the tree
    void attachDetached();  // a value is being written: the entered elements join the tree
    void addTree(const CIXMLNode* level);  // adds a stored tree at the current level
    CIXMLNode* findValue(const String& key) const;
    CIArray<String> childNames(const char* kind) const;  // "name"s of the current node's `kind` children
    CIXMLNode* findOrAddChild(const char* kind, const char* attribute, const String& value);
    void leaveLevel();  // current = its parent, never above the root

    String applicationName;
    String companyName;
    String companyDomain;
    CIXML* xml;                  // owned
    CIXMLNode* root;             // "Settings", owned by xml
    CIXMLNode* current;          // not owned; starts at root, never null
    CIXML* stored = nullptr;     // owned: the tree as last loaded or saved
    CIArray<ArrayLevel> arrayLevels;  // entered arrays, innermost last
};

}  // namespace core
