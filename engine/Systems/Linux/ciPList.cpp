// Property-list storage: settings tree <-> property-list values <-> XML property-list
// files, written atomically with POSIX calls.
#include "ciPList.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ciLog.h"
#include "ciSettings.h"
#include "ciStream.h"
#include "ciTextCodec.h"
#include "ciXML.h"

namespace core {

namespace {

// ---------------------------------------------------------------- text helpers

std::string toStd(const String& text) {
    // The length is passed along, so the copy does not stop at a zero byte inside the text. A null
    // buffer gives an empty string.
    CIStringBuffer<char> utf8 = text.asUTF8();
    return utf8.get() ? std::string(utf8.get(), (size_t)utf8.getLength()) : std::string();
}

String fromStd(const std::string& text) {
    return String(text.data(), (int)text.size(), String::UTF8);
}

using textcodec::appendUtf8;
using textcodec::isXMLChar;

// XML character data: &, < and > escaped, CR as a reference (parsers turn a raw CR into
// LF), characters XML cannot hold as U+FFFD.
void appendEscaped(std::string& out, const String& text) {
    const int n = text.getLength();
    char escaped[24];
    for (int i = 0; i < n; ++i) {
        const unsigned long c = text.charAt(i).value;
        // A result of 0 means the character needs no escaping and goes out as plain UTF-8;
        // otherwise it is the number of bytes placed in `escaped`.
        const int k = textcodec::xmlEscape(c, textcodec::XMLContext::PListText, escaped);
        if (k) out.append(escaped, (size_t)k);
        else appendUtf8(out, c);
    }
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, and
// it ignores the locale, so a decimal comma cannot slip into the file. The names for NaN and
// infinity are ones parseReal() accepts.
std::string formatReal(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "+infinity" : "-infinity";
    char buffer[64];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), v);
    std::string text(buffer, r.ptr);
    // A whole number such as 3 comes out of to_chars as "3" and becomes "3.0", so it still looks
    // like a real. "1e+30" already has an 'e' and stays.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string trimAscii(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && textcodec::isXMLSpace((unsigned char)text[first])) ++first;
    while (last > first && textcodec::isXMLSpace((unsigned char)text[last - 1])) --last;
    // For text of blanks alone the two ends meet and the result is empty, which the number parsers
    // reject.
    return text.substr(first, last - first);
}

// A whole real text (float or double): decimal or exponent form, "nan", "inf" or
// "infinity" in any case, with an optional sign.
template <typename Real>
bool parseReal(const std::string& raw, Real& value) {
    const std::string text = trimAscii(raw);
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars does not accept a leading plus, which formatReal() writes in "+infinity".
    if (first != last && *first == '+') ++first;
    std::from_chars_result r = std::from_chars(first, last, value);
    // The whole text must be used up, so "1.5x" fails, as does empty text or a number out of the
    // type's range.
    return first != last && r.ec == std::errc() && r.ptr == last;
}

// A whole integer text: optional sign, decimal or 0x hexadecimal, -2^63 .. 2^64-1.
bool parseInteger(const std::string& raw, long long& value, bool& bigUnsigned) {
    std::string text = trimAscii(raw);
    size_t i = 0;
    bool negative = false;
    // The sign is taken off here because the digits are read as an unsigned magnitude; that way
    // 2^63 and above can be read before the range is judged.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    // from_chars does not know the "0x" prefix, so it is skipped by hand. A bare "0x" leaves no
    // digits and fails at the next check.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return false;
    unsigned long long magnitude = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    std::from_chars_result r = std::from_chars(first, last, magnitude, base);
    if (r.ec != std::errc() || r.ptr != last) return false;
    bigUnsigned = false;
    if (negative) {
        // The negative side reaches one further than the positive: 9223372036854775808 is accepted
        // with a minus sign as the smallest long long, and one more is refused.
        if (magnitude > (unsigned long long)std::numeric_limits<long long>::max() + 1ull) return false;
        // Negating in unsigned arithmetic avoids signed overflow at -2^63. For a magnitude of 5 it
        // gives 2^64-5, which converts to -5.
        value = magnitude == 0 ? 0 : (long long)(0ull - magnitude);
    } else {
        // Values above 2^63-1 keep their bits and are marked: 18446744073709551615 is stored as -1
        // with bigUnsigned set. Look at the flag before trusting the sign of value.
        bigUnsigned = magnitude > (unsigned long long)std::numeric_limits<long long>::max();
        value = (long long)magnitude;
    }
    return true;
}

CILog& settingsLog() {
    return CILog::getDefaultLog()->info();
}

// ---------------------------------------------------------------- files

bool writeAll(int fd, const std::string& bytes) {
    // write() may take fewer bytes than offered, so the loop goes on from `done` until the whole
    // text is out.
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno; EIO gives callers, who report errno, a cause
            // to show.
            if (n == 0) errno = EIO;
            return false;
        }
        done += (size_t)n;
    }
    return true;
}

// mkdir -p with mode 0700 for the folders it makes.
bool makeFolders(const std::string& dir, std::string& error) {
    // Walks the path one folder at a time: "/a/b" tries "/a", then "/a/b". Starting at 1 skips the
    // leading slash, so the root is not tested as an empty name.
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') continue;
        std::string part = dir.substr(0, i);
        struct stat st;
        if (::stat(part.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            error = "'" + part + "' is not a folder";
            return false;
        }
        // EEXIST is not an error, since another process may have made the folder between stat()
        // and mkdir().
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create the folder '" + part + "': " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Temporary files of a save: "<name>.saving-" and six random characters.
const char kTemporaryMark[] = ".saving-";

// Removes temporary files that a save killed half-way left behind. Only old ones:
// a young one may belong to a save running in another process.
void removeStaleTemporaries(const std::string& dir, const std::string& name) {
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) return;
    // Ten minutes: a file changed more recently is taken to belong to a save still under way.
    const time_t cutoff = ::time(nullptr) - 600;
    const std::string prefix = name + kTemporaryMark;
    while (struct dirent* entry = ::readdir(folder)) {
        const std::string entryName = entry->d_name;
        // The length must match exactly, six characters after the mark. With "a.plist",
        // "a.plist.saving-Ab12Cd" qualifies and "a.plist.saving-Ab12Cd.txt" does not.
        if (entryName.size() != prefix.size() + 6 || entryName.compare(0, prefix.size(), prefix) != 0) continue;
        if (!std::all_of(entryName.begin() + prefix.size(), entryName.end(),
                         [](char c) { return std::isalnum((unsigned char)c) != 0; }))
            continue;
        const std::string path = dir + "/" + entryName;
        struct stat st;
        // lstat() looks at the entry itself, so a symbolic link of that name is left alone and not
        // judged by the file it leads to.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < cutoff) ::unlink(path.c_str());
    }
    ::closedir(folder);
}

// New file beside the old one, filled, flushed, renamed over it; the old file stays on
// failure. `fill` writes the content to the descriptor (false with errno set on failure).
bool writeAtomically(const std::string& path, const std::function<bool(int)>& fill, std::string& error) {
    std::string target = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file a link points to, not the link.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            // realpath() allocates its result, so it is copied and freed. The temporary file is
            // then made beside the real file, in the folder where the rename happens.
            target = real;
            std::free(real);
        }
    }
    size_t slash = target.rfind('/');
    // "x" gives ".", "/x" gives "/" and "/a/x" gives "/a". The folder is made if needed, and later
    // flushed and cleared of old temporaries.
    std::string dir = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : target.substr(0, slash);
    if (!makeFolders(dir, error)) return false;

    // mkostemp() writes the final name into its argument, so the template has to be a writable,
    // zero-terminated array ending in six X. It extends the target's own path, which keeps both
    // names on one file system, as rename() requires.
    std::vector<char> temp(target.begin(), target.end());
    const char suffix[] = "XXXXXX";
    temp.insert(temp.end(), kTemporaryMark, kTemporaryMark + sizeof(kTemporaryMark) - 1);
    temp.insert(temp.end(), suffix, suffix + sizeof(suffix));  // with the terminating zero
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a file in '" + dir + "': " + std::strerror(errno);
        return false;
    }
    // mkostemp() creates the file readable and writable by the owner alone. A file being replaced
    // passes its permission bits on; a new one keeps the narrow ones.
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);

    // The data is flushed before the rename. The other way round, a crash could leave the final
    // name on a file whose content had not reached the disk.
    bool ok = fill(fd) && ::fsync(fd) == 0;
    // errno is saved at once because close() and unlink() below may overwrite it.
    int code = errno;
    // Some file systems report a failed write at close. It counts as the error only if nothing
    // failed earlier, so the first cause is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    // rename() swaps the name in one step, so a reader opening the path finds the old file or the
    // new one, not a half-written one.
    if (ok && ::rename(temp.data(), target.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    // The temporary file is the only thing to clean up here, since the target has not been
    // touched.
    if (!ok) {
        ::unlink(temp.data());
        error = std::strerror(code);
        return false;
    }
    // The new file is already in place, so a folder that cannot be opened or flushed does not turn
    // the save into a failure.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);  // makes the rename itself durable
        ::close(dirFd);
    }
    // Done after a successful save, when this call's own temporary file has already been renamed
    // away.
    removeStaleTemporaries(dir, target.substr(slash == std::string::npos ? 0 : slash + 1));
    return true;
}

bool writeAtomically(const std::string& path, const std::string& bytes, std::string& error) {
    return writeAtomically(path, [&bytes](int fd) { return writeAll(fd, bytes); }, error);
}

// 1: read, 0: missing, -1: failed (error set).
int readWhole(const std::string& path, std::string& bytes, std::string& error) {
    // Non-blocking, so a FIFO in its place cannot stall the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // ENOTDIR means a parent in the path is not a folder, so the file cannot exist either;
        // both count as missing and not as an error.
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        error = std::strerror(errno);
        return -1;
    }
    struct stat st;
    // The check is made on the open descriptor, so it concerns the same file that is then read,
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return -1;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            ::close(fd);
            return -1;
        }
        if (n == 0) break;
        bytes.append(buffer, (size_t)n);
        // Checked after each chunk, so a huge file is given up at most one 64 KiB chunk past the
        // limit. `bytes` stays oversized on this failure: readStored() uses that to tell a too
        // large file from a read error.
        if (bytes.size() > CIPList::kMaxFileSize) {
            ::close(fd);
            error = "larger than " + std::to_string(CIPList::kMaxFileSize) + " bytes";
            return -1;
        }
    }
    ::close(fd);
    return 1;
}

bool isElement(const CIXMLNode* node, const char* kind) {
    return node && node->getType() == NODE && node->getNameRef().compare(kind);
}

// Index of an array element, or -1 when its "index" is not a number.
long long elementIndex(const CIXMLNode* element) {
    long long index = 0;
    bool big = false;
    // A missing, negative or too large index gives -1 as well; writeArray() puts such elements
    // last.
    if (!parseInteger(toStd(element->getAttribute(String("index"))), index, big) || big || index < 0) return -1;
    return index;
}

}  // namespace

// ---------------------------------------------------------------- reader

// Reads XML property-list text. Every position is checked against the size.
class CIPListReader {
public:
    // The text is borrowed, so it must outlive the reader. One reader is meant for one parse()
    // call.
    CIPListReader(const char* data, size_t size) : p(data), n(size), pos(0) {}

    bool parse(CIPListObject& root);
    // Holds the first failure with its line number; empty while nothing has failed.
    std::string error;

private:
    bool fail(const std::string& what);
    bool at(const char* text) const;
    bool validate();
    void skipSpace();
    bool skipPast(size_t from, const char* end, const char* what);
    bool skipMisc();
    bool skipDoctype();
    bool peekName(std::string& name) const;
    bool readStartTag(std::string& name, bool& empty);
    bool readEndTag(const std::string& name);
    bool readEntity(std::string& out);
    bool readText(std::string& out);
    bool readContent(const std::string& name, bool empty, std::string& text);
    bool parseValue(CIPListObject& out, int depth);

    const char* p;
    size_t n;
    // The next unread byte, from 0 to n. The read functions leave it just past what they took, and
    // fail() derives the line number from it.
    size_t pos;
};

bool CIPListReader::fail(const std::string& what) {
    // The first message wins, since it is closest to the cause and outer levels may fail in turn.
    // The line is one plus the line feeds before pos. Returning false lets callers write "return
    // fail(...)".
    if (error.empty()) {
        size_t line = 1;
        for (size_t i = 0; i < pos && i < n; ++i)
            if (p[i] == '\n') ++line;
        error = "line " + std::to_string(line) + ": " + what;
    }
    return false;
}

bool CIPListReader::at(const char* text) const {
    size_t len = std::strlen(text);
    // pos <= n is tested first, as n - pos is unsigned and would wrap otherwise.
    return pos <= n && n - pos >= len && std::memcmp(p + pos, text, len) == 0;
}

// Well-formed UTF-8 holding only characters XML allows.
bool CIPListReader::validate() {
    const unsigned char* s = (const unsigned char*)p;
    // pos itself is the loop index, so that fail() can name the line. It is set back to 0 at the
    // end, and the parsing that follows can work byte by byte on text known to be well-formed.
    for (pos = 0; pos < n;) {
        unsigned char c = s[pos];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return fail("control character in the text");
            ++pos;
            continue;
        }
        unsigned long code = 0;
        const size_t len = textcodec::decodeUtf8Strict(s + pos, n - pos, code);
        if (len == 0) return fail("invalid UTF-8");
        if (!isXMLChar(code)) return fail("character not allowed in XML");
        pos += len;
    }
    pos = 0;
    return true;
}

void CIPListReader::skipSpace() {
    while (pos < n && textcodec::isXMLSpace((unsigned char)p[pos])) ++pos;
}

// From the position past the next `end` (searched from `from`).
bool CIPListReader::skipPast(size_t from, const char* end, const char* what) {
    // On failure pos is not moved, so the message names the line where the comment or instruction
    // starts and not the end of the file.
    const size_t endLen = std::strlen(end);
    for (size_t i = from; i <= n && n - i >= endLen; ++i)
        if (std::memcmp(p + i, end, endLen) == 0) {
            pos = i + endLen;
            return true;
        }
    return fail(what);
}

// Blanks, comments and processing instructions.
bool CIPListReader::skipMisc() {
    // Comments and blanks may follow each other in any number, so the loop runs until neither is
    // there. Finding nothing to skip is a success.
    for (;;) {
        skipSpace();
        if (at("<!--")) {
            if (!skipPast(pos + 4, "-->", "unterminated comment")) return false;
        } else if (at("<?")) {
            if (!skipPast(pos + 2, "?>", "unterminated processing instruction")) return false;
        } else {
            return true;
        }
    }
}

// <!DOCTYPE ...> with quoted literals and an internal subset in brackets.
bool CIPListReader::skipDoctype() {
    // The declaration is optional, so its absence counts as success.
    if (!at("<!DOCTYPE")) return true;
    char quote = 0;
    int brackets = 0;
    // A '>' inside quotes or brackets does not end the declaration. In <!DOCTYPE plist [<!ENTITY a
    // "b">]> the first '>' is met with one bracket open and skipped; the second one ends it.
    for (size_t i = pos + 9; i < n; ++i) {
        char c = p[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            pos = i + 1;
            return true;
        }
    }
    return fail("unterminated DOCTYPE");
}

// ASCII names are enough here, since the element names that parseValue() accepts are plain ASCII.
static bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':' || c == '.';
}

// The name of the start tag at the position, if there is one.
bool CIPListReader::peekName(std::string& name) const {
    // Does not move pos, so parse() can look at the top element before choosing how to read it.
    if (pos >= n || p[pos] != '<') return false;
    size_t i = pos + 1;
    // A name cannot start with a digit, '-' or '.'. The '/', '!' and '?' of end tags, comments and
    // instructions are no name characters, so those give false as well.
    if (i >= n || !isNameChar(p[i]) || p[i] == '-' || p[i] == '.' || (p[i] >= '0' && p[i] <= '9')) return false;
    size_t start = i;
    while (i < n && isNameChar(p[i])) ++i;
    name.assign(p + start, i - start);
    return true;
}

bool CIPListReader::readStartTag(std::string& name, bool& empty) {
    if (!peekName(name)) return fail(pos < n ? "expected an element" : "unexpected end of the text");
    // One for the '<', then the name. `empty` becomes true for the short form <name/>, after which
    // no end tag may be expected.
    pos += 1 + name.size();
    empty = false;
    for (;;) {
        size_t before = pos;
        skipSpace();
        if (pos >= n) return fail("unterminated tag <" + name + ">");
        if (p[pos] == '>') {
            ++pos;
            return true;
        }
        if (at("/>")) {
            pos += 2;
            empty = true;
            return true;
        }
        // Something other than the tag's end follows without a blank before it, as in <a
        // b="1"c="2">, where the second attribute touches the first.
        if (pos == before) return fail("bad tag <" + name + ">");
        // An attribute: name = "value" (its value is not used).
        size_t start = pos;
        while (pos < n && isNameChar(p[pos])) ++pos;
        if (pos == start) return fail("bad attribute in <" + name + ">");
        skipSpace();
        if (pos >= n || p[pos] != '=') return fail("bad attribute in <" + name + ">");
        ++pos;
        skipSpace();
        if (pos >= n || (p[pos] != '"' && p[pos] != '\'')) return fail("bad attribute in <" + name + ">");
        // The value ends at the same kind of quote that opened it. A raw '<' is not allowed
        // inside, so a forgotten quote is noticed at the next tag instead of swallowing it.
        char quote = p[pos++];
        while (pos < n && p[pos] != quote && p[pos] != '<') ++pos;
        if (pos >= n || p[pos] != quote) return fail("bad attribute in <" + name + ">");
        ++pos;
    }
}

bool CIPListReader::readEndTag(const std::string& name) {
    // at() has made sure that two bytes are there, so the subtraction cannot wrap. For "dict" the
    // text "</dictx>" passes this comparison and fails below, where '>' must follow.
    if (!at("</") || n - pos - 2 < name.size() || std::memcmp(p + pos + 2, name.data(), name.size()) != 0)
        return fail("expected </" + name + ">");
    pos += 2 + name.size();
    skipSpace();
    if (pos >= n || p[pos] != '>') return fail("expected </" + name + ">");
    ++pos;
    return true;
}

// An entity or character reference at '&'.
bool CIPListReader::readEntity(std::string& out) {
    // The search gives up after 12 characters, so a stray '&' does not pick up a ';' far down the
    // text.
    size_t end = pos + 1;
    while (end < n && end - pos <= 12 && p[end] != ';') ++end;
    if (end >= n || p[end] != ';') return fail("bad entity");
    std::string name(p + pos + 1, end - pos - 1);
    pos = end + 1;
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        // "&#x41;" has base 16 and the digits "41", "&#65;" has base 10 and "65"; both give 'A'.
        int base = name[1] == 'x' ? 16 : 10;
        const char* first = name.data() + (base == 16 ? 2 : 1);
        const char* last = name.data() + name.size();
        unsigned long code = 0;
        std::from_chars_result r = std::from_chars(first, last, code, base);
        // validate() saw just the reference, not the character it stands for, so isXMLChar() has
        // to be asked again. "&#;" and "&#x;" fail for having no digits.
        if (first == last || r.ec != std::errc() || r.ptr != last || !isXMLChar(code)) return fail("bad character reference");
        appendUtf8(out, code);
    } else {
        return fail("unknown entity &" + name + ";");
    }
    return true;
}

// Character data up to the next tag; CDATA sections and comments inside are taken in.
bool CIPListReader::readText(std::string& out) {
    while (pos < n) {
        char c = p[pos];
        if (c == '<') {
            if (at("<![CDATA[")) {
                size_t start = pos + 9;
                size_t i = start;
                while (i + 3 <= n && std::memcmp(p + i, "]]>", 3) != 0) ++i;
                if (i + 3 > n) return fail("unterminated CDATA section");
                // The section is copied as it stands, so '&' and '<' inside it are plain
                // characters.
                out.append(p + start, i - start);
                pos = i + 3;
            } else if (at("<!--")) {
                // A comment leaves no gap: "a<!-- x -->b" reads as "ab".
                if (!skipPast(pos + 4, "-->", "unterminated comment")) return false;
            } else {
                // Text ends at any other '<'. The caller then expects its own end tag, so an
                // element nested in <string> or <key> is an error.
                return true;
            }
        } else if (c == '&') {
            if (!readEntity(out)) return false;
        } else if (c == '\r') {
            out += '\n';  // CR LF and a lone CR are line ends
            ++pos;
            if (pos < n && p[pos] == '\n') ++pos;
        } else {
            out += c;
            ++pos;
        }
    }
    return fail("unexpected end of the text");
}

bool CIPListReader::readContent(const std::string& name, bool empty, std::string& text) {
    text.clear();
    // <string/> is the same as <string></string>; there is no end tag to read.
    if (empty) return true;
    return readText(text) && readEndTag(name);
}

bool CIPListReader::parseValue(CIPListObject& out, int depth) {
    // The top value is level 1. The limit bounds the recursion, so deeply nested text cannot
    // exhaust the stack.
    if (depth > CIPList::kMaxDepth) return fail("nesting deeper than " + std::to_string(CIPList::kMaxDepth) + " levels");
    std::string name;
    bool empty = false;
    if (!readStartTag(name, empty)) return false;
    std::string text;
    if (name == "dict" || name == "array") {
        const bool dict = name == "dict";
        // `out` fills up while its items are read and is left incomplete on failure, which is why
        // fromXML() parses into a local object.
        out = CIPListObject(dict ? CIPListObject::DICTIONARY : CIPListObject::ARRAY);
        if (empty) return true;
        for (;;) {
            if (!skipMisc()) return false;
            // An end tag at this point closes the container; readEndTag() still checks that it is
            // the right one, so </array> inside a <dict> fails.
            if (at("</")) return readEndTag(name);
            String key;
            if (dict) {
                std::string keyName;
                bool keyEmpty = false;
                if (!readStartTag(keyName, keyEmpty)) return false;
                if (keyName != "key") return fail("expected <key> in <dict>");
                if (!readContent(keyName, keyEmpty, text)) return false;
                // The key is taken with its blanks, untrimmed. A repeated key is no error: both
                // entries are kept in file order.
                key = fromStd(text);
                if (!skipMisc()) return false;
                if (at("</")) return fail("<key> without a value");
            }
            CIPListObject item;
            if (!parseValue(item, depth + 1)) return false;
            if (dict) out.add(key, std::move(item));
            else out.add(std::move(item));
        }
    }
    if (!readContent(name, empty, text)) return false;
    if (name == "string") {
        out = CIPListObject::makeString(fromStd(text));
    } else if (name == "integer") {
        long long value = 0;
        bool big = false;
        // Empty text fails too, so <integer/> is refused. The message quotes at most 40 bytes to
        // keep the log line short.
        if (!parseInteger(text, value, big)) return fail("bad integer '" + text.substr(0, 40) + "'");
        out = CIPListObject::makeInteger(value);
        // makeInteger() takes a signed value, so the mark for values above 2^63-1 is set
        // separately; without it they would be written back as negative numbers.
        out.bigUnsigned = big;
    } else if (name == "real") {
        double value = 0.0;
        if (!parseReal(text, value)) return fail("bad real '" + text.substr(0, 40) + "'");
        out = CIPListObject::makeReal(value);
    } else if (name == "true" || name == "false") {
        // <true></true> is accepted like <true/>, also with blanks between the tags.
        if (!trimAscii(text).empty()) return fail("text inside <" + name + ">");
        out = CIPListObject::makeBoolean(name == "true");
    } else if (name == "data" || name == "date") {
        // The content is not interpreted. Tag and text are kept so that writeObject() can put the
        // element back into a file.
        out = CIPListObject(CIPListObject::UNSUPPORTED);
        out.tag = fromStd(name);
        out.text = fromStd(text);
    } else {
        // One unknown element refuses the whole file instead of dropping a part that the next save
        // would then lose.
        return fail("unknown element <" + name + ">");
    }
    return true;
}

bool CIPListReader::parse(CIPListObject& root) {
    if (n == 0) return fail("empty file");
    if (!validate()) return false;
    // The byte order mark is three bytes in UTF-8 and may stand only at the very start, before
    // anything else is skipped.
    if (at("\xEF\xBB\xBF")) pos += 3;
    if (!skipMisc() || !skipDoctype() || !skipMisc()) return false;
    std::string name;
    if (!peekName(name)) return fail(pos < n ? "expected the <plist> element" : "no <plist> element");
    // The <plist> element holds exactly one value, since its end tag must follow it. A value
    // standing alone at the top without <plist> is accepted as well.
    if (name == "plist") {
        bool empty = false;
        if (!readStartTag(name, empty)) return false;
        if (empty) return fail("empty <plist>");
        if (!skipMisc()) return false;
        if (at("</")) return fail("empty <plist>");
        if (!parseValue(root, 1) || !skipMisc() || !readEndTag("plist")) return false;
    } else if (!parseValue(root, 1)) {
        return false;
    }
    if (!skipMisc()) return false;
    // What follows may be blanks, comments and instructions, which were just skipped; anything
    // left is an error.
    if (pos != n) return fail("text after the end of the property list");
    return true;
}

// ---------------------------------------------------------------- values

CIPListObject CIPListObject::makeString(const String& text) {
    CIPListObject object(STRING);
    object.text = text;
    return object;
}

CIPListObject CIPListObject::makeInteger(long long value) {
    CIPListObject object(INTEGER);
    object.integer = value;
    return object;
}

CIPListObject CIPListObject::makeReal(double value) {
    CIPListObject object(REAL);
    object.real = value;
    return object;
}

CIPListObject CIPListObject::makeBoolean(bool value) {
    CIPListObject object(BOOLEAN);
    // A boolean shares the integer field, which equals() compares for it.
    object.integer = value ? 1 : 0;
    return object;
}

const CIPListObject* CIPListObject::find(const String& key) const {
    // Searched from the back, so the last entry wins when a key stands more than once.
    for (int i = keys.count() - 1; i >= 0; --i)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

CIPListObject& CIPListObject::add(const String& key, CIPListObject value) {
    // keys and items must grow together, as find() and the writer pair them by position. The
    // returned reference should be used before the next add(), since growth may move the items.
    keys.append(key);
    items.push_back(std::move(value));
    return items.back();
}

CIPListObject& CIPListObject::add(CIPListObject value) {
    // For array items: no key is stored, so this must not be used on a dictionary, where keys and
    // items would fall out of step.
    items.push_back(std::move(value));
    return items.back();
}

bool CIPListObject::equals(const CIPListObject& other) const {
    // Equal counts are needed before the loop below may index both lists.
    if (type != other.type || items.size() != other.items.size()) return false;
    switch (type) {
        case STRING: return text == other.text;
        case INTEGER: return integer == other.integer && bigUnsigned == other.bigUnsigned;
        // NaN is unequal to itself, so without the second test an untouched NaN would look like a
        // change in mergeLevel().
        case REAL: return real == other.real || (std::isnan(real) && std::isnan(other.real));
        case BOOLEAN: return integer == other.integer;
        case UNSUPPORTED: return text == other.text && tag == other.tag;
        case DICTIONARY:
            // Keys and items are compared by position, so the same entries in another order count
            // as different.
            if (keys != other.keys) return false;
            break;
        case ARRAY: break;
    }
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].equals(other.items[i])) return false;
    return true;
}

// ---------------------------------------------------------------- XML text

static void writeObject(std::string& out, const CIPListObject& object, int depth) {
    const std::string indent((size_t)depth, '\t');
    switch (object.getType()) {
        case CIPListObject::STRING:
            out += indent + "<string>";
            appendEscaped(out, object.getString());
            out += "</string>\n";
            break;
        case CIPListObject::INTEGER:
            out += indent + "<integer>";
            // The stored bits are read as unsigned when marked: -1 with the mark is written as
            // 18446744073709551615.
            out += object.isBigUnsigned() ? std::to_string((unsigned long long)object.getInteger())
                                          : std::to_string(object.getInteger());
            out += "</integer>\n";
            break;
        case CIPListObject::REAL:
            out += indent + "<real>" + formatReal(object.getReal()) + "</real>\n";
            break;
        case CIPListObject::BOOLEAN:
            out += indent + (object.getBoolean() ? "<true/>\n" : "<false/>\n");
            break;
        case CIPListObject::DICTIONARY:
        case CIPListObject::ARRAY: {
            const bool dict = object.getType() == CIPListObject::DICTIONARY;
            const char* tag = dict ? "dict" : "array";
            // The reader takes the short form <dict/> as an empty container, so nothing is lost by
            // it.
            if (object.getCount() == 0) {
                out += indent + "<" + tag + "/>\n";
                break;
            }
            out += indent + "<" + tag + ">\n";
            for (int i = 0; i < object.getCount(); ++i) {
                if (dict) {
                    // The key and its value stand on separate lines at the same depth, one tab
                    // deeper than the container.
                    out += indent + "\t<key>";
                    appendEscaped(out, object.getKey(i));
                    out += "</key>\n";
                }
                writeObject(out, object.getItem(i), depth + 1);
            }
            out += indent + "</" + tag + ">\n";
            break;
        }
        case CIPListObject::UNSUPPORTED: {
            // The tag goes out unescaped, which relies on it being an element name, such as the
            // "data" and "date" that the reader stores.
            const std::string tag = toStd(object.getTag());
            out += indent + "<" + tag + ">";
            appendEscaped(out, object.getString());
            out += "</" + tag + ">\n";
            break;
        }
    }
}

std::string CIPList::toXML(const CIPListObject& root) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    writeObject(out, root, 0);
    out += "</plist>\n";
    return out;
}

bool CIPList::fromXML(const char* data, size_t size, CIPListObject& root, std::string& error) {
    CIPListReader reader(data, size);
    // The text is parsed into a local object, so `root` keeps its old content when the text is
    // refused. `error` is set on failure and cleared on success.
    CIPListObject result;
    if (!reader.parse(result)) {
        error = reader.error;
        return false;
    }
    root = std::move(result);
    error.clear();
    return true;
}

// ---------------------------------------------------------------- files

namespace {

// Older copies of refused files kept beside the newest: "<name>.broken.1" and on.
const int kOlderCopies = 4;

// Regular-file descriptor to read, or -1 (errno set).
int openForCopy(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // fstat() succeeds on a folder or a FIFO and leaves no errno, so one is set for callers
        // that report it.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool readSome(int fd, char* buffer, size_t size, size_t& got) {
    // Success with `got` at 0 means the end of the file. A read may bring fewer bytes than asked
    // for.
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        got = (size_t)n;
        return true;
    }
}

// Whether two files hold the same bytes.
bool sameContent(const std::string& a, const std::string& b) {
    int fa = openForCopy(a);
    // A file that cannot be opened counts as different, so keepAside() makes a new copy rather
    // than relying on one it could not compare.
    if (fa < 0) return false;
    int fb = openForCopy(b);
    if (fb < 0) {
        ::close(fa);
        return false;
    }
    bool same = true;
    std::vector<char> x(65536), y(65536);
    for (;;) {
        size_t nx = 0, ny = 0;
        if (!readSome(fa, x.data(), x.size(), nx)) {
            same = false;
            break;
        }
        // Fill the same count from b (short reads happen).
        while (ny < nx) {
            size_t more = 0;
            if (!readSome(fb, y.data() + ny, nx - ny, more) || more == 0) break;
            ny += more;
        }
        // The counts differ when b ends before a or cannot be read further.
        if (nx != ny || std::memcmp(x.data(), y.data(), nx) != 0) {
            same = false;
            break;
        }
        if (nx == 0) {
            // a has ended, so b has to end here too. If a has 10 bytes and b has the same 10 and
            // two more, the first round matches and this extra byte shows the difference.
            size_t extra = 0;
            same = readSome(fb, y.data(), 1, extra) && extra == 0;
            break;
        }
    }
    ::close(fa);
    ::close(fb);
    return same;
}

// The next save replaces a file the reader refused: keep it beside the old place first,
// whole, so a hand-edited file with a typo or a file from a newer version is not lost.
// The newest copy is "<name>.broken"; a different older one moves to "<name>.broken.1"
// and on. A file that cannot be read is moved there instead. Returns the log's remark.
String keepAside(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return String("");  // a save cannot replace a folder
    const std::string aside = path + ".broken";
    struct stat old;
    if (::lstat(aside.c_str(), &old) == 0) {
        // A broken file that stays in place is met again at every load. Without this test each
        // load would push the older copies along until they were all the same.
        if (sameContent(path, aside)) return String(" (a copy is kept in '") + fromStd(aside) + "')";
        // Goes from the oldest down: ".3" to ".4", ".2" to ".3", ".1" to ".2", then the newest to
        // ".1". The other order would overwrite each copy before it had moved. The former ".4" is
        // lost, and gaps in the row just make a rename fail harmlessly.
        for (int k = kOlderCopies - 1; k >= 1; --k)
            ::rename((aside + "." + std::to_string(k)).c_str(), (aside + "." + std::to_string(k + 1)).c_str());
        ::rename(aside.c_str(), (aside + ".1").c_str());
    }
    // Copying comes first because it leaves the user's file in its place, also when no save
    // follows.
    int in = openForCopy(path);
    if (in >= 0) {
        std::string error;
        // Written through a temporary file, so a full disk cannot leave half a copy under the
        // ".broken" name.
        const bool copied = writeAtomically(
            aside,
            [in](int out) {
                std::vector<char> buffer(65536);
                for (;;) {
                    size_t got = 0;
                    if (!readSome(in, buffer.data(), buffer.size(), got)) return false;
                    if (got == 0) return true;
                    if (!writeAll(out, std::string(buffer.data(), got))) return false;
                }
            },
            error);
        ::close(in);
        if (copied) return String(" (a copy is kept in '") + fromStd(aside) + "')";
    }
    // Reached when the file could not be opened or copied. Renaming needs rights on the folder,
    // not on the file, so it can still work.
    if (::rename(path.c_str(), aside.c_str()) == 0) return String(" (it is kept as '") + fromStd(aside) + "')";
    return String(" (it could not be kept: ") + fromStd(std::strerror(errno)) + ")";
}

// Depth as the reader counts it: the value itself is level `depth`, its items one deeper.
bool deeperThan(const CIPListObject& object, int depth, int limit) {
    // The caller starts at 1, as parse() does for the top value. Stopping at the first level past
    // the limit keeps this recursion bounded too.
    if (depth > limit) return true;
    for (int i = 0; i < object.getCount(); ++i)
        if (deeperThan(object.getItem(i), depth + 1, limit)) return true;
    return false;
}

// What the reader made of a stored file: read, missing, or refused (kept aside then).
enum class Stored { READ, MISSING, REFUSED };

// Reads a settings file whose top level must be a dictionary. A refused file is kept
// aside and logged, ending with `consequence`.
Stored readStored(const std::string& path, CIPListObject& root, const char* consequence) {
    std::string bytes, error;
    const int read = readWhole(path, bytes, error);
    // A missing file is normal, for instance at the first start, so it is not logged.
    if (read == 0) return Stored::MISSING;
    String what;
    if (read < 0) {
        // Too large: refused like a broken file. Other errors: the file is there but unreadable.
        const bool large = bytes.size() > CIPList::kMaxFileSize;
        bytes.clear();
        // keepAside() does its file work while this log line is put together; removing the message
        // would also remove the copy.
        settingsLog() << "[Settings] " << (large ? "Ignoring" : "Cannot read") << " settings file '" << fromStd(path)
                      << "': " << fromStd(error) << consequence << keepAside(path) << CILog::endl;
        return Stored::REFUSED;
    }
    if (!CIPList::fromXML(bytes.data(), bytes.size(), root, error)) {
        what = String("not an XML property list (") + fromStd(error) + ")";
    } else if (root.getType() != CIPListObject::DICTIONARY) {
        // fromXML() has already filled `root` here, so callers must go by the returned state and
        // not by what `root` holds.
        what = String("its top level is not a dictionary");
    } else {
        return Stored::READ;
    }
    settingsLog() << "[Settings] Ignoring settings file '" << fromStd(path) << "': " << what << consequence
                  << keepAside(path) << CILog::endl;
    return Stored::REFUSED;
}

}  // namespace

bool CIPList::saveFile(const CIPListObject& root, const String& file) {
    std::string path;
    if (!CIFileSystem::getResolvedNativePath(file, path)) {
        settingsLog() << "[Settings] Cannot save settings: bad file name '" << file << "'" << CILog::endl;
        return false;
    }
    // Nothing is written that the reader would refuse.
    std::string error, text;
    // Tested before toXML(), which recurses once per level and is thereby bounded as well.
    if (deeperThan(root, 1, kMaxDepth)) {
        error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
    } else {
        text = toXML(root);
        if (text.size() > kMaxFileSize) error = "larger than " + std::to_string(kMaxFileSize) + " bytes";
    }
    // An error from the checks above skips the write, and an error from the write ends up in the
    // same variable, so one message serves both.
    if (error.empty() && writeAtomically(path, text, error)) return true;
    settingsLog() << "[Settings] Cannot save settings to '" << fromStd(path) << "': " << fromStd(error)
                  << " (the previous file is kept)" << CILog::endl;
    return false;
}

bool CIPList::loadFile(const String& file, CIPListObject& root) {
    std::string path;
    if (!CIFileSystem::getResolvedNativePath(file, path)) return false;
    // A missing and a refused file both give false; the log is where they differ.
    return readStored(path, root, "; using defaults") == Stored::READ;
}

String CIPList::getDomainName(CISettings& settings) {
    // The parts "org", "studio" and "app" give the domain "org.studio.app". It becomes the file
    // name, so changing one part makes the program look for another file.
    return settings.getCompanyDomain() + "." + settings.getCompanyName() + "." + settings.getApplcationName();
}

String CIPList::getDomainFile(const String& domain) {
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The XDG rules ask for an absolute path, so a relative or empty value is ignored and
    // ~/.config under the home folder is used.
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeDir;
        if (home && home[0]) {
            homeDir = home;
        } else {
            struct passwd entry;
            struct passwd* found = nullptr;
            char buffer[4096];
            // Without HOME the user database is asked. The result points into `buffer`, so the
            // folder is copied while that is still in scope.
            if (::getpwuid_r(::getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_dir)
                homeDir = found->pw_dir;
        }
        // An empty name tells callers that there is no place for settings; both domain-based
        // functions test for it.
        if (homeDir.empty()) return String("");
        base = homeDir + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A '/' in the domain would lead into another folder, so "a/b.c" becomes "a_b.c.plist".
    std::string name = toStd(domain);
    for (char& c : name)
        if (c == '/') c = '_';
    return fromStd(base + "/" + name + ".plist");
}

// ---------------------------------------------------------------- settings <-> values

namespace {

// A dictionary's entries by key and occurrence (a key may stand more than once).
typedef std::map<std::pair<std::string, int>, int> EntryIndex;

EntryIndex indexEntries(const CIPListObject& dictionary) {
    EntryIndex index;
    std::map<std::string, int> seen;
    // The keys "a", "b", "a" give ("a",0) at 0, ("b",0) at 1 and ("a",1) at 2. Repeated keys are
    // thus matched in order, the first with the first.
    for (int i = 0; i < dictionary.getCount(); ++i) {
        const std::string key = toStd(dictionary.getKey(i));
        index[std::make_pair(key, seen[key]++)] = i;
    }
    return index;
}

const CIPListObject* findEntry(const CIPListObject& dictionary, const EntryIndex& index, const std::string& key,
                               int occurrence) {
    EntryIndex::const_iterator it = index.find(std::make_pair(key, occurrence));
    // The pointer leads into the dictionary itself and holds while that is not changed.
    return it == index.end() ? nullptr : &dictionary.getItem(it->second);
}

// Three-way merge of one dictionary level: `base` is what this store loaded or last
// saved, `mine` what it holds now, `disk` the file now. Entries this store changed or
// added are its own; entries it left alone take the file's (a removal in the file
// included); entries it removed go, unless the file changed them meanwhile. Dictionaries
// changed on both sides merge key by key; arrays and values are replaced whole.
CIPListObject mergeLevel(const CIPListObject& base, const CIPListObject& mine, const CIPListObject& disk) {
    // Each entry is judged by comparing the three sides. With a base of 5 and 5 here, the file's 8
    // wins; with 7 here, 7 wins whatever the file says. The result lists this store's entries in
    // their order, then those found only in the file.
    const EntryIndex baseIndex = indexEntries(base), diskIndex = indexEntries(disk);
    std::vector<bool> diskTaken((size_t)disk.getCount(), false);
    std::map<std::string, int> seen;
    CIPListObject out(CIPListObject::DICTIONARY);
    for (int i = 0; i < mine.getCount(); ++i) {
        const std::string key = toStd(mine.getKey(i));
        const int occurrence = seen[key]++;
        const CIPListObject& m = mine.getItem(i);
        const CIPListObject* b = findEntry(base, baseIndex, key, occurrence);
        const CIPListObject* d = findEntry(disk, diskIndex, key, occurrence);
        // Marks the file's entry as dealt with, also when this store's value wins, so the second
        // loop does not add it again.
        if (d) diskTaken[diskIndex.at(std::make_pair(key, occurrence))] = true;
        if (b && m.equals(*b)) {
            // Unchanged here, so the file decides: its value is taken, and if it no longer has the
            // entry, the entry is left out.
            if (d) out.add(mine.getKey(i), *d);
        } else if (d && m.getType() == CIPListObject::DICTIONARY && d->getType() == CIPListObject::DICTIONARY) {
            // Stands in when the base has no dictionary under this key. Against it nothing here
            // counts as unchanged, and the entries that just the file has are kept.
            const CIPListObject empty(CIPListObject::DICTIONARY);
            out.add(mine.getKey(i), mergeLevel(b && b->getType() == CIPListObject::DICTIONARY ? *b : empty, m, *d));
        } else {
            // Changed or added here, so this value stands, even if the file has changed or removed
            // the entry.
            out.add(mine.getKey(i), m);
        }
    }
    // The counts start again, since occurrences are now numbered along the file's entries.
    seen.clear();
    for (int i = 0; i < disk.getCount(); ++i) {
        const std::string key = toStd(disk.getKey(i));
        const int occurrence = seen[key]++;
        if (diskTaken[(size_t)i]) continue;
        const CIPListObject* b = findEntry(base, baseIndex, key, occurrence);
        // An entry that equals the base was known here and has been removed, so it goes. One that
        // is new in the file, or changed there since, is kept.
        if (!b || !disk.getItem(i).equals(*b)) out.add(disk.getKey(i), disk.getItem(i));
    }
    return out;
}

CIPListObject dictionaryOf(const CIXMLNode* root) {
    CIPListObject dictionary(CIPListObject::DICTIONARY);
    // The cast is needed because writeDictionary() takes a non-const node, although it just reads
    // the tree. Without a root the dictionary stays empty.
    if (root) CIPList::writeDictionary(dictionary, const_cast<CIXMLNode*>(root));
    return dictionary;
}

}  // namespace

bool CIPList::saveSettings(CISettings& settings) {
    String file = getDomainFile(getDomainName(settings));
    std::string path;
    if (file.isEmpty() || !CIFileSystem::getResolvedNativePath(file, path)) {
        settingsLog() << "[Settings] Cannot save settings: no home folder" << CILog::endl;
        return false;
    }
    // Another store of the same domain may have saved since this one loaded: its changes
    // stay, this store's own go over them.
    CIPListObject merged = dictionaryOf(settings.getXML() ? settings.getXML()->getRootNode() : nullptr);
    CIPListObject disk;
    // The base is the tree as last loaded or saved. If the file is missing or refused there is
    // nothing to merge, and this store's values are written as they are; a refused file has by
    // then been kept aside.
    if (readStored(path, disk, "; replacing it") == Stored::READ)
        merged = mergeLevel(dictionaryOf(settings.getStoredRoot()), merged, disk);
    if (!saveFile(merged, file)) return false;
    // Done after a successful save only. Had it been marked after a failure, the next merge would
    // take this store's unsaved changes for unchanged entries and let the file override them.
    settings.markStored();
    return true;
}

bool CIPList::loadSettings(CISettings& settings) {
    String file = getDomainFile(getDomainName(settings));
    if (file.isEmpty()) return false;
    return loadSettings(settings, file);
}

bool CIPList::saveSettings(CISettings& settings, const String& file) {
    // Saving to a named file writes the tree as it is: there is no merge with what the file holds,
    // and the store is not marked as stored.
    CIPListObject dictionary(CIPListObject::DICTIONARY);
    CIXMLNode* root = settings.getXML() ? settings.getXML()->getRootNode() : nullptr;
    if (root) writeDictionary(dictionary, root);
    return saveFile(dictionary, file);
}

bool CIPList::loadSettings(CISettings& settings, const String& file) {
    // The file is read completely before the first value is set, so a missing or broken one leaves
    // the settings as they were.
    CIPListObject root;
    if (!loadFile(file, root)) return false;
    readDictionary(root, settings);
    return true;
}

void CIPList::writeDictionary(CIPListObject& dictionary, CIXMLNode* node) {
    if (!node) return;
    // Children that are neither value, group nor array are passed over.
    for (int i = 0; i < node->getChildCount(); ++i) {
        CIXMLNode* child = node->getChild(i);
        if (isElement(child, "value")) {
            writeValue(dictionary, child);
        } else if (isElement(child, "group")) {
            // The reference leads into the dictionary's own list, so the group must be filled
            // before the next child is added.
            CIPListObject& group = dictionary.add(child->getAttribute(String("name")), CIPListObject(CIPListObject::DICTIONARY));
            writeDictionary(group, child);
        } else if (isElement(child, "array")) {
            CIPListObject& array = dictionary.add(child->getAttribute(String("name")), CIPListObject(CIPListObject::ARRAY));
            writeArray(array, child);
        }
    }
}

void CIPList::writeArray(CIPListObject& array, CIXMLNode* node) {
    if (!node) return;
    // Elements by their index (a plist array keeps positions only); elements without
    // a numeric index follow in tree order.
    std::vector<std::pair<long long, CIXMLNode*>> elements;
    for (int i = 0; i < node->getChildCount(); ++i) {
        CIXMLNode* child = node->getChild(i);
        if (!isElement(child, "element")) continue;
        long long index = elementIndex(child);
        // Elements without a usable index get the largest number, which sorts them behind the
        // others.
        elements.emplace_back(index < 0 ? std::numeric_limits<long long>::max() : index, child);
    }
    // Elements with the indexes 2, none and 0 come out as 0, 2, none and take the positions 0, 1
    // and 2, so gaps in the numbering close. The sort has to be stable to keep the tree order
    // among equal indexes.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const std::pair<long long, CIXMLNode*>& a, const std::pair<long long, CIXMLNode*>& b) {
                         return a.first < b.first;
                     });
    for (const auto& element : elements) {
        // An element is stored as a dictionary even when it holds a single value, because that is
        // the form readArray() expects.
        CIPListObject& item = array.add(CIPListObject(CIPListObject::DICTIONARY));
        writeDictionary(item, element.second);
    }
}

// The property-list object of a value's trimmed text. Integers wrap to their type's
// width; text that does not parse reads as the String conversions give.
static CIPListObject valueObject(int type, const String& text) {
    const std::string raw = toStd(text);
    long long integer = 0;
    bool big = false;
    // Read before the type is looked at, so for text such as "abc" the fallback runs for other
    // types too, where its result is not used.
    if (!parseInteger(raw, integer, big)) integer = text.toInt(0);
    float single = 0.0f;
    double real = 0.0;
    switch (type) {
        // The casts cut to the width of the type: 4294967295 as an int gives -1, and 65537 as an
        // unsigned short gives 1.
        case CISettings::TYPE_INT: return CIPListObject::makeInteger((int32_t)integer);
        case CISettings::TYPE_UINT: return CIPListObject::makeInteger((uint32_t)integer);
        case CISettings::TYPE_SHORT: return CIPListObject::makeInteger((int16_t)integer);
        case CISettings::TYPE_USHORT: return CIPListObject::makeInteger((uint16_t)integer);
        // Parsed as a float first and then widened, so the file shows the value the program works
        // with: "0.1" is written as 0.10000000149011612.
        case CISettings::TYPE_FLOAT: return CIPListObject::makeReal(parseReal(raw, single) ? single : text.toFloat(0.0f));
        case CISettings::TYPE_DOUBLE: return CIPListObject::makeReal(parseReal(raw, real) ? real : text.toFloat(0.0f));
        case CISettings::TYPE_BOOL: return CIPListObject::makeBoolean(text.toBool());
        // A type not named above is kept as text, so its value is not lost.
        default: return CIPListObject::makeString(text);
    }
}

void CIPList::writeValue(CIPListObject& dictionary, CIXMLNode* node) {
    if (!node) return;
    const int type = CISettings::typeStringToType(node->getAttribute(String("type")));
    // The content is trimmed first, so blanks around a value, strings included, do not reach the
    // file.
    dictionary.add(node->getAttribute(String("name")), valueObject(type, node->getContent().trimmed()));
}

void CIPList::readDictionary(const CIPListObject& dictionary, CISettings& settings) {
    // Array items pass through here unchecked, so anything that is not a dictionary has to be
    // ignored at this point. Together with readValue() this recurses as deep as the values are
    // nested.
    if (dictionary.getType() != CIPListObject::DICTIONARY) return;
    for (int i = 0; i < dictionary.getCount(); ++i) readValue(dictionary.getKey(i), dictionary.getItem(i), settings);
}

void CIPList::readArray(const CIPListObject& array, CISettings& settings) {
    if (array.getType() != CIPListObject::ARRAY) return;
    for (int i = 0; i < array.getCount(); ++i) {
        // The index has to be set before the element's values, which then go into that element. It
        // is the position in the file, counted from 0.
        settings.setArrayIndex(i);
        readDictionary(array.getItem(i), settings);  // anything but a dictionary leaves the element empty
    }
}

void CIPList::readValue(const String& name, const CIPListObject& object, CISettings& settings) {
    switch (object.getType()) {
        case CIPListObject::STRING:
            settings.setValue(name, object.getString());
            break;
        case CIPListObject::BOOLEAN:
            settings.setValue(name, object.getBoolean());
            break;
        case CIPListObject::INTEGER: {
            const long long v = object.getInteger();
            // The first type that fits is used: 5 becomes an int, 3000000000 an unsigned int, and
            // -3000000000 text. The big mark is tested first, as such a value looks negative when
            // read as signed.
            if (!object.isBigUnsigned() && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                settings.setValue(name, (int)v);
            else if (!object.isBigUnsigned() && v >= 0 && v <= (long long)std::numeric_limits<unsigned int>::max())
                settings.setValue(name, (unsigned int)v);
            else  // wider than 32 bits: the digits are kept as text
                settings.setValue(name, object.isBigUnsigned() ? String::number((unsigned long long)v) : String::number(v),
                                  String("string"));
            break;
        }
        case CIPListObject::REAL:
            settings.setValue(name, object.getReal());
            break;
        case CIPListObject::DICTIONARY:
            // beginGroup() and endGroup() must stay paired around the recursion, or the values
            // after this one would land in the wrong group.
            settings.beginGroup(name);
            readDictionary(object, settings);
            settings.endGroup();
            break;
        case CIPListObject::ARRAY:
            // The array must be open before readArray() sets its indexes, and closed again before
            // the next value is read.
            settings.beginWriteArray(name);
            readArray(object, settings);
            settings.endArray();
            break;
        case CIPListObject::UNSUPPORTED:
            // Dates and binary data do not enter the settings. Saving by domain still keeps such a
            // dictionary entry: it is missing from the base, so mergeLevel() carries it over from
            // the file unless this store has set the same key.
            break;
    }
}

}  // namespace core
