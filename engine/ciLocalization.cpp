// Localisation tables.
#include "ciLocalization.h"

#include "ciXML.h"
#include "ciPlatform.h"

namespace core
{
    namespace
    {
        // Keeps one key-to-text table per language and looks strings up in the table of the
        // current language. loadFromXML fills the tables from "string" elements, then picks a
        // current language if none was given. Lookups by key go through operator[](key), so
        // setLanguage takes effect at the next lookup without reloading. parse uses the same path
        // to replace a marked text by its translation.
        const int kSlots = 64;
    }

    CILocalization::CILocalization(Language cur, Language def)
        : current(cur), defaultLanguage(def), tables(kSlots) {}

    CILocalization::CILocalization(CIXML const& document, Language cur, Language def)
        : current(cur), defaultLanguage(def), tables(kSlots)
    {
        // The result is not kept: a document without a root leaves the tables empty and current as
        // passed in, even when that is NONE.
        loadFromXML(document);
    }

    // Adds to the tables without clearing them, so a key loaded again for the same language takes
    // the later text. Returns false only when there is no root; elements with other names are
    // skipped and do not count as failure.
    bool CILocalization::loadFromXML(CIXML const& document)
    {
        const CIXMLNode* root = document.getRootNode();
        if (!root)
            return false;
        const String stringName("string");
        const String english("english");
        const String german("german");
        const String japanese("japanese");
        const String nameKey("name");
        for (int i = 0; i < root->getChildCount(); ++i)
        {
            const CIXMLNode* entry = root->getChild(i);
            if (entry->getType() != NODE || !(entry->getNameRef() == stringName))
                continue;
            const String key = entry->getAttribute(nameKey);
            for (int j = 0; j < entry->getChildCount(); ++j)
            {
                const CIXMLNode* text = entry->getChild(j);
                if (text->getType() != NODE)
                    continue;
                Language language = NONE;
                if (text->getNameRef() == english)
                    language = ENGLISH;
                else if (text->getNameRef() == german)
                    language = GERMAN;
                else if (text->getNameRef() == japanese)
                    language = JAPANESE;
                else
                    continue;
                (*this)[language][key] = text->getContent().trimmed();
            }
        }
        // Has to follow the loop, because the choice depends on which languages now have a table.
        if (current == NONE)
            setDefaultLanguage();
        return true;
    }

    void CILocalization::setLanguage(Language language) { current = language; }
    CILocalization::Language CILocalization::getLanguage() const { return current; }
    void CILocalization::setDefaultLanguage(Language language) { defaultLanguage = language; }
    CILocalization::Language CILocalization::getDefaultLanguage() const { return defaultLanguage; }

    // Unlike the overload with an argument, this changes current and not defaultLanguage. The
    // order is system language, default language, any loaded one: with a German system, an English
    // default and only Japanese loaded, Japanese is chosen.
    void CILocalization::setDefaultLanguage()
    {
        const Language preferred = CISystem::getSystem()->getLanguage();
        if (tables.contains(preferred))
        {
            current = preferred;
            return;
        }
        if (tables.contains(defaultLanguage))
        {
            current = defaultLanguage;
            return;
        }
        for (int slot = 0; slot < tables.getCapacity(); ++slot)
        {
            if (const CIHash<Language, Table>::Entry* entry = tables.getEntry(slot))
            {
                current = entry->key;
                return;
            }
        }
        // With no tables at all, current still ends up as a real language and not NONE.
        current = ENGLISH;
    }

    String& CILocalization::operator[](const String& key)
    {
        return tables[current][key];
    }

    String CILocalization::getString(const String& key)
    {
        return (*this)[key];
    }

    void CILocalization::setString(const String& key, const String& text)
    {
        (*this)[key] = text;
    }

    CILocalization::Table& CILocalization::operator[](Language language)
    {
        return tables[language];
    }

    // Works in place: "LOCALE:menu" becomes the current language's text for "menu". The prefix
    // must stand at the very start in capitals; other texts are left untouched.
    void CILocalization::parse(String& text)
    {
        static const char prefix[] = "LOCALE:";
        const int n = (int)sizeof(prefix) - 1;
        if (text.getLength() < n)
            return;
        for (int i = 0; i < n; ++i)
            if (text.charAt(i).value != (unsigned long)(unsigned char)prefix[i])
                return;
        const String key = text.getLength() > n ? text.substr(n) : String("");
        text = (*this)[key];
    }

    CIXML* CILocalization::saveToXML() const
    {
        return new CIXML();
    }
}
