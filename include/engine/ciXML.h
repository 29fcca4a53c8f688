// XML documents: the node tree, a small tolerant parser and an indented writer.
// A node owns its children and its attributes; a document owns its whole tree.
#pragma once

#include "ciString.h"
#include "ciArray.h"

namespace core
{
    class CILog;

    enum CIXMLNodeType
    {
        NODE = 0,
        COMMENT = 1,
        TEXT = 2
    };

    enum CIXMLNodeParseType
    {
        OPEN = 0,
        CLOSE = 1,
        EMPTY = 2,
        DECLARATION = 3
    };

    class CIXMLAttribute
    {
    public:
        CIXMLAttribute(const String& name, const String& value);
        CIXMLAttribute(String&& name, String&& value);   // takes the two over
        explicit CIXMLAttribute(const String& name);

        String getName() const;
        const String& getNameRef() const { return name; }
        String* getValue();                 // the stored value itself, read in place
        const String* getValue() const;
        void setName(const String& name);
        void setValue(const String& value);

    private:
        String name;
        String value;
    };

    class CIXMLNode
    {
    public:
        CIXMLNode();
        CIXMLNode(const String& name, CIXMLNode* parent = nullptr);
        CIXMLNode(String&& name, CIXMLNode* parent = nullptr);   // takes the name over
        virtual ~CIXMLNode();               // detaches from the parent, deletes the subtree

        CIXMLNode(const CIXMLNode&) = delete;
        CIXMLNode& operator=(const CIXMLNode&) = delete;

        // Appends the node as text: children in document order, each on its own line
        // indented by `step` (none when step is ""); an element with mixed text and
        // markup on one line as it is. A saved document loads back to the same content.
        virtual void saveToString(String& out, const String& step, const String& indent) const;

        // Tree editing. A node that gets a parent is detached from its old one first;
        // a node cannot become a child of itself or of one of its descendants.
        void setParent(CIXMLNode* parent);
        void addChild(CIXMLNode* child);    // the node then owns the child
        void removeChild(CIXMLNode* child); // removes the entry only, deletes nothing
        void clear();                       // deletes all children

        void setName(const String& name);
        String getName() const;
        const String& getNameRef() const { return name; }
        void setType(CIXMLNodeType type);
        CIXMLNodeType getType() const;
        void setCData(bool cdata);
        bool isCData() const;

        bool hasParent() const;
        CIXMLNode* getParent() const;       // not owned

        int getChildCount() const;
        CIXMLNode* getChild(int index) const;
        bool hasChilds(bool all = true) const;
        bool hasChild(const String& name) const;
        CIXMLNode* getChild(const String& name) const;
        CIXMLNode* findChild(const String& name, const String& attribute, const String& value) const;
        CIXMLNode* findNode(const String& name) const;
        CIXMLNode* findNodeByAttrib(const String& attribute, const String& value, const String& name = String("")) const;

        int getAttributeCount() const;
        CIXMLAttribute* getAttribute(int index) const;
        bool hasAttribute(const String& name) const;
        String getAttribute(const String& name) const;
        void addAttribute(const String& name, const String& value);
        void addAttribute(CIXMLAttribute* attribute);   // the node then owns it
        void setAttribute(const String& name, const String& value);
        void removeAttribute(const String& name);
        void clearAttributes();                         // deletes all attributes

        String getContent() const;
        bool hasContent() const;
        void setContent(const String& content);
        void addContent(const String& content);

        void printTree() const;

        // The parse error of the last load on the calling thread ("" when none).
        static String getError();
        static bool hasError();
        static void setError(const String& text);  // keeps the first error of a load

        static thread_local String error;

    protected:
        bool cdata;
        String name;
        String content;
        CIXMLNodeType type;
        CIXMLNode* parent;                  // not owned
        CIArray<CIXMLNode*> children;       // owned
        CIArray<CIXMLAttribute*> attributes; // owned

        friend class CIXML;
        friend struct CIXMLParser;

    private:
        bool isSelfOrAncestorOf(const CIXMLNode* node) const;
        void attachTo(CIXMLNode* parent);   // a new node's first parent
        void detachFromParent();
        void writeChildren(String& out, const String& step, const String& indent) const;
        void appendText(String text);       // a new "text" child, no blank test
    };

    CILog& operator<<(CILog& log, CIXMLNode& node);

    class CIXML : public CIXMLNode
    {
    public:
        CIXML();
        explicit CIXML(const String& text);
        ~CIXML() override;

        // Deepest element nesting the parser accepts; deeper input stops the load.
        static constexpr int kMaxDepth = 512;

        void load(const String& text);
        CIXMLNode* getRootNode() const;
        String getVersion() const;
        String getEncoding() const;

        void saveToString(String& out, const String& step, const String& indent) const override;
        String save(const String& step = String("\t")) const;

        static String decode(const String& text);
        static String encode(const String& text);
        static bool isValidChar(CIUnicodeCharTemplate<unsigned long, 4>& c);

    private:
        friend struct CIXMLParser;
        CIXMLNode* current;                 // the parser's current node, not owned
    };
}
