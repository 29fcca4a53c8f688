// Byte streams, file streams, file names and directory listings.
// A CIFileStream owns its standard stream; a CIDirectory owns its CIFile entries by value.
#pragma once

#include <iosfwd>
#include <string>

#include "ciArray.h"
#include "ciString.h"

namespace core {

// Abstract byte stream that file readers are written against.
class CIStream {
public:
    enum CISeek { START = 0, CURRENT = 1, END = 2 };

    virtual ~CIStream() {}

    virtual char readChar() = 0;
    virtual short readShort() = 0;
    virtual int readInt() = 0;
    virtual long readLong() = 0;
    virtual float readFloat() = 0;
    virtual double readDouble() = 0;
    virtual String readString() = 0;
    virtual void seek(unsigned int position, CISeek from) = 0;
    virtual unsigned int getPosition() = 0;
    // Both return the number of bytes actually transferred.
    virtual unsigned int read(char* buffer, unsigned int size) = 0;
    virtual unsigned int write(const char* buffer, unsigned int size) = 0;
    virtual String readLine(unsigned int size) = 0;
    virtual bool eof() = 0;
    virtual void clear() = 0;
    virtual unsigned int getSize() = 0;

    CIStream& operator>>(char& value);
    CIStream& operator>>(short& value);
    CIStream& operator>>(unsigned short& value);
    CIStream& operator>>(int& value);
    CIStream& operator>>(unsigned int& value);
    CIStream& operator>>(long& value);
    CIStream& operator>>(unsigned long& value);
    CIStream& operator>>(float& value);
    CIStream& operator>>(double& value);
    CIStream& operator>>(String& value);
    // Writes the one-byte form of the text, one byte per character.
    CIStream& operator<<(const String& value);
};

// A file opened for reading or writing, in binary or text mode.
class CIFileStream : public CIStream {
public:
    enum CIFileMode { READ = 0, WRITE = 1 };
    enum CIOpenMode { BINARY = 0, ASCII = 1 };

    // The name goes through CIFileSystem::parseFilename. Writing truncates or creates.
    CIFileStream(const String& name, CIFileMode mode = READ, CIOpenMode openMode = BINARY);
    ~CIFileStream() override;
    CIFileStream(const CIFileStream&) = delete;
    CIFileStream& operator=(const CIFileStream&) = delete;

    bool isOpen() const;
    CIFileMode getMode() const { return mode; }
    bool isAscii() const { return openMode == ASCII; }
    bool isBinary() const { return openMode == BINARY; }

    // Reads give 0 (or an empty text) when nothing could be read.
    char readChar() override;
    short readShort() override;
    int readInt() override;
    long readLong() override;
    float readFloat() override;
    double readDouble() override;
    String readString() override;
    // The write position in WRITE mode, the read position in READ mode. From CURRENT
    // and END the position is taken as a signed 32-bit offset, so it may go backwards.
    void seek(unsigned int position, CISeek from) override;
    unsigned int getPosition() override;
    unsigned int read(char* buffer, unsigned int size) override;
    unsigned int write(const char* buffer, unsigned int size) override;
    // Up to the line end (consumed, not returned) or size - 1 bytes, as UTF-8; a longer
    // line comes in pieces over several calls.
    String readLine(unsigned int size) override;
    // True also for a stream that is not open.
    bool eof() override;
    void clear() override;
    unsigned int getSize() override;

    void flush();
    void close();

private:
    bool readRaw(char* buffer, unsigned int size);
    template <typename T> T readValue();

    std::fstream* file;  // owned; null when the file could not be opened
    CIFileMode mode;
    CIOpenMode openMode;
};

enum CIFileType { CIFILETYPE_FILE = 0, CIFILETYPE_DIRECTORY = 1 };

// One directory entry.
class CIFile {
public:
    CIFile() : size(0), tag(0), type(CIFILETYPE_FILE) {}
    CIFile(const String& name, const String& path, int size, CIFileType type);

    String getName() const { return name; }
    String getPath() const { return path; }
    int getSize() const { return size; }
    CIFileType getType() const { return type; }
    int getTag() const { return tag; }
    void setTag(int value) { tag = value; }
    void setSize(int value) { size = value; }
    bool isFile() const { return type == CIFILETYPE_FILE; }
    bool isDirectory() const { return type == CIFILETYPE_DIRECTORY; }

    // path + name, and "/" more for a directory.
    String getFullname() const;
    String getExtension() const;
    String withoutExtension() const;
    // e.g. "1.5 kb"
    String getSizeString() const;

private:
    String name;
    String path;  // empty or ending with the directory separator
    int size;
    int tag;
    CIFileType type;
};

// A listed directory: the entries in the order the file system gives them.
class CIDirectory : public CIArray<CIFile> {
public:
    CIDirectory() {}
    // A non-empty pattern is a shell wildcard the names must match.
    CIDirectory(const String& path, const String& pattern = String(), bool skipDots = true);

    bool hasTag(int tag) const;
    CIFile* getByTag(int tag);
};

// Static operations on file names, existence tests, copying and directory creation.
class CIFileSystem {
public:
    // "./x" -> application directory + "x"; anything else unchanged.
    static String parseFilename(const String& name);
    static bool fileExists(const String& name);
    static bool pathExists(const String& path);
    static String validatePath(const String& path);
    static int getFilesize(const String& name);
    // A new stream for binary reading; the caller deletes it.
    static CIFileStream* getStreamForFile(const String& name);
    static void copyFile(const String& from, const String& to);
    static bool moveFile(const String& from, const String& to);
    static bool createDirectory(const String& path);
    static bool createPath(const String& path);
    static String extractFilePath(const String& name);
    static String extractFileName(const String& name);
    static String extractFileExt(const String& name);
    static String withoutFileExt(const String& name);
    static String changeFileExt(const String& name, const String& extension);

    // Shell wildcard match by characters: '*', '?', bracket sets with ranges and '!' or '^'
    // for negation, '\\' quoting the next character (a trailing one matches nothing);
    // '/' and a leading '.' are not special.
    static bool matchesWildcard(const String& name, const String& pattern);

    // The bytes handed to the operating system for a path: its UTF-8 form.
    // False (and a log line) for a path holding a NUL character.
    static bool getNativePath(const String& path, std::string& native);
    // The same for a file name after "./" resolution (parseFilename); false also
    // for an empty name.
    static bool getResolvedNativePath(const String& name, std::string& native);
};

}  // namespace core
