// XML documents: the node tree, a small tolerant parser and an indented writer.
// A node owns its children and its attributes; a document owns its whole tree.
// Memory: a load puts the nodes, attributes, their lists and their characters into one
// arena of the document. Everything made or changed afterwards lives on the heap, so an
// edited document never grows its arena. The arena goes when the last node in it does:
// a node taken out of its document stays valid after the document is gone.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

#include "ciString.h"
#include "ciArray.h"

namespace core
{
    class CILog;
    struct CIXMLArena;
    template <class U> struct CIXMLReader;

    // A list of pointers (owning nothing by itself). Filled by a load, its items may lie in
    // the document's arena; growing later moves them to the heap.
    template <class T>
    class CIXMLList
    {
    public:
        CIXMLList() : items(nullptr), count(0), slots(0) {}
        ~CIXMLList() { release(); }
        CIXMLList(const CIXMLList&) = delete;
        CIXMLList& operator=(const CIXMLList&) = delete;

        size_t size() const { return (size_t)count; }
        bool empty() const { return count == 0; }
        size_t capacity() const { return (size_t)room(); }
        T& operator[](size_t i) { return items[i]; }
        const T& operator[](size_t i) const { return items[i]; }
        T* begin() { return items; }
        T* end() { return items + count; }

        void push_back(T item)
        {
            if (count == room())
                grow(count ? 2 * count : 4);
            items[count++] = item;
        }
        void reserve(size_t n)
        {
            if ((int)n > room())
                grow((int)n);
        }
        void removeAt(size_t i)
        {
            std::memmove((void*)(items + i), (const void*)(items + i + 1), (count - 1 - i) * sizeof(T));
            --count;
        }
        void clear()
        {
            release();
            items = nullptr;
            count = slots = 0;
        }
        void swap(CIXMLList& o)
        {
            T* i = items;
            int c = count, s = slots;
            items = o.items, count = o.count, slots = o.slots;
            o.items = i, o.count = c, o.slots = s;
        }

    private:
        template <class U> friend struct CIXMLReader;
        int room() const { return slots < 0 ? -slots : slots; }
        void release()
        {
            if (slots < 0)
                ::operator delete(items);
        }
        void grow(int n)
        {
            T* fresh = static_cast<T*>(::operator new((size_t)n * sizeof(T)));
            if (count)
                std::memcpy((void*)fresh, (const void*)items, (size_t)count * sizeof(T));
            release();
            items = fresh;
            slots = -n;
        }
        // Moves the items into `mem` (n slots, not owned: the arena's).
        void moveTo(T* mem, int n)
        {
            if (count)
                std::memcpy((void*)mem, (const void*)items, (size_t)count * sizeof(T));
            release();
            items = mem;
            slots = n;
        }

        T* items;
        int count;
        int slots;      // room for items; negative when the heap's (owned)
    };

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

        // On the heap, or in a document's arena during a load.
        static void* operator new(size_t size);
        static void* operator new(size_t size, CIXMLArena& arena);
        static void operator delete(void* p);
        static void operator delete(void* p, CIXMLArena& arena);

    private:
        template <class U> friend struct CIXMLReader;
        CIXMLAttribute() {}                 // both without buffer, for the reader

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

        // On the heap, or in a document's arena during a load.
        static void* operator new(size_t size);
        static void* operator new(size_t size, CIXMLArena& arena);
        static void operator delete(void* p);
        static void operator delete(void* p, CIXMLArena& arena);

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
        CIXMLList<CIXMLNode*> children;     // owned
        CIXMLList<CIXMLAttribute*> attributes; // owned

        friend class CIXML;
        template <class U> friend struct CIXMLReader;

    private:
        struct Bare {};
        explicit CIXMLNode(Bare);           // no name buffer, for the reader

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

        // Bytes the arenas of all documents hold at this moment, for tests and benchmarks.
        static size_t arenaBytes();

        static String decode(const String& text);
        static String encode(const String& text);
        static bool isValidChar(CIUnicodeCharTemplate<unsigned long, 4>& c);

    private:
        template <class U> friend struct CIXMLReader;
        CIXMLNode* current;                 // the parser's current node, not owned
        CIXMLArena* arena;                  // held: the last load's (null before one)
    };
}
