// Property-list storage of the settings store: the settings tree as property-list values,
// kept in XML property-list 1.0 files (the per-user store or a named file). Values own their items.
#pragma once

#include <cstddef>
#include <string>

#include "ciArray.h"
#include "ciString.h"

namespace core {

class CISettings;
class CIXMLNode;

// One property-list value: a string, integer, real, boolean, dictionary (keys in
// file order) or array. Data, dates and the like are kept as UNSUPPORTED.
class CIPListObject {
public:
    enum Type { STRING = 0, INTEGER, REAL, BOOLEAN, DICTIONARY, ARRAY, UNSUPPORTED };

    explicit CIPListObject(Type type = DICTIONARY) : type(type) {}
    static CIPListObject makeString(const String& text);
    static CIPListObject makeInteger(long long value);
    static CIPListObject makeReal(double value);
    static CIPListObject makeBoolean(bool value);

    Type getType() const { return type; }
    const String& getString() const { return text; }  // also the content of an UNSUPPORTED value
    const String& getTag() const { return tag; }       // UNSUPPORTED: the element name ("data", "date")
    long long getInteger() const { return integer; }
    bool isBigUnsigned() const { return bigUnsigned; }  // getInteger() holds the bits of a value above 2^63-1
    double getReal() const { return real; }
    bool getBoolean() const { return integer != 0; }

    // Dictionaries: keys and values side by side. Arrays: the values.
    int getCount() const { return items.count(); }
    const CIPListObject& getItem(int index) const { return items[index]; }
    const String& getKey(int index) const { return keys[index]; }
    const CIPListObject* find(const String& key) const;  // last item with that key, or null
    CIPListObject& add(const String& key, CIPListObject value);  // dictionary
    CIPListObject& add(CIPListObject value);              // array

    bool equals(const CIPListObject& other) const;  // same type, value and items (NaN equals NaN)

private:
    friend class CIPListReader;

    Type type;
    String text;
    String tag;
    long long integer = 0;
    bool bigUnsigned = false;
    double real = 0.0;
    CIArray<String> keys;
    CIArray<CIPListObject> items;
};

// The settings back end, reached through CISystem::saveSettings / loadSettings.
// All members are static; everything runs on the main thread.
class CIPList {
public:
    // The per-user store: getDomainFile(getDomainName(settings)). Saving replaces it.
    static bool saveSettings(CISettings& settings);
    static bool loadSettings(CISettings& settings);
    // A named property-list file ("./" means the application directory).
    static bool saveSettings(CISettings& settings, const String& file);
    static bool loadSettings(CISettings& settings, const String& file);

    // Company domain, company name and application name joined by ".".
    static String getDomainName(CISettings& settings);
    // $XDG_CONFIG_HOME (an absolute path; else ~/.config) + "/" + domain + ".plist";
    // "" when there is no home folder. '/' in the domain becomes '_'.
    static String getDomainFile(const String& domain);

    // Settings tree -> property-list values.
    static void writeDictionary(CIPListObject& dictionary, CIXMLNode* node);
    static void writeArray(CIPListObject& array, CIXMLNode* node);
    static void writeValue(CIPListObject& dictionary, CIXMLNode* node);
    // Property-list values -> settings tree (at the settings' current level).
    static void readDictionary(const CIPListObject& dictionary, CISettings& settings);
    static void readArray(const CIPListObject& array, CISettings& settings);
    static void readValue(const String& name, const CIPListObject& object, CISettings& settings);

    // XML property-list 1.0 text (UTF-8) of a value.
    static std::string toXML(const CIPListObject& root);
    // Parses XML property-list text; false with a reason ("line 3: ...") when it is not one.
    static bool fromXML(const char* data, size_t size, CIPListObject& root, std::string& error);

    // Whole files. Saving writes a new file beside the old one, flushes it to disk and
    // renames it over the old one (creating the folder first): a failure or a crash
    // leaves the old file. Loading: a missing file gives false without a log line.
    static bool saveFile(const CIPListObject& root, const String& file);
    static bool loadFile(const String& file, CIPListObject& root);

    // Files larger than this are not read (a settings file holds a few kilobytes).
    static constexpr size_t kMaxFileSize = 2u << 20;
    // Deepest nesting of dictionaries and arrays the reader accepts.
    static constexpr int kMaxDepth = 256;
};

}  // namespace core
