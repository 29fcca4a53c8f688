// Localisation tables: the user-visible texts of an application per language,
// read from an XML file of "string" elements, looked up by key in the current language.
#pragma once

#include "ciHash.h"
#include "ciString.h"

namespace core
{
    class CIXML;

    class CILocalization
    {
    public:
        enum Language : int
        {
            NONE = 0,       // not chosen yet: choose from the system
            ENGLISH = 1,
            GERMAN = 2,
            JAPANESE = 3,
            OTHER = 4
        };

        typedef CIHash<String, String> Table;

        CILocalization(Language current = NONE, Language defaultLanguage = ENGLISH);
        CILocalization(CIXML const& document, Language current = NONE, Language defaultLanguage = ENGLISH);

        // Fills the tables from the document's "string" elements; false without a root element.
        bool loadFromXML(CIXML const& document);

        void setLanguage(Language language);
        Language getLanguage() const;
        void setDefaultLanguage(Language language);
        Language getDefaultLanguage() const;
        void setDefaultLanguage();      // chooses the current language from the system's preference

        // The text for the key in the current language; a missing key is inserted empty.
        // The reference stays valid as long as this object lives.
        String& operator[](const String& key);
        String getString(const String& key);
        void setString(const String& key, const String& text);

        // The key table of a language, inserted empty when missing.
        Table& operator[](Language language);

        // "LOCALE:key" becomes the key's text; any other text is left unchanged.
        void parse(String& text);

        // An empty document, owned by the caller.
        CIXML* saveToXML() const;

    private:
        Language current;
        Language defaultLanguage;
        CIHash<Language, Table> tables;
    };
}
