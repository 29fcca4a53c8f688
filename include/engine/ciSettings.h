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
    CISettings(String applicationName, String companyName, String companyDomain);
    ~CISettings();  // save(), then frees the tree
    CISettings(const CISettings&) = delete;
    CISettings& operator=(const CISettings&) = delete;

    // "string" 0 ... "bool" 7; any other text 0.
    static int typeStringToType(String type);

    // Adds the stored settings of the domain to the tree.
    void load();
    // Replaces the stored settings of the domain by the tree.
    void save();
    // Adds the content of a property-list file to the tree.
    void loadFromFile(String file);

    CIXML* getXML() { return xml; }  // owned; the back end reads the root "Settings"

    String getApplcationName() const { return applicationName; }
    String getCompanyName() const { return companyName; }
    String getCompanyDomain() const { return companyDomain; }
    void setApplcationName(String name) { applicationName = name; }
    void setCompanyName(String name) { companyName = name; }
    void setCompanyDomain(String domain) { companyDomain = domain; }

    // Values of the current level. A missing key reads as "".
    bool hasValue(String key) const;
    String getValue(String key) const;
    void setValue(String key, String text, String type);
    void setValue(String key, String value);
    void setValue(String key, char const* value);  // UTF-8
    void setValue(String key, int value);
    void setValue(String key, unsigned int value);
    void setValue(String key, short value);
    void setValue(String key, unsigned short value);
    void setValue(String key, float value);
    void setValue(String key, double value);
    void setValue(String key, bool value);
    // Deletes every value named key on the current level.
    void remove(String key);
    // Deletes the whole tree below the root; current = root.
    void clear();

    // Groups and arrays: begin and end calls are balanced by the caller. End calls
    // never leave the root.
    void beginGroup(String name);
    void endGroup();
    void beginWriteArray(String name);
    int beginReadArray(String name);  // number of elements; 0 when the array is missing
    void setArrayIndex(int index);    // enters element `index`, made when missing
    void endArray();

    CIArray<String> getChildGroups() const;
    CIArray<String> getChildValues() const;

private:
    // Flags of an array level that encloses the one being read or written.
    struct ArrayLevel {
        bool missing;
        bool inElement;
    };

    void init();
    void resetCursor();  // current = root, no array entered
    CIXMLNode* findValue(const String& key) const;
    CIArray<String> childNames(const char* kind) const;  // "name"s of the current node's `kind` children
    CIXMLNode* findOrAddChild(const char* kind, const char* attribute, const String& value);
    void leaveLevel();  // current = its parent, never above the root

    bool arrayMissing;           // set by beginReadArray when the array does not exist
    bool inElement;              // an element was entered with setArrayIndex
    String applicationName;
    String companyName;
    String companyDomain;
    CIXML* xml;                  // owned
    CIXMLNode* root;             // "Settings", owned by xml
    CIXMLNode* current;          // not owned; starts at root, never null
    CIArray<ArrayLevel> arrayLevels;  // enclosing arrays, innermost last
};

}  // namespace core
