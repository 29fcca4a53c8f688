// XML documents: node tree, tolerant parser, indented writer.
#include "ciXML.h"

#include "ciLog.h"
#include "ciTextCodec.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <cstdint>
#include <algorithm>
#include <vector>

namespace core
{
    typedef CIUnicodeCharTemplate<unsigned long, 4> XChar;

    namespace
    {
        using textcodec::isTrimBlank;
        using textcodec::XMLContext;

        // Blanks of the tag grammar: space, line feed, carriage return, tab.
        inline bool isTagBlank(unsigned long v)
        {
            return textcodec::isXMLSpace(v);
        }

        inline bool allTrimBlank(const String& s, int b, int e)
        {
            for (int i = b; i < e; ++i)
                if (!isTrimBlank(s.charAt(i).value))
                    return false;
            return true;
        }

        // The n characters of s from b; "" when n is 0 or less.
        inline String slice(const String& s, int b, int n)
        {
            return n > 0 ? s.substr(b, b + n - 1) : String("");
        }

        // String() as opposed to "": only compare tells the two apart.
        inline bool hasNoBuffer(const String& s)
        {
            return s.compare((String*)nullptr);
        }

        // Names the parser gives to many nodes, decoded once; copies cost one allocation.
        const String& textName()
        {
            static const String name("text");
            return name;
        }


        // Value of the character reference body ("#65", "#x41") of n characters from b,
        // read through at(i); 0 when invalid.
        template <class At>
        unsigned long charRefValue(At at, int b, int n)
        {
            if (n < 2 || at(b) != '#')
                return 0;
            unsigned long v = 0;
            int i = 1;
            const bool hex = at(b + 1) == 'x' || at(b + 1) == 'X';
            if (hex)
                ++i;
            if (i >= n)
                return 0;
            for (; i < n; ++i)
            {
                const unsigned long d = at(b + i);
                unsigned long digit;
                if (d >= '0' && d <= '9')
                    digit = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    digit = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    digit = d - 'A' + 10;
                else
                    return 0;
                v = v * (hex ? 16 : 10) + digit;
                if (v > textcodec::kMaxCodePoint)
                    return 0;
            }
            return textcodec::isScalarValue(v) ? v : 0;
        }

        // The character of the entity or character reference at i (an '&') within [i, e),
        // read through at(k): 0 when none stands there, else its ';' goes to `semi`.
        template <class At>
        unsigned long entityValue(At at, int i, int e, int& semi)
        {
            int end = -1;
            for (int j = i + 1; j < e && j <= i + 10; ++j)
            {
                const unsigned long d = at(j);
                if (d == ';')
                {
                    end = j;
                    break;
                }
                if (d == '&')
                    break;
            }
            if (end < 0)
                return 0;
            const int body = i + 1;
            const int len = end - body;
            auto named = [&](const char* name)
            {
                for (int k = 0; k < len; ++k)
                    if (at(body + k) != (unsigned long)(unsigned char)name[k])
                        return false;
                return true;
            };
            unsigned long v;
            if (len == 2 && named("lt"))
                v = '<';
            else if (len == 2 && named("gt"))
                v = '>';
            else if (len == 4 && named("quot"))
                v = '"';
            else if (len == 4 && named("apos"))
                v = '\'';
            else if (len == 3 && named("amp"))
                v = '&';
            else
                v = charRefValue(at, body, len);
            if (v)
                semi = end;
            return v;
        }

        // Entity decoding of s[b, b + n), appended to out.
        void decodeChars(std::vector<XChar>& out, const String& s, int b, int n)
        {
            const int end = b + n;
            for (int i = b; i < end; ++i)
            {
                const XChar c = s.charAt(i);
                if (c.value != '&')
                {
                    out.push_back(c);
                    continue;
                }
                int semi = i;
                const unsigned long v = entityValue([&s](int k) { return s.charAt(k).value; }, i, end, semi);
                if (v == 0)
                {
                    out.push_back(c);       // not an entity: kept as it is
                    continue;
                }
                out.push_back(XChar(v));
                i = semi;
            }
        }

        // The entity-decoded characters s[b, b + n).
        String decodeRange(const String& s, int b, int n)
        {
            int i = b;
            while (i < b + n && s.charAt(i).value != '&')
                ++i;
            if (i == b + n)
                return slice(s, b, n);
            // Decoded into a scratch buffer first, so the result is allocated once.
            thread_local std::vector<XChar> scratch;
            scratch.clear();
            decodeChars(scratch, s, b, n);
            String out;
            out.set(scratch.data(), (int)scratch.size());
            return out;
        }

        // Appends text escaped for a context; a space outside [keepFrom, keepTo) becomes a
        // reference (attribute values are trimmed when read).
        void appendEscaped(String& out, const String& text, XMLContext context, int keepFrom, int keepTo)
        {
            const int n = text.getLength();
            char escaped[24];
            auto escape = [&](int i) {
                const unsigned long c = text.charAt(i).value;
                if (c == ' ' && (i < keepFrom || i >= keepTo))
                    return textcodec::xmlCharRef(c, escaped);
                return textcodec::xmlEscape(c, context, escaped);
            };
            int i = 0;
            while (i < n && !escape(i))
                ++i;
            if (i == n)
            {
                // Nothing to escape, the usual case: the text in one piece.
                if (n)
                    out.append(text);
                return;
            }
            for (int k = 0; k < i; ++k)
                out.append(text.charAt(k));
            for (; i < n; ++i)
            {
                const int length = escape(i);
                if (length)
                    out.append(escaped, length);
                else
                    out.append(text.charAt(i));
            }
        }

        void appendEscaped(String& out, const String& text, XMLContext context)
        {
            appendEscaped(out, text, context, 0, text.getLength());
        }
    }

    namespace
    {
        // Lists start with room for a few entries: fewer allocations for small nodes.
        template <class T>
        inline void appendTo(CIXMLList<T>& list, T item)
        {
            if (list.capacity() == 0)
                list.reserve(4);
            list.push_back(item);
        }
    }

    // ---------------------------------------------------------------- arena

    // Memory of one load: blocks taken from the heap and handed out by a moving pointer,
    // never given back one by one. Counts what lives in it (nodes, attributes, and one
    // for the document while the document holds it); the last to go frees the blocks.
    // Like the document, used by one thread at a time.
    namespace
    {
        std::atomic<size_t> arenaTotal(0);
    }

    struct CIXMLArena
    {
        struct Block
        {
            Block* next;
            size_t size;
        };
        Block* blocks;
        char* cur;
        char* end;
        size_t nextSize;
        size_t live;

        static CIXMLArena* create(size_t firstBlock)
        {
            CIXMLArena* a = new CIXMLArena;
            a->blocks = nullptr;
            a->cur = a->end = nullptr;
            a->nextSize = firstBlock < 4096 ? 4096 : firstBlock;
            a->live = 1;    // the document's
            return a;
        }

        void* take(size_t n)
        {
            n = (n + 7) & ~(size_t)7;
            if ((size_t)(end - cur) < n)
                addBlock(n);
            void* p = cur;
            cur += n;
            return p;
        }

        void addBlock(size_t n)
        {
            size_t size = nextSize > n + 64 ? nextSize : n + 64;
            nextSize = size * 2 < ((size_t)64 << 20) ? size * 2 : ((size_t)64 << 20);
            Block* b = static_cast<Block*>(::operator new(size));
            arenaTotal.fetch_add(size, std::memory_order_relaxed);
            b->next = blocks;
            b->size = size;
            blocks = b;
            cur = (char*)b + 16;
            end = (char*)b + size;
        }

        void hold() { ++live; }

        void release()
        {
            if (--live)
                return;
            for (Block* b = blocks; b;)
            {
                Block* next = b->next;
                arenaTotal.fetch_sub(b->size, std::memory_order_relaxed);
                ::operator delete(b);
                b = next;
            }
            delete this;
        }
    };

    namespace
    {
        static_assert(sizeof(CIXMLArena::Block) <= 16, "block header fits its 16 bytes");

        // Before every node and attribute: where it lives (null: the heap).
        struct Placement
        {
            CIXMLArena* arena;
        };
        static_assert(alignof(CIXMLNode) <= sizeof(Placement) && alignof(CIXMLAttribute) <= sizeof(Placement),
                      "objects after a placement are aligned");

        void* placeOnHeap(size_t size)
        {
            Placement* p = static_cast<Placement*>(::operator new(sizeof(Placement) + size));
            p->arena = nullptr;
            return p + 1;
        }

        void* placeInArena(size_t size, CIXMLArena& arena)
        {
            Placement* p = static_cast<Placement*>(arena.take(sizeof(Placement) + size));
            p->arena = &arena;
            arena.hold();
            return p + 1;
        }

        void unplace(void* object)
        {
            if (!object)
                return;
            Placement* p = static_cast<Placement*>(object) - 1;
            if (p->arena)
                p->arena->release();
            else
                ::operator delete(p);
        }
    }

    void* CIXMLNode::operator new(size_t size) { return placeOnHeap(size); }
    void* CIXMLNode::operator new(size_t size, CIXMLArena& arena) { return placeInArena(size, arena); }
    void CIXMLNode::operator delete(void* p) { unplace(p); }
    void CIXMLNode::operator delete(void* p, CIXMLArena&) { unplace(p); }
    void* CIXMLAttribute::operator new(size_t size) { return placeOnHeap(size); }
    void* CIXMLAttribute::operator new(size_t size, CIXMLArena& arena) { return placeInArena(size, arena); }
    void CIXMLAttribute::operator delete(void* p) { unplace(p); }
    void CIXMLAttribute::operator delete(void* p, CIXMLArena&) { unplace(p); }

    // ---------------------------------------------------------------- CIXMLAttribute

    CIXMLAttribute::CIXMLAttribute(const String& name, const String& value) : name(name), value(value) {}
    CIXMLAttribute::CIXMLAttribute(String&& name, String&& value) : name(std::move(name)), value(std::move(value)) {}
    CIXMLAttribute::CIXMLAttribute(const String& name) : name(name), value("") {}
    String CIXMLAttribute::getName() const { return name; }
    String* CIXMLAttribute::getValue() { return &value; }
    const String* CIXMLAttribute::getValue() const { return &value; }
    void CIXMLAttribute::setName(const String& n) { name = n; }
    void CIXMLAttribute::setValue(const String& v) { value = v; }

    // ---------------------------------------------------------------- CIXMLNode

    thread_local String CIXMLNode::error = String("");

    CIXMLNode::CIXMLNode() : cdata(false), name(""), type(NODE), parent(nullptr) {}

    CIXMLNode::CIXMLNode(Bare) : cdata(false), type(NODE), parent(nullptr) {}

    CIXMLNode::CIXMLNode(const String& n, CIXMLNode* p) : cdata(false), name(n), type(NODE), parent(nullptr)
    {
        if (p)
            attachTo(p);
    }

    CIXMLNode::CIXMLNode(String&& n, CIXMLNode* p) : cdata(false), name(std::move(n)), type(NODE), parent(nullptr)
    {
        if (p)
            attachTo(p);
    }

    void CIXMLNode::attachTo(CIXMLNode* p)
    {
        parent = p;
        appendTo(p->children, this);
    }

    CIXMLNode::~CIXMLNode()
    {
        detachFromParent();
        if (!children.empty())
            clear();
        clearAttributes();
    }

    bool CIXMLNode::isSelfOrAncestorOf(const CIXMLNode* node) const
    {
        for (const CIXMLNode* n = node; n; n = n->parent)
            if (n == this)
                return true;
        return false;
    }

    void CIXMLNode::detachFromParent()
    {
        if (parent)
            parent->removeChild(this);
        parent = nullptr;
    }

    void CIXMLNode::setParent(CIXMLNode* p)
    {
        if (p == parent)
            return;
        if (p && isSelfOrAncestorOf(p))
        {
            CILog::getDefaultLog()->info() << "[XML Error] A node cannot become a child of itself or of its own subtree: '"
                                           << name << "'" << CILog::endl;
            return;
        }
        detachFromParent();
        parent = p;
        if (p)
            appendTo(p->children, this);
    }

    void CIXMLNode::addChild(CIXMLNode* child)
    {
        if (!child || child->parent == this)
            return;
        child->setParent(this);
    }

    void CIXMLNode::removeChild(CIXMLNode* child)
    {
        if (!child)
            return;
        // A node is listed at most once; children are usually removed from the end.
        for (int i = (int)children.size() - 1; i >= 0; --i)
        {
            if (children[(size_t)i] == child)
            {
                children.removeAt((size_t)i);
                if (child->parent == this)
                    child->parent = nullptr;
                return;
            }
        }
    }

    void CIXMLNode::clear()
    {
        // Iterative, so deep or wide trees cost linear time and no stack. Nodes go in
        // document order (the order they were made in), which suits the allocator.
        // A node is reached once: its parent pointer, stale from the moment its parent went,
        // is cleared just before it goes itself.
        std::vector<CIXMLNode*> pending(children.begin(), children.end());
        std::reverse(pending.begin(), pending.end());
        children.clear();
        while (!pending.empty())
        {
            CIXMLNode* n = pending.back();
            pending.pop_back();
            n->parent = nullptr;
            for (size_t i = n->children.size(); i-- > 0;)
                pending.push_back(n->children[i]);
            n->children.clear();
            delete n;
        }
    }

    void CIXMLNode::setName(const String& n) { name = n; }
    String CIXMLNode::getName() const { return name; }
    void CIXMLNode::setType(CIXMLNodeType t) { type = t; }
    CIXMLNodeType CIXMLNode::getType() const { return type; }
    void CIXMLNode::setCData(bool c) { cdata = c; }
    bool CIXMLNode::isCData() const { return cdata; }
    bool CIXMLNode::hasParent() const { return parent != nullptr; }
    CIXMLNode* CIXMLNode::getParent() const { return parent; }

    int CIXMLNode::getChildCount() const { return (int)children.size(); }

    CIXMLNode* CIXMLNode::getChild(int index) const
    {
        if (index < 0 || index >= (int)children.size())
            return nullptr;
        return children[(size_t)index];
    }

    bool CIXMLNode::hasChilds(bool all) const
    {
        if (all)
            return !children.empty();
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i]->type == NODE)
                return true;
        return false;
    }

    bool CIXMLNode::hasChild(const String& n) const { return getChild(n) != nullptr; }

    CIXMLNode* CIXMLNode::getChild(const String& n) const
    {
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i]->name == n)
                return children[i];
        return nullptr;
    }

    CIXMLNode* CIXMLNode::findChild(const String& n, const String& attribute, const String& value) const
    {
        for (size_t i = 0; i < children.size(); ++i)
        {
            CIXMLNode* c = children[i];
            if (!(c->name == n))
                continue;
            for (size_t a = 0; a < c->attributes.size(); ++a)
            {
                const CIXMLAttribute* attr = c->attributes[a];
                if (attr->getNameRef() == attribute)
                {
                    if (*attr->getValue() == value)
                        return c;
                    break;
                }
            }
        }
        return nullptr;
    }

    namespace
    {
        // Depth-first, the node itself first, then each child's subtree in document order:
        // the first node that matches. Iterative, so deep trees cost no stack.
        template <class Match>
        CIXMLNode* findDepthFirst(const CIXMLNode* start, Match match)
        {
            std::vector<const CIXMLNode*> stack(1, start);
            while (!stack.empty())
            {
                const CIXMLNode* node = stack.back();
                stack.pop_back();
                if (match(*node))
                    return const_cast<CIXMLNode*>(node);
                for (int i = node->getChildCount(); i-- > 0;)
                    stack.push_back(node->getChild(i));
            }
            return nullptr;
        }
    }

    CIXMLNode* CIXMLNode::findNode(const String& n) const
    {
        return findDepthFirst(this, [&](const CIXMLNode& node) { return node.name == n; });
    }

    CIXMLNode* CIXMLNode::findNodeByAttrib(const String& attribute, const String& value, const String& n) const
    {
        const bool anyName = n.getLength() == 0;
        return findDepthFirst(this, [&](const CIXMLNode& node) {
            return (anyName || node.name == n) && node.getAttribute(attribute) == value;
        });
    }

    int CIXMLNode::getAttributeCount() const { return (int)attributes.size(); }

    CIXMLAttribute* CIXMLNode::getAttribute(int index) const
    {
        if (index < 0 || index >= (int)attributes.size())
            return nullptr;
        return attributes[(size_t)index];
    }

    bool CIXMLNode::hasAttribute(const String& n) const
    {
        for (size_t i = 0; i < attributes.size(); ++i)
            if (attributes[i]->getNameRef() == n)
                return true;
        return false;
    }

    String CIXMLNode::getAttribute(const String& n) const
    {
        for (size_t i = 0; i < attributes.size(); ++i)
            if (attributes[i]->getNameRef() == n)
                return *attributes[i]->getValue();
        return String("");
    }

    void CIXMLNode::addAttribute(const String& n, const String& value)
    {
        appendTo(attributes, new CIXMLAttribute(n, value));
    }

    void CIXMLNode::addAttribute(CIXMLAttribute* attribute)
    {
        if (!attribute)
            return;
        for (size_t i = 0; i < attributes.size(); ++i)
            if (attributes[i] == attribute)
                return;
        appendTo(attributes, attribute);
    }

    void CIXMLNode::setAttribute(const String& n, const String& value)
    {
        for (size_t i = 0; i < attributes.size(); ++i)
        {
            if (attributes[i]->getNameRef() == n)
            {
                attributes[i]->setValue(value);
                return;
            }
        }
        addAttribute(n, value);
    }

    void CIXMLNode::removeAttribute(const String& n)
    {
        for (int i = (int)attributes.size() - 1; i >= 0; --i)
        {
            if (attributes[(size_t)i]->getNameRef() == n)
            {
                delete attributes[(size_t)i];
                attributes.removeAt((size_t)i);
                return;
            }
        }
    }

    void CIXMLNode::clearAttributes()
    {
        for (size_t i = 0; i < attributes.size(); ++i)
            delete attributes[i];
        attributes.clear();
    }

    String CIXMLNode::getContent() const
    {
        if (type == TEXT)
            return hasNoBuffer(content) ? String("") : content;
        String out("");
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i]->type == TEXT)
                out.append(children[i]->content);
        return out;
    }

    bool CIXMLNode::hasContent() const
    {
        if (type == TEXT)
            return !allTrimBlank(content, 0, content.getLength());
        for (size_t i = 0; i < children.size(); ++i)
        {
            const CIXMLNode* c = children[i];
            if (c->type == TEXT && !allTrimBlank(c->content, 0, c->content.getLength()))
                return true;
        }
        return false;
    }

    void CIXMLNode::setContent(const String& text)
    {
        if (type == TEXT)
        {
            content = text;
            return;
        }
        for (size_t i = 0; i < children.size(); ++i)
        {
            if (children[i]->type == TEXT)
            {
                children[i]->content = text;
                return;
            }
        }
        addContent(text);
    }

    void CIXMLNode::addContent(const String& text)
    {
        if (!allTrimBlank(text, 0, text.getLength()))
            appendText(text);
    }

    void CIXMLNode::appendText(String text)
    {
        CIXMLNode* node = new CIXMLNode(textName(), this);
        node->type = TEXT;
        node->content = std::move(text);
    }

    void CIXMLNode::printTree() const
    {
        CILog* log = CILog::getDefaultLog();
        findDepthFirst(this, [log](const CIXMLNode& node) {
            log->info();
            *log << const_cast<CIXMLNode&>(node);
            return false;
        });
    }

    String CIXMLNode::getError() { return error; }
    bool CIXMLNode::hasError() { return error.getLength() != 0; }

    void CIXMLNode::setError(const String& text)
    {
        if (error.getLength() == 0)
            error = text;
    }

    namespace
    {
        // Attribute values: the five entities; control characters (tab, line feed, CR ...)
        // as references, since a reader turns raw ones into spaces; and spaces at either
        // end as references, since values are trimmed when read. NUL becomes U+FFFD.
        void encodeAttributeInto(String& out, const String& text)
        {
            const int n = text.getLength();
            int first = 0;
            while (first < n && text.charAt(first).value == ' ')
                ++first;
            int last = n;
            while (last > first && text.charAt(last - 1).value == ' ')
                --last;
            appendEscaped(out, text, XMLContext::Attribute, first, last);
        }

        // Names are written as they are, except characters that would end the name or the
        // tag there: '>', blanks and '/' outside double quotes, and a quote left open (a
        // truncated last tag can give such names). Those become '_'.
        void appendName(String& out, const String& name, bool element)
        {
            const int n = name.getLength();
            int openQuote = -1;
            for (int i = 0; i < n; ++i)
                if (name.charAt(i).value == '"')
                    openQuote = openQuote < 0 ? i : -1;
            if (!element)
                openQuote = -2;     // an attribute name ends at any quote
            bool quoted = false;
            for (int i = 0; i < n; ++i)
            {
                const XChar c = name.charAt(i);
                const unsigned long v = c.value;
                bool bad;
                if (v == '"')
                {
                    bad = !element || i == openQuote;
                    quoted = !bad && !quoted;
                }
                else if (element)
                    bad = !quoted && (v == '>' || v == '/' || isTagBlank(v));
                else    // and one that the reader would skip or trim off at its ends
                    bad = v == '>' || v == '=' || ((i == 0 || i == n - 1) && isTrimBlank(v)) || (i == 0 && v == '/');
                out.append(bad ? XChar('_') : c);
            }
        }

        void writeAttribute(String& out, const CIXMLAttribute& a)
        {
            out.append(' ');
            appendName(out, a.getNameRef(), false);
            out.append("=\"");
            encodeAttributeInto(out, *a.getValue());
            out.append('"');
        }

        // One run of text: trimmed in the indented form, where line breaks surround it.
        // A text holding "]]>" cannot stand in a section; it is written encoded instead.
        void writeRun(String& out, const String& text, bool trim, bool cdata)
        {
            const String t = trim ? text.trimmed() : text;
            if (cdata && !t.contains("]]>"))
            {
                out.append("<![CDATA[");
                out.append(t);
                out.append("]]>");
            }
            else
                appendEscaped(out, t, XMLContext::Text);
        }

        bool isBlankText(const CIXMLNode* node)
        {
            return node->getType() == TEXT && !node->hasContent();
        }
    }

    // Children in document order, text runs in their place. Only the first run goes in a
    // CDATA section: the reader puts a section's text into the first text child.
    void CIXMLNode::writeChildren(String& out, const String& step, const String& indent) const
    {
        const bool nl = step.getLength() != 0;
        bool cdataRun = cdata;
        for (size_t i = 0; i < children.size(); ++i)
        {
            const CIXMLNode* child = children[i];
            if (child->type != TEXT)
            {
                child->saveToString(out, step, indent);
                continue;
            }
            if (isBlankText(child))
                continue;
            out.append(indent);
            writeRun(out, child->content, nl, cdataRun);
            cdataRun = false;
            if (nl)
                out.append(String::NL);
        }
    }

    void CIXMLNode::saveToString(String& out, const String& step, const String& indent) const
    {
        const bool nl = step.getLength() != 0;
        out.append(indent);
        if (type == COMMENT)
        {
            // Written as a comment again, so that it never turns into an element.
            String text = getContent();
            while (text.contains("--"))
                text.replace(String("--"), String("- -"));
            out.append("<!--");
            out.append(text);
            if (text.charAt(text.getLength() - 1).value == '-')
                out.append(' ');
            out.append("-->");
            if (nl)
                out.append(String::NL);
            return;
        }
        out.append('<');
        appendName(out, name, true);
        for (size_t i = 0; i < attributes.size(); ++i)
            writeAttribute(out, *attributes[i]);
        bool markup = false;    // an element or a comment among the children
        bool text = false;      // a text run that is not blank
        for (size_t i = 0; i < children.size(); ++i)
        {
            markup |= children[i]->type != TEXT;
            text |= !isBlankText(children[i]) && children[i]->type == TEXT;
        }
        const bool written = markup || text;
        if (!written)
        {
            // "< />" would read as a closing tag: a nameless element is closed explicitly.
            out.append(name.getLength() ? " />" : "></>");
            if (nl)
                out.append(String::NL);
            return;
        }
        out.append('>');
        if (nl)
            out.append(String::NL);
        if (markup && text && nl)
        {
            // Mixed content stays on one line as it is: breaks between its parts would
            // change its text.
            String inline_("");
            writeChildren(inline_, String(""), String(""));
            out.append(indent);
            out.append(step);
            out.append(inline_.trimmed());
            out.append(String::NL);
        }
        else if (markup)
            writeChildren(out, step, indent + step);
        else
        {
            // Text only: the content as one run on its own line.
            out.append(indent);
            out.append(step);
            writeRun(out, getContent(), nl, cdata);
            if (nl)
                out.append(String::NL);
        }
        out.append(indent);
        out.append("</");
        appendName(out, name, true);
        out.append('>');
        if (nl)
            out.append(String::NL);
    }

    CILog& operator<<(CILog& log, CIXMLNode& node)
    {
        log << node.getName() << CILog::endl;
        switch (node.getType())
        {
        case NODE: log << "   Type: Node" << CILog::endl; break;
        case COMMENT: log << "   Type: Comment" << CILog::endl; break;
        case TEXT: log << "   Type: Text" << CILog::endl; break;
        }
        log << "   Parent: ";
        if (node.getParent())
            log << node.getParent()->getName();
        else
            log << "[Null]";
        log << CILog::endl;
        for (int i = 0; i < node.getAttributeCount(); ++i)
        {
            CIXMLAttribute* a = node.getAttribute(i);
            log << "   Attribute: " << a->getName() << " -> " << *a->getValue() << CILog::endl;
        }
        if (node.hasContent())
            log << "   Content: " << node.getContent().trimmed() << CILog::endl;
        return log;
    }

    // ---------------------------------------------------------------- parser

    namespace
    {
        inline unsigned long unitValue(unsigned char u) { return u; }
        inline unsigned long unitValue(uint32_t u) { return u; }
        inline unsigned long unitValue(const XChar& c) { return c.value; }

        template <class U>
        inline void putValue(U* to, int i, unsigned long v) { to[i] = (U)v; }
        inline void putValue(XChar* to, int i, unsigned long v) { to[i].value = v; }

        // Classes of the characters the reader stops at.
        enum : unsigned char
        {
            kLess = 1,
            kGreater = 2,
            kQuote = 4,
            kAmp = 8,
            kEquals = 16
        };

        struct CharClasses
        {
            unsigned char of[256];
            constexpr CharClasses() : of()
            {
                of[(unsigned char)'<'] = kLess;
                of[(unsigned char)'>'] = kGreater;
                of[(unsigned char)'"'] = kQuote;
                of[(unsigned char)'&'] = kAmp;
                of[(unsigned char)'='] = kEquals;
            }
        };
        constexpr CharClasses kClasses;

        // Names the reader gives to many nodes: read in place, never copied.
        const unsigned char kTextName[] = "text";
        const unsigned char kCommentName[] = "comment";
    }

    // One load: cuts the text (units of type U) into tag blocks and builds the tree under
    // the document, everything in the load's arena.
    template <class U>
    struct CIXMLReader
    {
        CIXML& doc;
        CIXMLArena& arena;
        const U* chars;
        // The loaded characters, copied into the arena once: names, values and texts read
        // their stretch of it in place, each ended by a zero written over the character
        // that ends it (a delimiter no other stretch contains). Index i is store[i - base].
        U* store;
        int base;
        int end;
        int pos;
        int depth;      // nesting of the current node below the document
        bool stopped;
        std::vector<unsigned long> scratch;     // entity decoding

        CIXMLReader(CIXML& d, CIXMLArena& a, const U* c, int b, int e)
            : doc(d), arena(a), chars(c), store(nullptr), base(b), end(e), pos(b), depth(0), stopped(false)
        {
            store = static_cast<U*>(arena.take((size_t)(e - b + 1) * sizeof(U)));
            std::memcpy((void*)store, (const void*)(chars + b), (size_t)(e - b) * sizeof(U));
            putValue(store, e - b, 0);
        }

        unsigned long at(int i) const { return unitValue(chars[i]); }

        unsigned char classAt(int i) const
        {
            if constexpr (sizeof(U) == 1)
                return kClasses.of[chars[i]];
            else
                return at(i) < 256 ? kClasses.of[at(i)] : 0;
        }

        // The first i in [from, limit) whose character is of one of the classes; limit
        // when none. One-byte text is compared sixteen characters at a time; runs between
        // delimiters are short, so the rest goes by the table rather than a library search.
        int scan(int from, int limit, unsigned char mask) const
        {
#if defined(__SSE2__)
            if constexpr (sizeof(U) == 1)
            {
                for (; from + 16 <= limit; from += 16)
                {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + from));
                    __m128i hit = _mm_setzero_si128();
                    if (mask & kLess)
                        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
                    if (mask & kGreater)
                        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
                    if (mask & kQuote)
                        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
                    if (mask & kAmp)
                        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
                    if (mask & kEquals)
                        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('=')));
                    const int bits = _mm_movemask_epi8(hit);
                    if (bits)
                        return from + __builtin_ctz((unsigned)bits);
                }
            }
#endif
            for (; from + 4 <= limit; from += 4)
            {
                if (classAt(from) & mask)
                    return from;
                if (classAt(from + 1) & mask)
                    return from + 1;
                if (classAt(from + 2) & mask)
                    return from + 2;
                if (classAt(from + 3) & mask)
                    return from + 3;
            }
            while (from < limit && !(classAt(from) & mask))
                ++from;
            return from;
        }

        // The first i in [from, limit) where the character c (ASCII) stands; limit when none.
        int find(int from, int limit, unsigned char c) const
        {
            if (from >= limit)
                return limit;
            if constexpr (sizeof(U) == 1)
            {
                const void* p = std::memchr(chars + from, c, (size_t)(limit - from));
                return p ? (int)(static_cast<const U*>(p) - chars) : limit;
            }
            else
            {
                while (from < limit && at(from) != c)
                    ++from;
                return from;
            }
        }

        bool startsWith(int from, int limit, const char* prefix) const
        {
            for (int i = 0; prefix[i]; ++i)
                if (from + i >= limit || at(from + i) != (unsigned long)(unsigned char)prefix[i])
                    return false;
            return true;
        }

        bool allBlank(int b, int e) const
        {
            for (int i = b; i < e; ++i)
                if (!isTrimBlank(at(i)))
                    return false;
            return true;
        }

        // ------------------------------------------------ arena parts

        template <class T>
        void append(CIXMLList<T>& list, T item)
        {
            if (list.count == list.room())
            {
                const int n = list.count ? 2 * list.count : 4;
                list.moveTo(static_cast<T*>(arena.take((size_t)n * sizeof(T))), n);
            }
            list.items[list.count++] = item;
        }

        // s reads the n characters from b in place.
        void setText(String& s, int b, int n)
        {
            if (n < 0)
                n = 0;
            U* to = store + (b - base);
            putValue(to, n, 0);
            s.setBorrowed(to, n, (int)sizeof(U));
        }

        // s reads the entity-decoded characters from b to b + n.
        void setDecoded(String& s, int b, int n)
        {
            if constexpr (sizeof(U) == 1)
            {
                // One byte a character while every reference stays below U+0100.
                unsigned char* to = store + (b - base);  // never longer than the text
                const int e = b + n;
                int count = 0;
                int i = b;
                bool fits = true;
                while (i < e)
                {
                    const int amp = scan(i, e, kAmp);
                    std::memcpy(to + count, chars + i, (size_t)(amp - i));
                    count += amp - i;
                    if (amp >= e)
                        break;
                    int next = amp;
                    const unsigned long v = entityAt(amp, e, next);
                    if (v >= 0x100)
                    {
                        fits = false;
                        break;
                    }
                    to[count++] = v ? (unsigned char)v : (unsigned char)'&';
                    i = v ? next + 1 : amp + 1;
                }
                if (fits)
                {
                    to[count] = 0;
                    s.setBorrowed(to, count, 1);
                    return;
                }
            }
            scratch.clear();
            unsigned long all = 0;
            const int e = b + n;
            for (int i = b; i < e; ++i)
            {
                unsigned long c = at(i);
                if (c == '&')
                {
                    int next = i;
                    const unsigned long v = entityAt(i, e, next);
                    if (v)
                    {
                        c = v;
                        i = next;
                    }
                }
                scratch.push_back(c);
                all |= c;
            }
            const int width = all < 0x100 ? 1 : all <= 0xFFFFFFFFul ? 4 : 8;
            const int count = (int)scratch.size();
            void* to = arena.take((size_t)(count + 1) * (size_t)width);
            for (int i = 0; i <= count; ++i)
            {
                const unsigned long v = i < count ? scratch[(size_t)i] : 0;
                if (width == 1)
                    static_cast<unsigned char*>(to)[i] = (unsigned char)v;
                else if (width == 4)
                    static_cast<uint32_t*>(to)[i] = (uint32_t)v;
                else
                    static_cast<XChar*>(to)[i].value = v;
            }
            s.setBorrowed(to, count, width);
        }

        // The character of the entity or character reference at i ('&'), its ';' in next;
        // 0 when none stands there.
        unsigned long entityAt(int i, int e, int& next) const
        {
            return entityValue([this](int k) { return at(k); }, i, e, next);
        }

        void setMaybeDecoded(String& s, int b, int n)
        {
            if (scan(b, b + n, kAmp) < b + n)
                setDecoded(s, b, n);
            else
                setText(s, b, n);
        }

        CIXMLNode* newNode(CIXMLNode* parent)
        {
            CIXMLNode* node = new (arena) CIXMLNode(CIXMLNode::Bare());
            node->parent = parent;
            append(parent->children, node);
            return node;
        }

        // A "text" child of parent; its content is set by the caller.
        CIXMLNode* newText(CIXMLNode* parent)
        {
            CIXMLNode* node = newNode(parent);
            node->name.setBorrowed(kTextName, 4, 1);
            node->type = TEXT;
            return node;
        }

        // setContent for the reader: the first text child's content, or a new text child
        // when the text is not blank.
        void setContentRange(CIXMLNode* node, int b, int n)
        {
            for (size_t i = 0; i < node->children.size(); ++i)
                if (node->children[i]->type == TEXT)
                {
                    setText(node->children[i]->content, b, n);
                    return;
                }
            if (n > 0 && !allBlank(b, b + n))
                setText(newText(node)->content, b, n);
        }

        // ------------------------------------------------ the grammar

        void run()
        {
            bool first = true;
            do
            {
                cutBlock(first);
                first = false;
            } while (pos < end && !stopped);
        }

        // Cuts the next tag from pos and parses it; text before it goes to the current node.
        void cutBlock(bool first)
        {
            const int start = pos;
            const int i = scan(pos, end, kLess);
            if (i >= end)
            {
                pos = end;
                parseBlock(start, end, first);
                return;
            }
            const int tagStart = i;
            int e = -1;
            int skip = 1;
            const bool bang = tagStart + 1 < end && at(tagStart + 1) == '!';
            if (bang && startsWith(tagStart + 1, end, "!--"))
            {
                e = findTerminator(tagStart + 4, '-', '-', '>');
                skip = 3;
            }
            else if (bang && startsWith(tagStart + 1, end, "![CDATA["))
            {
                e = findTerminator(tagStart + 9, ']', ']', '>');
                skip = 3;
            }
            else
            {
                // The first '>' outside double quotes.
                int j = tagStart + 1;
                for (;;)
                {
                    j = scan(j, end, kGreater | kQuote);
                    if (j >= end || at(j) == '>')
                        break;
                    j = scan(j + 1, end, kQuote);
                    if (j >= end)
                        break;
                    ++j;
                }
                if (j < end)
                    e = j;
            }
            if (e < 0)
            {
                // The text ends inside the tag: the rest is one more block.
                pos = end;
                parseBlock(start, end, first);
                return;
            }
            if (tagStart > start && !allBlank(start, tagStart))
                setMaybeDecoded(newText(doc.current)->content, start, tagStart - start);
            pos = e + skip;
            parseBlock(tagStart + 1, e, first);
        }

        int findTerminator(int from, unsigned char a, unsigned char b, unsigned char c) const
        {
            for (int j = find(from, end - 2, a); j + 2 < end; j = find(j + 1, end - 2, a))
                if (at(j + 1) == b && at(j + 2) == c)
                    return j;
            return -1;
        }

        // Parses the block [b, e): name, kind, start of the attributes.
        void parseBlock(int b, int e, bool first)
        {
            CIXMLNodeParseType kind = OPEN;
            bool changed = false;
            bool quoted = false;
            int nameStart = -1;
            int nameEnd = e;
            for (int i = b; i < e; ++i)
            {
                const unsigned long c = at(i);
                if (c == '"')
                    quoted = !quoted;
                if (nameStart < 0)
                {
                    if (c == '"' || (!isTagBlank(c) && c != '/'))
                        nameStart = i;
                    else if (c == '/')
                    {
                        kind = CLOSE;
                        changed = true;
                    }
                    continue;
                }
                if (!quoted && (isTagBlank(c) || c == '/'))
                {
                    nameEnd = i;
                    break;
                }
            }
            if (nameStart < 0)
                nameStart = nameEnd = e;
            for (int i = e - 1; i >= nameEnd; --i)
            {
                const unsigned long c = at(i);
                if (isTagBlank(c))
                    continue;
                if (c == '/')
                {
                    kind = EMPTY;
                    changed = true;
                    continue;
                }
                break;
            }
            // "<?xml ... />" is an element: the writer makes those of nodes named "?xml".
            if (first && !changed && nameEnd - nameStart == 4 && startsWith(nameStart, nameEnd, "?xml"))
                kind = DECLARATION;
            else if (!changed)
                kind = OPEN;
            makeNode(kind, nameStart, nameEnd, e);
        }

        // The n characters from b as a heap String, for error texts.
        String piece(int b, int n) const
        {
            String s("");
            for (int i = 0; i < n; ++i)
                s.append(XChar(at(b + i)));
            return s;
        }

        void makeNode(CIXMLNodeParseType kind, int nameStart, int nameEnd, int e)
        {
            const int nameLength = nameEnd - nameStart;
            CIXMLNode*& current = doc.current;
            switch (kind)
            {
            case OPEN:
            case EMPTY:
            {
                const bool bang = nameLength > 0 && at(nameStart) == '!';
                if (bang && startsWith(nameStart, nameEnd, "![CDATA["))
                {
                    // The block from after "![CDATA[" to its end is the section's text.
                    current->setCData(true);
                    setContentRange(current, nameStart + 8, e - nameStart - 8);
                    return;
                }
                if (nameLength > 0 && (at(nameStart) == '!' || at(nameStart) == '?'))
                    kind = EMPTY;
                if (bang && startsWith(nameStart, nameEnd, "!--"))
                {
                    CIXMLNode* node = newNode(current);
                    node->name.setBorrowed(kCommentName, 7, 1);
                    node->type = COMMENT;
                    setContentRange(node, nameStart + 3, e - nameStart - 3);
                    return;
                }
                if (kind == OPEN && depth >= CIXML::kMaxDepth)
                {
                    stopped = true;
                    CIXMLNode::setError(String("[XML Error] Nesting deeper than ") + String::number(CIXML::kMaxDepth) +
                                        " levels at tag '" + piece(nameStart, nameLength) + "'.");
                    CILog::getDefaultLog()->info() << "[XML Error] Nesting deeper than " << CIXML::kMaxDepth
                                                   << " levels, the rest of the document is not read." << CILog::endl;
                    return;
                }
                CIXMLNode* node = newNode(current);
                setText(node->name, nameStart, nameLength);
                readAttributes(node, nameEnd, e);
                if (kind == OPEN)
                {
                    current = node;
                    ++depth;
                }
                return;
            }
            case CLOSE:
            {
                int steps = 0;
                for (CIXMLNode* n = current; n; n = n->parent, ++steps)
                {
                    // The document itself never closes: the walk stops there.
                    if (n != &doc && n->name.getLength() == nameLength && sameChars(n->name, nameStart, nameLength))
                    {
                        current = n->parent;
                        depth -= steps + 1;
                        return;
                    }
                    if (!CIXMLNode::hasError())
                        CIXMLNode::setError(String("[XML Error] Opening and ending tag missmatch at tag '") + n->name +
                                            "' (Got ending tag '" + piece(nameStart, nameLength) + "').");
                    if (n == &doc)
                        break;
                }
                return;
            }
            case DECLARATION:
                readAttributes(&doc, nameEnd, e);
                return;
            }
        }

        // Whether name equals the n characters of the text from b.
        bool sameChars(const String& name, int b, int n) const
        {
            if (name.unitWidth() == (int)sizeof(U))
                return std::memcmp(name.rawUnits(), (const void*)(chars + b), (size_t)n * sizeof(U)) == 0;
            for (int i = 0; i < n; ++i)
                if (name.charAt(i).value != at(b + i))
                    return false;
            return true;
        }

        int trimStart(int b, int e) const
        {
            while (b < e && isTrimBlank(at(b)))
                ++b;
            return b;
        }

        int trimEnd(int b, int e) const
        {
            while (e > b && isTrimBlank(at(e - 1)))
                --e;
            return e;
        }

        // Reads name="value" pairs from [b, e) into the node. A name runs up to '=' or a
        // double quote; a quoted value up to the next quote, any other value up to a
        // quote, blank or '/'. An attribute whose value never ends is dropped.
        void readAttributes(CIXMLNode* node, int b, int e)
        {
            int i = b;
            for (;;)
            {
                while (i < e && (isTagBlank(at(i)) || at(i) == '/'))
                    ++i;
                const int nameStart = i;
                i = scan(i, e, kEquals | kQuote);
                if (i >= e)
                    return;
                const int nameEnd = i;
                bool quoted = at(i) == '"';
                if (!quoted)
                {
                    ++i;
                    while (i < e && (isTagBlank(at(i)) || at(i) == '/' || at(i) == '='))
                        ++i;
                    if (i >= e)
                        return;
                    quoted = at(i) == '"';
                }
                const int valueStart = quoted ? i + 1 : i;
                ++i;
                bool entity = false;
                if (quoted)
                {
                    for (i = scan(i, e, kQuote | kAmp); i < e && at(i) == '&'; i = scan(i + 1, e, kQuote | kAmp))
                        entity = true;
                }
                else
                {
                    entity = at(valueStart) == '&';
                    for (; i < e; ++i)
                    {
                        const unsigned long c = at(i);
                        if (c == '"' || c == '/' || isTagBlank(c))
                            break;
                        entity |= c == '&';
                    }
                }
                if (i >= e)
                    return;
                const int ns = trimStart(nameStart, nameEnd);
                const int vs = trimStart(valueStart, i);
                const int ve = trimEnd(vs, i);
                CIXMLAttribute* a = new (arena) CIXMLAttribute();
                setText(a->name, ns, trimEnd(ns, nameEnd) - ns);
                if (entity)
                    setDecoded(a->value, vs, ve - vs);
                else
                    setText(a->value, vs, ve - vs);
                append(node->attributes, a);
                ++i;    // past the character that ended the value
            }
        }
    };

    namespace
    {
        template <class U>
        void readInto(CIXML& doc, CIXMLArena& arena, const String& text, int b, int e)
        {
            CIXMLReader<U> reader(doc, arena, static_cast<const U*>(text.rawUnits()), b, e);
            reader.run();
        }
    }

    // ---------------------------------------------------------------- CIXML

    CIXML::CIXML() : CIXMLNode(String("xmlRoot"), nullptr), current(this), arena(nullptr) {}

    CIXML::CIXML(const String& text) : CIXML()
    {
        load(text);
    }

    CIXML::~CIXML()
    {
        // The tree first: its lists and characters may lie in the arena.
        clear();
        clearAttributes();
        if (arena)
            arena->release();
    }

    void CIXML::load(const String& text)
    {
        CIXMLArena* previous = arena;
        arena = nullptr;
        {
            // The old tree is set aside and deleted after the parse: the text may be a
            // value inside it.
            CIXMLNode old;
            old.children.swap(children);
            old.attributes.swap(attributes);
            for (size_t i = 0; i < old.children.size(); ++i)
                old.children[i]->parent = &old;
            setCData(false);
            current = this;
            error = String("");
            const int n = text.getLength();
            int b = 0;
            int e = n;
            while (b < e && isTrimBlank(text.charAt(b).value))
                ++b;
            while (e > b && isTrimBlank(text.charAt(e - 1).value))
                --e;
            if (b < e)
            {
                // Nodes, attributes and characters take about ten times the text's bytes.
                arena = CIXMLArena::create((size_t)(e - b) * 10);
                switch (text.unitWidth())
                {
                case 1: readInto<unsigned char>(*this, *arena, text, b, e); break;
                case 4: readInto<uint32_t>(*this, *arena, text, b, e); break;
                default: readInto<XChar>(*this, *arena, text, b, e); break;
                }
                current = this;
            }
        }
        if (previous)
            previous->release();
    }

    size_t CIXML::arenaBytes() { return arenaTotal.load(std::memory_order_relaxed); }

    CIXMLNode* CIXML::getRootNode() const
    {
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i]->type == NODE)
                return children[i];
        return nullptr;
    }

    String CIXML::getVersion() const { return getAttribute(String("version")); }
    String CIXML::getEncoding() const { return getAttribute(String("encoding")); }

    void CIXML::saveToString(String& out, const String& step, const String&) const
    {
        const bool nl = step.getLength() != 0;
        if (!attributes.empty())
        {
            // The declaration: version and encoding first, then any other attribute it had.
            const CIXMLAttribute* version = nullptr;
            const CIXMLAttribute* encoding = nullptr;
            for (size_t i = 0; i < attributes.size(); ++i)
            {
                if (!version && attributes[i]->getNameRef() == String("version"))
                    version = attributes[i];
                else if (!encoding && attributes[i]->getNameRef() == String("encoding"))
                    encoding = attributes[i];
            }
            out.append("<?xml");
            if (version)
                writeAttribute(out, *version);
            if (encoding)
                writeAttribute(out, *encoding);
            for (size_t i = 0; i < attributes.size(); ++i)
                if (attributes[i] != version && attributes[i] != encoding)
                    writeAttribute(out, *attributes[i]);
            out.append("?>");
            if (nl)
                out.append(String::NL);
        }
        // Text outside the root is not markup: a reader takes text after the last tag
        // for a tag. It goes first, as one run, when a tag follows it.
        bool markup = false;
        for (size_t i = 0; i < children.size() && !markup; ++i)
            markup = children[i]->type != TEXT;
        const String text = getContent().trimmed();
        if (text.getLength() && (markup || (cdata && !text.contains("]]>"))))
        {
            writeRun(out, text, false, cdata);
            if (nl)
                out.append(String::NL);
        }
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i]->type != TEXT)
                children[i]->saveToString(out, step, String(""));
    }

    String CIXML::save(const String& step) const
    {
        String out("");
        saveToString(out, step, step);
        return out.trimmed();
    }

    String CIXML::decode(const String& text)
    {
        return decodeRange(text, 0, text.getLength());
    }

    String CIXML::encode(const String& text)
    {
        String out("");
        appendEscaped(out, text, XMLContext::Entities);
        return out;
    }

    bool CIXML::isValidChar(CIUnicodeCharTemplate<unsigned long, 4>& c)
    {
        return !isTagBlank(c.value) && c.value != '/';
    }
}
