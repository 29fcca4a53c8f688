// Streams, file streams, file names and directory listings.
#include "ciStream.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "ciLog.h"
#include "ciPlatform.h"

namespace core {

namespace {

bool isSeparator(unsigned long c) { return c == '/' || c == '\\'; }

// Characters [first, first + count) of s; the range lies inside s.
String slice(const String& s, int first, int count) {
    // An empty range must not reach substr(): slice(s, 0, 0) would ask for substr(0, -1), and a
    // last index of -1 means the end of the text.
    if (count <= 0) return String("");
    // substr() takes an inclusive last index, so three characters from index 2 are substr(2, 4).
    return s.substr(first, first + count - 1);
}

// Index of the last '/' or '\\' (by code point), or -1.
int lastSeparator(const String& s) {
    for (int i = s.getLength() - 1; i >= 0; --i)
        if (isSeparator(s.charAt(i).value)) return i;
    return -1;
}

// Index of the last '.' after the last separator, or -1.
int lastDot(const String& s) {
    for (int i = s.getLength() - 1; i >= 0; --i) {
        const unsigned long c = s.charAt(i).value;
        // A dot in a directory name is no extension: "a.b/c" gives -1.
        if (isSeparator(c)) return -1;
        if (c == '.') return i;
    }
    return -1;
}

// Looks at the last character, so both callers test for an empty text first.
bool endsWithSlash(const String& s) { return s.charAt(s.getLength() - 1).value == '/'; }

}  // namespace

// ---------------------------------------------------------------- CIStream

CIStream& CIStream::operator>>(char& value) { value = readChar(); return *this; }
CIStream& CIStream::operator>>(short& value) { value = readShort(); return *this; }
// The unsigned forms reuse the signed readers and cast: two bytes FF FF are read as -1 and come
// out as 65535.
CIStream& CIStream::operator>>(unsigned short& value) { value = (unsigned short)readShort(); return *this; }
CIStream& CIStream::operator>>(int& value) { value = readInt(); return *this; }
CIStream& CIStream::operator>>(unsigned int& value) { value = (unsigned int)readInt(); return *this; }
CIStream& CIStream::operator>>(long& value) { value = readLong(); return *this; }
CIStream& CIStream::operator>>(unsigned long& value) { value = (unsigned long)readLong(); return *this; }
CIStream& CIStream::operator>>(float& value) { value = readFloat(); return *this; }
CIStream& CIStream::operator>>(double& value) { value = readDouble(); return *this; }
CIStream& CIStream::operator>>(String& value) { value = readString(); return *this; }

CIStream& CIStream::operator<<(const String& value) {
    // asChar() holds one byte per character, so the character count is also the byte count. No
    // terminating zero is written.
    write(value.asChar(), (unsigned int)value.getLength());
    return *this;
}

// ---------------------------------------------------------------- CIFileStream

CIFileStream::CIFileStream(const String& name, CIFileMode mode, CIOpenMode openMode)
    : file(nullptr), mode(mode), openMode(openMode) {
    std::string native;
    // A path that cannot be resolved leaves file null. The constructor reports nothing, so callers
    // have to test isOpen().
    if (!CIFileSystem::getResolvedNativePath(name, native)) return;
    std::error_code ec;
    // A directory opens for reading on Linux but gives no data: leave the stream closed.
    if (std::filesystem::is_directory(native, ec)) return;

    // Opening for writing empties an existing file at once.
    std::ios::openmode flags = mode == WRITE ? (std::ios::out | std::ios::trunc) : std::ios::in;
    if (openMode == BINARY) flags |= std::ios::binary;
    file = new std::fstream(native, flags);
    if (!file->is_open()) {
        // A stream that failed to open is dropped, so the null test in isOpen() covers this case
        // too.
        delete file;
        file = nullptr;
    }
}

CIFileStream::~CIFileStream() {
    close();
    delete file;
}

bool CIFileStream::isOpen() const { return file && file->is_open(); }

bool CIFileStream::readRaw(char* buffer, unsigned int size) {
    // All or nothing: a read cut short by the end of the file counts as failure.
    return read(buffer, size) == size;
}

template <typename T>
T CIFileStream::readValue() {
    T value = T();
    if (!isOpen() || mode != READ) return value;
    // In text mode the value is parsed with >>, which skips leading blanks. In binary mode its
    // bytes are copied as they are, in the host's byte order.
    if (openMode == ASCII) {
        *file >> value;
        // >> may leave a limit value behind on overflow, so a failed parse is set to zero. The
        // fail state stays on the stream, and later text reads give zero too until clear() is
        // called.
        if (file->fail()) value = T();
        return value;
    }
    char bytes[sizeof(T)];
    if (readRaw(bytes, sizeof(T))) std::memcpy(&value, bytes, sizeof(T));
    return value;
}

char CIFileStream::readChar() { return readValue<char>(); }
short CIFileStream::readShort() { return readValue<short>(); }
int CIFileStream::readInt() { return readValue<int>(); }
float CIFileStream::readFloat() { return readValue<float>(); }
double CIFileStream::readDouble() { return readValue<double>(); }

long CIFileStream::readLong() {
    if (openMode == ASCII) return readValue<long>();
    // long has 4 or 8 bytes depending on the platform. The binary form is fixed at 32 bits so that
    // the same file reads alike on each.
    return (long)readValue<int32_t>();
}

String CIFileStream::readString() {
    // A word has no mark for its end in binary data, so this mode gives a String without a buffer,
    // while the refusals below give "".
    if (openMode == BINARY) return String();
    if (!isOpen() || mode != READ) return String("");
    std::string word;
    *file >> word;
    return String(word.data(), (int)word.size());
}

String CIFileStream::readLine(unsigned int size) {
    // size counts a terminator as C buffers do, so at most size - 1 characters come back. With
    // size 5, "abcdefg" arrives as "abcd" and then "efg".
    if (size == 0 || !isOpen() || mode != READ) return String("");
    if (!file->good()) {
        file->setstate(std::ios::failbit);
        return String("");
    }
    // Grown as read, so a large size reserves nothing.
    std::string line;
    // Reads from the buffer directly, so the stream's state bits have to be set by hand below.
    std::streambuf* buf = file->rdbuf();
    while (line.size() + 1 < size) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            // Reaching the end with some text sets only eofbit, so a last line without a line end
            // is still delivered. With nothing read, failbit is set as well, as std::getline does.
            file->setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
            return String(line.data(), (int)line.size());
        }
        if (c == '\n') return String(line.data(), (int)line.size());
        line += (char)c;
    }
    // The buffer is full: a line end right here still belongs to this line; otherwise
    // the rest of the line comes with the next call.
    const int next = buf->sgetc();
    // With size 5 and "abcd" followed by a line end, the text fills the limit exactly. Taking the
    // line end now keeps the next call from returning an empty line.
    if (next == '\n')
        buf->sbumpc();
    else if (next == std::char_traits<char>::eof())
        file->setstate(std::ios::eofbit);
    return String(line.data(), (int)line.size());
}

unsigned int CIFileStream::read(char* buffer, unsigned int size) {
    if (!buffer || size == 0 || !isOpen() || mode != READ) return 0;
    file->read(buffer, (std::streamsize)size);
    // The count may be less than size at the end of the file, and zero once nothing is left; loops
    // use that zero to stop.
    return (unsigned int)file->gcount();
}

unsigned int CIFileStream::write(const char* buffer, unsigned int size) {
    if (!buffer || size == 0 || !isOpen() || mode != WRITE) return 0;
    const std::streamsize put = file->rdbuf()->sputn(buffer, (std::streamsize)size);
    // sputn() goes past the stream and does not touch its state, so a short write is recorded
    // here.
    if (put < (std::streamsize)size) file->setstate(std::ios::badbit);
    return put > 0 ? (unsigned int)put : 0;
}

// From the start, position is taken as unsigned. For CURRENT and END its bits are read as signed,
// so 0xFFFFFFFC moves back by 4.
void CIFileStream::seek(unsigned int position, CISeek from) {
    if (!isOpen()) return;
    std::ios::seekdir dir = std::ios::beg;
    std::streamoff offset = (std::streamoff)position;
    if (from == CURRENT || from == END) {
        // Relative moves may go backwards: the offset is a signed 32-bit value.
        offset = (std::streamoff)(int32_t)position;
        dir = from == CURRENT ? std::ios::cur : std::ios::end;
    }
    // A read that ran past the end leaves failbit set, and the seek then has no effect until
    // clear() is called.
    if (mode == WRITE)
        file->seekp(offset, dir);
    else
        file->seekg(offset, dir);
}

unsigned int CIFileStream::getPosition() {
    if (!isOpen()) return 0;
    const std::ios::openmode which = mode == WRITE ? std::ios::out : std::ios::in;
    // Asks the buffer, because tellg() and tellp() give -1 once the stream has failed.
    const std::streamoff pos = file->rdbuf()->pubseekoff(0, std::ios::cur, which);
    return pos < 0 ? 0 : (unsigned int)pos;
}

// Moves to the end to measure and then back to where it was. It works on the buffer, so it also
// answers after a failed read. Sizes beyond 32 bits are reported as 4294967295.
unsigned int CIFileStream::getSize() {
    if (!isOpen()) return 0;
    const std::ios::openmode which = mode == WRITE ? std::ios::out : std::ios::in;
    std::streambuf* buf = file->rdbuf();
    const std::streamoff pos = buf->pubseekoff(0, std::ios::cur, which);
    const std::streamoff end = buf->pubseekoff(0, std::ios::end, which);
    if (pos >= 0) buf->pubseekpos(pos, which);
    if (end <= 0) return 0;
    return end > (std::streamoff)std::numeric_limits<unsigned int>::max()
               ? std::numeric_limits<unsigned int>::max()
               : (unsigned int)end;
}

// A closed stream counts as ended. On an open one this turns true only after a read has run into
// the end, not when the last byte has been taken.
bool CIFileStream::eof() { return isOpen() ? file->eof() : true; }

void CIFileStream::clear() {
    if (file) file->clear();
}

void CIFileStream::flush() {
    if (isOpen()) file->flush();
}

void CIFileStream::close() {
    if (isOpen()) file->close();
}

// ---------------------------------------------------------------- CIFile

CIFile::CIFile(const String& name, const String& path, int size, CIFileType type)
    : name(name), path(path), size(size), tag(0), type(type) {
    // The path is kept with a slash at its end so that getFullname() can simply join path and
    // name. An empty path stays empty, as a slash would turn it into the root.
    if (!this->path.isEmpty() && !endsWithSlash(this->path)) this->path.append('/');
}

String CIFile::getFullname() const {
    String full = path + name;
    if (isDirectory()) full.append('/');
    return full;
}

// A name without a dot comes back whole: "README" gives "README", not an empty text.
String CIFile::getExtension() const { return CIFileSystem::extractFileExt(name); }

String CIFile::withoutExtension() const { return CIFileSystem::withoutFileExt(name); }

String CIFile::getSizeString() const {
    static const char* const units[] = {" byte", " kb", " mb", " gb", " tb"};
    float s = (float)size;
    int unit = 0;
    // Exactly 1024 does not move up a unit, so it prints as "1024.0 byte", while 1536 gives "1.5
    // kb". The unit test stops at the last table entry.
    while (s > 1024.0f && unit < 4) {
        s = s / 1024.0f;
        ++unit;
    }
    // Two decimals at most: the exact digits of a rounded float run on ("1.3299999237...").
    return String::number((double)s, 2) + units[unit];
}

// ---------------------------------------------------------------- CIDirectory

CIDirectory::CIDirectory(const String& path, const String& pattern, bool skipDots) {
    CISystem::getSystem()->listDirectory(this, path, pattern, skipDots);
}

bool CIDirectory::hasTag(int tag) const {
    for (const CIFile& f : *this)
        if (f.getTag() == tag) return true;
    return false;
}

CIFile* CIDirectory::getByTag(int tag) {
    // The result points into this list, so it should not be kept across changes to the list.
    for (CIFile& f : *this)
        if (f.getTag() == tag) return &f;
    return nullptr;
}

// ---------------------------------------------------------------- CIFileSystem

bool CIFileSystem::getNativePath(const String& path, std::string& native) {
    native.clear();
    for (int i = 0; i < path.getLength(); ++i) {
        // System calls end a path at the first zero byte, so "a", NUL, "b" would silently open
        // "a". Such a path is refused here.
        if (path.charAt(i).value == 0) {
            CILog::getDefaultLog()->info() << "[Core] Path with a NUL character refused: " << path
                                           << CILog::endl;
            return false;
        }
    }
    // An empty path is a success with empty output here; getResolvedNativePath() is the one that
    // turns it down.
    if (path.getLength() == 0) return true;
    CIStringBuffer<char> utf8 = path.asUTF8();
    native.assign(utf8.get(), (size_t)utf8.getLength());
    return true;
}

bool CIFileSystem::getResolvedNativePath(const String& name, std::string& native) {
    return getNativePath(parseFilename(name), native) && !native.empty();
}

namespace {

// The code point at an index; 0 outside the text.
unsigned long at(const String& text, int index) { return text.charAt(index).value; }

// Matches c against the bracket set that opens at pattern[i] == '['. On return `next` is the
// index after the closing ']'; false from the function with next == i means the set is
// not closed, so the '[' is an ordinary character.
bool matchBracket(const String& pattern, int n, int i, unsigned long c, int& next) {
    // Leaving next at i is the sign for a set that never closes; the caller tells this apart from
    // a plain mismatch.
    next = i;
    int j = i + 1;
    bool negate = false;
    if (j < n && (at(pattern, j) == '!' || at(pattern, j) == '^')) {
        negate = true;
        ++j;
    }
    bool matched = false;
    bool first = true;
    while (j < n) {
        unsigned long lo = at(pattern, j);
        // A ']' directly after '[' or '[!' is an ordinary member, so "[]a]" accepts ']' and 'a'.
        if (lo == ']' && !first) {
            next = j + 1;
            return matched != negate;
        }
        first = false;
        if (lo == '\\' && j + 1 < n) lo = at(pattern, ++j);
        ++j;
        unsigned long hi = lo;
        // A '-' just before the closing ']' stands for itself, so "[a-]" accepts 'a' and '-'. A
        // backslash quotes either end of a range.
        if (j + 1 < n && at(pattern, j) == '-' && at(pattern, j + 1) != ']') {
            hi = at(pattern, j + 1);
            j += 2;
            if (hi == '\\' && j < n) hi = at(pattern, j++);
        }
        // A range given backwards, such as z-a, contains nothing.
        if (lo <= c && c <= hi) matched = true;
    }
    return false;  // not closed
}

}  // namespace

bool CIFileSystem::matchesWildcard(const String& name, const String& pattern) {
    const int sn = name.getLength();
    const int pn = pattern.getLength();
    int si = 0, pi = 0;
    // One saved star is enough, since stretching an earlier star finds nothing the latest cannot.
    // "*b" on "abcb" matches the first 'b', finds the pattern used up with text left, goes back to
    // the star, and ends on the second 'b'.
    int starP = -1, starS = 0;  // where to resume after the last '*'
    while (si < sn) {
        bool step = false;
        int nextP = pi + 1;
        if (pi < pn) {
            const unsigned long pc = at(pattern, pi);
            if (pc == '*') {
                // The star first matches nothing; the fallback below lets it take one more
                // character each time.
                starP = ++pi;
                starS = si;
                continue;
            }
            if (pc == '?') {
                step = true;
            } else if (pc == '[') {
                int next = pi;
                const bool in = matchBracket(pattern, pn, pi, at(name, si), next);
                // next moves only for a closed set; otherwise the '[' is compared as an ordinary
                // character.
                if (next != pi)
                    step = in, nextP = next;
                else
                    step = at(name, si) == '[';
            } else if (pc == '\\') {
                // A trailing backslash quotes nothing and matches nothing.
                step = pi + 1 < pn && at(name, si) == at(pattern, pi + 1);
                nextP = pi + 2;
            } else {
                step = at(name, si) == pc;
            }
        }
        if (step) {
            ++si;
            pi = nextP;
        } else if (starP >= 0) {
            pi = starP;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < pn && at(pattern, pi) == '*') ++pi;
    // Stars left at the end match nothing, but any other remainder means no match, so the whole
    // name has to be covered.
    return pi == pn;
}

String CIFileSystem::parseFilename(const String& name) {
    // Only a leading "./" is resolved. "./data/a" becomes the application directory followed by
    // "data/a"; no separator is put in between, so that directory has to end with one.
    if (name.getLength() > 1 && name.startsWith(String("./"))) {
        String resolved = CISystem::getSystem()->getApplicationDir();
        resolved.append(slice(name, 2, name.getLength() - 2));
        return resolved;
    }
    return name;
}

bool CIFileSystem::fileExists(const String& name) {
    std::string native;
    if (!CIFileSystem::getResolvedNativePath(name, native)) return false;
    std::error_code ec;
    // True for directories as well as files. The error_code form makes a failed lookup false
    // instead of throwing.
    return std::filesystem::exists(std::filesystem::status(native, ec));
}

// The added slash makes this a test for directories: on Linux a plain file's name with a slash
// behind it does not resolve.
bool CIFileSystem::pathExists(const String& path) { return fileExists(validatePath(path)); }

String CIFileSystem::validatePath(const String& path) {
    if (path.isEmpty()) return String("/");
    String valid(path);
    if (!endsWithSlash(valid)) valid.append('/');
    return valid;
}

// 0 stands for a missing file, a path that is not a regular file, and an empty file alike. Sizes
// beyond int are reported as its maximum.
int CIFileSystem::getFilesize(const String& name) {
    std::string native;
    if (!CIFileSystem::getResolvedNativePath(name, native)) return 0;
    // Only regular files: a FIFO would block, a directory has no byte size.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(native, ec)) return 0;
    CIFileStream stream(name, CIFileStream::READ, CIFileStream::BINARY);
    if (!stream.isOpen() || stream.eof()) return 0;
    const unsigned int size = stream.getSize();
    return size > (unsigned int)std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                 : (int)size;
}

// The caller owns the stream and has to test isOpen(), as a stream is returned even when the file
// did not open.
CIFileStream* CIFileSystem::getStreamForFile(const String& name) {
    return new CIFileStream(name, CIFileStream::READ, CIFileStream::BINARY);
}

void CIFileSystem::copyFile(const String& from, const String& to) {
    std::vector<char> bytes;
    {
        // The inner block closes the source before the target is opened. Opening the target
        // empties it, so everything must have been read by then, which also lets a file be copied
        // onto itself.
        CIFileStream source(from, CIFileStream::READ, CIFileStream::BINARY);
        if (!source.isOpen()) return;
        bytes.resize(source.getSize());
        // Cut to what was really read, in case it is less than the size asked for.
        bytes.resize(source.read(bytes.data(), (unsigned int)bytes.size()));
    }
    CIFileStream target(to, CIFileStream::WRITE, CIFileStream::BINARY);
    if (!target.isOpen()) return;
    target.write(bytes.data(), (unsigned int)bytes.size());
}

bool CIFileSystem::moveFile(const String& from, const String& to) {
    return CISystem::getSystem()->moveFile(from, to);
}

bool CIFileSystem::createDirectory(const String& path) {
    return CISystem::getSystem()->createDirectory(path);
}

bool CIFileSystem::createPath(const String& path) {
    // Split by code point value: no other character may count as '/'.
    CIArray<String> parts;
    const int n = path.getLength();
    int start = 0;
    for (int i = 0; i <= n; ++i) {
        if (i == n || path.charAt(i).value == '/') {
            // Empty pieces are skipped, so "a//b" and a trailing slash add no level.
            if (i > start) parts.append(slice(path, start, i - start));
            start = i + 1;
        }
    }
    if (parts.empty()) return false;

    const bool absolute = path.charAt(0).value == '/';
    String level = absolute ? String("/") : String("");
    bool result = false;
    // Each level is created from the top down: "/a/b" asks for "/a/" and then "/a/b/". Upper
    // levels may exist already, so their results are overwritten and the last one is returned.
    for (const String& part : parts) {
        level.append(part);
        level.append('/');
        result = createDirectory(level);
    }
    return result;
}

String CIFileSystem::extractFilePath(const String& name) {
    const int sep = lastSeparator(name);
    if (sep < 0) return String("");
    // The separator is kept, so path and extractFileName() join up to the original: "dir/a.txt"
    // gives "dir/" and "a.txt".
    return slice(name, 0, sep + 1);
}

String CIFileSystem::extractFileName(const String& name) {
    const int sep = lastSeparator(name);
    if (sep < 0) return name;
    return slice(name, sep + 1, name.getLength() - sep - 1);
}

String CIFileSystem::extractFileExt(const String& name) {
    const int dot = lastDot(name);
    // Without a dot the whole argument is returned, directories included, so callers cannot take
    // an empty result as the sign of a missing extension.
    if (dot < 0) return name;
    return slice(name, dot + 1, name.getLength() - dot - 1);
}

String CIFileSystem::withoutFileExt(const String& name) {
    const int dot = lastDot(name);
    // No dot, or a name that starts with its only dot (".hidden").
    if (dot < 0 || dot == lastSeparator(name) + 1) return name;
    // Cuts at the last dot only: "a.tar.gz" gives "a.tar".
    return slice(name, 0, dot);
}

String CIFileSystem::changeFileExt(const String& name, const String& extension) {
    const int dot = lastDot(name);
    // The dot is kept, so the extension is passed without one: "a.txt" with "png" gives "a.png".
    String result = dot < 0 ? name : slice(name, 0, dot + 1);
    result.append(extension);
    return result;
}

}  // namespace core
