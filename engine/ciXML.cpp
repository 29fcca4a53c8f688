// XML documents: node tree, tolerant parser, indented writer.
#include "ciXML.h"

#include "ciLog.h"

#include <vector>

namespace core
{
    typedef CIUnicodeCharTemplate<unsigned long, 4> XChar;

    namespace
    {
        // Blank test of trimming, as String::trimmed has it: below 16 or a space.
        inline bool isTrimBlank(unsigned long v)
        {
            return v < 16 || v == 32;
        }

        // Blanks of the tag grammar: space, line feed, carriage return, tab.
        inline bool isTagBlank(unsigned long v)
        {
            return v == ' ' || v == '\n' || v == '\r' || v == '\t';
        }

        inline bool allTrimBlank(const XChar* c, int n)
        {
            for (int i = 0; i < n; ++i)
                if (!isTrimBlank(c[i].value))
                    return false;
            return true;
        }

        inline bool startsWithAscii(const XChar* c, int n, const char* prefix)
        {
            int i = 0;
            for (; prefix[i]; ++i)
                if (i >= n || c[i].value != (unsigned long)(unsigned char)prefix[i])
                    return false;
            return true;
        }

        inline String makeString(const XChar* c, int n)
        {
            String s;
            s.set(c, n < 0 ? 0 : n);
            return s;
        }

        // Names the parser gives to many nodes, decoded once; copies cost one allocation.
        const String& textName()
        {
            static const String name("text");
            return name;
        }

        const String& commentName()
        {
            static const String name("comment");
            return name;
        }

        // Value of a character reference body ("#65", "#x41"); 0 when invalid.
        unsigned long parseCharRef(const XChar* c, int n)
        {
            if (n < 2 || c[0].value != '#')
                return 0;
            unsigned long v = 0;
            int i = 1;
            const bool hex = c[1].value == 'x' || c[1].value == 'X';
            if (hex)
                ++i;
            if (i >= n)
                return 0;
            for (; i < n; ++i)
            {
                const unsigned long d = c[i].value;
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
                if (v > 0x10FFFF)
                    return 0;
            }
            if (v >= 0xD800 && v <= 0xDFFF)
                return 0;
            return v;
        }

        // Entity decoding of a run of characters, appended to out.
        void decodeChars(std::vector<XChar>& out, const XChar* c, int n)
        {
            for (int i = 0; i < n; ++i)
            {
                if (c[i].value != '&')
                {
                    out.push_back(c[i]);
                    continue;
                }
                int semi = -1;
                for (int j = i + 1; j < n && j <= i + 10; ++j)
                {
                    if (c[j].value == ';')
                    {
                        semi = j;
                        break;
                    }
                    if (c[j].value == '&')
                        break;
                }
                unsigned long v = 0;
                if (semi >= 0)
                {
                    const XChar* body = c + i + 1;
                    const int len = semi - i - 1;
                    if (len == 2 && startsWithAscii(body, len, "lt"))
                        v = '<';
                    else if (len == 2 && startsWithAscii(body, len, "gt"))
                        v = '>';
                    else if (len == 4 && startsWithAscii(body, len, "quot"))
                        v = '"';
                    else if (len == 4 && startsWithAscii(body, len, "apos"))
                        v = '\'';
                    else if (len == 3 && startsWithAscii(body, len, "amp"))
                        v = '&';
                    else
                        v = parseCharRef(body, len);
                }
                if (v == 0)
                {
                    out.push_back(c[i]);    // not an entity: kept as it is
                    continue;
                }
                out.push_back(XChar(v));
                i = semi;
            }
        }

        String decodeRange(const XChar* c, int n)
        {
            String out;
            int i = 0;
            while (i < n && c[i].value != '&')
                ++i;
            if (i == n)
            {
                out.set(c, n);
                return out;
            }
            // Decoded into a scratch buffer first, so the result is allocated once.
            thread_local std::vector<XChar> scratch;
            scratch.clear();
            decodeChars(scratch, c, n);
            out.set(scratch.data(), (int)scratch.size());
            return out;
        }

        void encodeInto(String& out, const String& text)
        {
            const XChar* c = text.asUnicode();
            const int n = text.getLength();
            int run = 0;
            for (int i = 0; i < n; ++i)
            {
                const char* rep = nullptr;
                switch (c[i].value)
                {
                case '&': rep = "&amp;"; break;
                case '<': rep = "&lt;"; break;
                case '>': rep = "&gt;"; break;
                case '"': rep = "&quot;"; break;
                case '\'': rep = "&apos;"; break;
                default: break;
                }
                if (!rep)
                    continue;
                if (i > run)
                    out.append(c + run, i - run);
                out.append(rep);
                run = i + 1;
            }
            if (n > run)
                out.append(c + run, n - run);
        }
    }

    namespace
    {
        // Lists start with room for a few entries: fewer allocations for small nodes.
        template <class T>
        inline void appendTo(CIArray<T>& list, T item)
        {
            if (list.capacity() == 0)
                list.reserve(4);
            list.push_back(item);
        }
    }

    // ---------------------------------------------------------------- CIXMLAttribute

    CIXMLAttribute::CIXMLAttribute(String name, String value) : name(std::move(name)), value(std::move(value)) {}
    CIXMLAttribute::CIXMLAttribute(String name) : name(std::move(name)), value("") {}
    String CIXMLAttribute::getName() const { return name; }
    String* CIXMLAttribute::getValue() { return &value; }
    const String* CIXMLAttribute::getValue() const { return &value; }
    void CIXMLAttribute::setName(String n) { name = std::move(n); }
    void CIXMLAttribute::setValue(String v) { value = std::move(v); }

    // ---------------------------------------------------------------- CIXMLNode

    thread_local String CIXMLNode::error = String("");

    CIXMLNode::CIXMLNode() : cdata(false), name(""), type(NODE), parent(nullptr) {}

    CIXMLNode::CIXMLNode(String n, CIXMLNode* p)
        : cdata(false), name(std::move(n)), type(NODE), parent(nullptr)
    {
        if (p)
        {
            parent = p;
            appendTo(p->children, this);
        }
    }

    CIXMLNode::~CIXMLNode()
    {
        detachFromParent();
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
                children.erase(children.begin() + i);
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
        std::vector<CIXMLNode*> pending;
        for (size_t i = children.size(); i-- > 0;)
        {
            children[i]->parent = nullptr;
            pending.push_back(children[i]);
        }
        children.clear();
        while (!pending.empty())
        {
            CIXMLNode* n = pending.back();
            pending.pop_back();
            for (size_t i = n->children.size(); i-- > 0;)
            {
                n->children[i]->parent = nullptr;
                pending.push_back(n->children[i]);
            }
            n->children.clear();
            delete n;
        }
    }

    void CIXMLNode::setName(String n) { name = std::move(n); }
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

    bool CIXMLNode::hasChild(String n) const { return getChild(n) != nullptr; }

    CIXMLNode* CIXMLNode::getChild(String n) const
    {
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i]->name == n)
                return children[i];
        return nullptr;
    }

    CIXMLNode* CIXMLNode::findChild(String n, String attribute, String value) const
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

    CIXMLNode* CIXMLNode::findNode(String n) const
    {
        std::vector<const CIXMLNode*> stack(1, this);
        while (!stack.empty())
        {
            const CIXMLNode* node = stack.back();
            stack.pop_back();
            if (node->name == n)
                return const_cast<CIXMLNode*>(node);
            for (size_t i = node->children.size(); i-- > 0;)
                stack.push_back(node->children[i]);
        }
        return nullptr;
    }

    CIXMLNode* CIXMLNode::findNodeByAttrib(String attribute, String value, String n) const
    {
        const bool anyName = n.getLength() == 0;
        std::vector<const CIXMLNode*> stack(1, this);
        while (!stack.empty())
        {
            const CIXMLNode* node = stack.back();
            stack.pop_back();
            if ((anyName || node->name == n) && node->getAttribute(attribute) == value)
                return const_cast<CIXMLNode*>(node);
            for (size_t i = node->children.size(); i-- > 0;)
                stack.push_back(node->children[i]);
        }
        return nullptr;
    }

    int CIXMLNode::getAttributeCount() const { return (int)attributes.size(); }

    CIXMLAttribute* CIXMLNode::getAttribute(int index) const
    {
        if (index < 0 || index >= (int)attributes.size())
            return nullptr;
        return attributes[(size_t)index];
    }

    bool CIXMLNode::hasAttribute(String n) const
    {
        for (size_t i = 0; i < attributes.size(); ++i)
            if (attributes[i]->getNameRef() == n)
                return true;
        return false;
    }

    String CIXMLNode::getAttribute(String n) const
    {
        for (size_t i = 0; i < attributes.size(); ++i)
            if (attributes[i]->getNameRef() == n)
                return *attributes[i]->getValue();
        return String("");
    }

    void CIXMLNode::addAttribute(String n, String value)
    {
        appendTo(attributes, new CIXMLAttribute(std::move(n), std::move(value)));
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

    void CIXMLNode::setAttribute(String n, String value)
    {
        for (size_t i = 0; i < attributes.size(); ++i)
        {
            if (attributes[i]->getNameRef() == n)
            {
                attributes[i]->setValue(std::move(value));
                return;
            }
        }
        addAttribute(std::move(n), std::move(value));
    }

    void CIXMLNode::removeAttribute(String n)
    {
        for (int i = (int)attributes.size() - 1; i >= 0; --i)
        {
            if (attributes[(size_t)i]->getNameRef() == n)
            {
                delete attributes[(size_t)i];
                attributes.erase(attributes.begin() + i);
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
            return content.asUnicode() ? content : String("");
        String out("");
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i]->type == TEXT)
                out.append(children[i]->content);
        return out;
    }

    bool CIXMLNode::hasContent() const
    {
        if (type == TEXT)
            return !allTrimBlank(content.asUnicode(), content.getLength());
        for (size_t i = 0; i < children.size(); ++i)
        {
            const CIXMLNode* c = children[i];
            if (c->type == TEXT && !allTrimBlank(c->content.asUnicode(), c->content.getLength()))
                return true;
        }
        return false;
    }

    void CIXMLNode::setContent(String text)
    {
        if (type == TEXT)
        {
            content = std::move(text);
            return;
        }
        for (size_t i = 0; i < children.size(); ++i)
        {
            if (children[i]->type == TEXT)
            {
                children[i]->content = std::move(text);
                return;
            }
        }
        addContent(std::move(text));
    }

    void CIXMLNode::addContent(String text)
    {
        if (!allTrimBlank(text.asUnicode(), text.getLength()))
            appendText(std::move(text));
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
        std::vector<const CIXMLNode*> stack(1, this);
        while (!stack.empty())
        {
            const CIXMLNode* node = stack.back();
            stack.pop_back();
            log->info();
            *log << const_cast<CIXMLNode&>(*node);
            for (size_t i = node->children.size(); i-- > 0;)
                stack.push_back(node->children[i]);
        }
    }

    String CIXMLNode::getError() { return error; }
    bool CIXMLNode::hasError() { return error.getLength() != 0; }

    void CIXMLNode::setError(String text)
    {
        if (error.getLength() == 0)
            error = std::move(text);
    }

    namespace
    {
        void appendCharRef(String& out, unsigned long v)
        {
            out.append("&#");
            out.append(String::number((int)v));
            out.append(';');
        }

        // Character data: the five entities, and CR as a reference (a reader turns a raw
        // CR into a line feed).
        void encodeTextInto(String& out, const String& text)
        {
            const XChar* c = text.asUnicode();
            const int n = text.getLength();
            int run = 0;
            for (int i = 0; i < n; ++i)
            {
                if (c[i].value != '\r')
                    continue;
                if (i > run)
                    encodeInto(out, makeString(c + run, i - run));
                appendCharRef(out, '\r');
                run = i + 1;
            }
            if (run == 0)
                encodeInto(out, text);
            else if (n > run)
                encodeInto(out, makeString(c + run, n - run));
        }

        // Attribute values: the five entities; control characters (tab, line feed, CR ...)
        // as references, since a reader turns raw ones into spaces; and spaces at either
        // end as references, since values are trimmed when read. NUL becomes U+FFFD.
        void encodeAttributeInto(String& out, const String& text)
        {
            const XChar* c = text.asUnicode();
            const int n = text.getLength();
            int first = 0;
            while (first < n && c[first].value == ' ')
                ++first;
            int last = n;
            while (last > first && c[last - 1].value == ' ')
                --last;
            int run = 0;
            for (int i = 0; i < n; ++i)
            {
                const unsigned long v = c[i].value;
                if (v >= 0x20 && !(v == ' ' && (i < first || i >= last)))
                    continue;
                if (i > run)
                    encodeInto(out, makeString(c + run, i - run));
                if (v == 0)
                    out.append(XChar(0xFFFD));  // no reference can stand for NUL
                else
                    appendCharRef(out, v);
                run = i + 1;
            }
            if (run == 0)
                encodeInto(out, text);
            else if (n > run)
                encodeInto(out, makeString(c + run, n - run));
        }

        // Names are written as they are, except characters that would end the name or the
        // tag there: '>', blanks and '/' outside double quotes, and a quote left open (a
        // truncated last tag can give such names). Those become '_'.
        void appendName(String& out, const String& name, bool element)
        {
            const XChar* c = name.asUnicode();
            const int n = name.getLength();
            int openQuote = -1;
            for (int i = 0; i < n; ++i)
                if (c[i].value == '"')
                    openQuote = openQuote < 0 ? i : -1;
            if (!element)
                openQuote = -2;     // an attribute name ends at any quote
            bool quoted = false;
            int run = 0;
            for (int i = 0; i < n; ++i)
            {
                const unsigned long v = c[i].value;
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
                if (!bad)
                    continue;
                if (i > run)
                    out.append(c + run, i - run);
                out.append('_');
                run = i + 1;
            }
            if (run == 0)
                out.append(name);
            else if (n > run)
                out.append(c + run, n - run);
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
                encodeTextInto(out, t);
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

    void CIXMLNode::saveToString(String& out, String step, String indent) const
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
            if (text.getLength() && text.get(text.getLength() - 1)->value == '-')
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

    // One load: cuts the text into tag blocks and builds the tree under the document.
    struct CIXMLParser
    {
        CIXML& doc;
        const XChar* text;
        int end;
        int pos;
        int depth;      // nesting of the current node below the document
        bool stopped;

        CIXMLParser(CIXML& d, const XChar* t, int b, int e)
            : doc(d), text(t), end(e), pos(b), depth(0), stopped(false) {}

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
            int i = pos;
            while (i < end && text[i].value != '<')
                ++i;
            if (i >= end)
            {
                pos = end;
                parseBlock(start, end, first);
                return;
            }
            const int tagStart = i;
            int e = -1;
            int skip = 1;
            const int rest = end - tagStart - 1;
            if (startsWithAscii(text + tagStart + 1, rest, "!--"))
            {
                e = findTerminator(tagStart + 4, '-', '-', '>');
                skip = 3;
            }
            else if (startsWithAscii(text + tagStart + 1, rest, "![CDATA["))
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
                    while (j < end && text[j].value != '>' && text[j].value != '"')
                        ++j;
                    if (j >= end || text[j].value == '>')
                        break;
                    ++j;
                    while (j < end && text[j].value != '"')
                        ++j;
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
            if (tagStart > start && !allTrimBlank(text + start, tagStart - start))
                doc.current->appendText(decodeRange(text + start, tagStart - start));
            pos = e + skip;
            parseBlock(tagStart + 1, e, first);
        }

        int findTerminator(int from, unsigned long a, unsigned long b, unsigned long c) const
        {
            for (int j = from; j + 2 < end; ++j)
                if (text[j].value == a && text[j + 1].value == b && text[j + 2].value == c)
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
                const unsigned long c = text[i].value;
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
                const unsigned long c = text[i].value;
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
            const XChar* nm = text + nameStart;
            const int nameLength = nameEnd - nameStart;
            // "<?xml ... />" is an element: the writer makes those of nodes named "?xml".
            if (first && !changed && nameLength == 4 && startsWithAscii(nm, nameLength, "?xml"))
                kind = DECLARATION;
            else if (!changed)
                kind = OPEN;
            makeNode(kind, nameStart, nameEnd, e);
        }

        void makeNode(CIXMLNodeParseType kind, int nameStart, int nameEnd, int e)
        {
            const XChar* nm = text + nameStart;
            const int nameLength = nameEnd - nameStart;
            CIXMLNode*& current = doc.current;
            switch (kind)
            {
            case OPEN:
            case EMPTY:
            {
                if (startsWithAscii(nm, nameLength, "![CDATA["))
                {
                    // The block from after "![CDATA[" to its end is the section's text.
                    current->setCData(true);
                    current->setContent(makeString(nm + 8, e - nameStart - 8));
                    return;
                }
                if (nameLength > 0 && (nm[0].value == '!' || nm[0].value == '?'))
                    kind = EMPTY;
                if (startsWithAscii(nm, nameLength, "!--"))
                {
                    CIXMLNode* node = new CIXMLNode(commentName(), current);
                    node->type = COMMENT;
                    node->setContent(makeString(nm + 3, e - nameStart - 3));
                    return;
                }
                if (kind == OPEN && depth >= CIXML::kMaxDepth)
                {
                    stopped = true;
                    CIXMLNode::setError(String("[XML Error] Nesting deeper than ") + String::number(CIXML::kMaxDepth) +
                                        " levels at tag '" + makeString(nm, nameLength) + "'.");
                    CILog::getDefaultLog()->info() << "[XML Error] Nesting deeper than " << CIXML::kMaxDepth
                                                   << " levels, the rest of the document is not read." << CILog::endl;
                    return;
                }
                CIXMLNode* node = new CIXMLNode(makeString(nm, nameLength), current);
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
                    if (n != &doc && n->name.getLength() == nameLength &&
                        sameChars(n->name.asUnicode(), nm, nameLength))
                    {
                        current = n->parent;
                        depth -= steps + 1;
                        return;
                    }
                    if (!CIXMLNode::hasError())
                        CIXMLNode::setError(String("[XML Error] Opening and ending tag missmatch at tag '") + n->name +
                                            "' (Got ending tag '" + makeString(nm, nameLength) + "').");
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

        static bool sameChars(const XChar* a, const XChar* b, int n)
        {
            for (int i = 0; i < n; ++i)
                if (a[i].value != b[i].value)
                    return false;
            return true;
        }

        static int trimStart(const XChar* c, int b, int e)
        {
            while (b < e && isTrimBlank(c[b].value))
                ++b;
            return b;
        }

        static int trimEnd(const XChar* c, int b, int e)
        {
            while (e > b && isTrimBlank(c[e - 1].value))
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
                while (i < e && (isTagBlank(text[i].value) || text[i].value == '/'))
                    ++i;
                const int nameStart = i;
                while (i < e && text[i].value != '=' && text[i].value != '"')
                    ++i;
                if (i >= e)
                    return;
                const int nameEnd = i;
                bool quoted = text[i].value == '"';
                if (!quoted)
                {
                    ++i;
                    while (i < e && (isTagBlank(text[i].value) || text[i].value == '/' || text[i].value == '='))
                        ++i;
                    if (i >= e)
                        return;
                    quoted = text[i].value == '"';
                }
                const int valueStart = quoted ? i + 1 : i;
                ++i;
                bool entity = false;
                if (quoted)
                {
                    for (; i < e && text[i].value != '"'; ++i)
                        entity |= text[i].value == '&';
                }
                else
                {
                    entity = text[valueStart].value == '&';
                    for (; i < e; ++i)
                    {
                        const unsigned long c = text[i].value;
                        if (c == '"' || c == '/' || isTagBlank(c))
                            break;
                        entity |= c == '&';
                    }
                }
                if (i >= e)
                    return;
                const int ns = trimStart(text, nameStart, nameEnd);
                const int vs = trimStart(text, valueStart, i);
                const int ve = trimEnd(text, vs, i);
                appendTo(node->attributes,
                         new CIXMLAttribute(makeString(text + ns, trimEnd(text, ns, nameEnd) - ns),
                                            entity ? decodeRange(text + vs, ve - vs) : makeString(text + vs, ve - vs)));
                ++i;    // past the character that ended the value
            }
        }
    };

    // ---------------------------------------------------------------- CIXML

    CIXML::CIXML() : CIXMLNode(String("xmlRoot"), nullptr), current(this) {}

    CIXML::CIXML(const String& text) : CIXML()
    {
        load(text);
    }

    CIXML::~CIXML() {}

    void CIXML::load(const String& text)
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
        const XChar* chars = text.asUnicode();
        const int n = text.getLength();
        int b = 0;
        int e = n;
        while (b < e && isTrimBlank(chars[b].value))
            ++b;
        while (e > b && isTrimBlank(chars[e - 1].value))
            --e;
        if (b >= e)
            return;
        CIXMLParser parser(*this, chars, b, e);
        parser.run();
        current = this;
    }

    CIXMLNode* CIXML::getRootNode() const
    {
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i]->type == NODE)
                return children[i];
        return nullptr;
    }

    String CIXML::getVersion() const { return getAttribute(String("version")); }
    String CIXML::getEncoding() const { return getAttribute(String("encoding")); }

    void CIXML::saveToString(String& out, String step, String) const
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

    String CIXML::save(String step) const
    {
        String out("");
        saveToString(out, step, step);
        return out.trimmed();
    }

    String CIXML::decode(String text)
    {
        return decodeRange(text.asUnicode(), text.getLength());
    }

    String CIXML::encode(String text)
    {
        String out("");
        encodeInto(out, text);
        return out;
    }

    bool CIXML::isValidChar(CIUnicodeCharTemplate<unsigned long, 4>& c)
    {
        return !isTagBlank(c.value) && c.value != '/';
    }
}
