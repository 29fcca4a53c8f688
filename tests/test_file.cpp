// File names, existence and sizes, directory listings, copies, moves and path creation.
#include <gtest/gtest.h>

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ciStream.h"
#include "ciPlatform.h"
#include "testSupport.h"
#include "engineText.h"

using core::CIDirectory;
using core::CIFile;
using core::CIFileStream;
using core::CIFileSystem;
using core::String;
using namespace testsupport;

namespace {

// Sets the application directory for one test and restores it.
class AppDir {
public:
    // The old directory is saved in the initialiser list, before the body replaces it. The setting
    // is shared by the whole process, so two of these must end in reverse order of creation, as
    // nested scopes do.
    explicit AppDir(const std::string& dir) : saved(core::CISystem::getSystem()->getApplicationDir()) {
        core::CISystem::getSystem()->setApplicationDir(text(dir));
    }
    // Runs also when a failed ASSERT leaves the test early, so the next test doesn't inherit this
    // directory.
    ~AppDir() { core::CISystem::getSystem()->setApplicationDir(saved); }

private:
    String saved;
};

}  // namespace

TEST(FileNames, PartsOfAName) {
    struct Case {
        const char* name;
        const char* path;
        const char* file;
        const char* ext;
        const char* without;
        const char* changed;  // extension "tga"
    };
    // Rows without a usable dot pin down less obvious results. For "README" the extension is the
    // whole name, removing it changes nothing, and changing it appends "tga" with no dot. For
    // ".hidden" the extension is "hidden" and can be changed, giving ".tga", yet withoutFileExt
    // leaves the name whole.
    const Case cases[] = {
        {"a/b/c.txt", "a/b/", "c.txt", "txt", "a/b/c", "a/b/c.tga"},
        {"c:\\data\\x.png", "c:\\data\\", "x.png", "png", "c:\\data\\x", "c:\\data\\x.tga"},
        {"README", "", "README", "README", "README", "READMEtga"},
        {".hidden", "", ".hidden", "hidden", ".hidden", ".tga"},
        {"dir/.hidden", "dir/", ".hidden", "hidden", "dir/.hidden", "dir/.tga"},
        {"a.tar.gz", "", "a.tar.gz", "gz", "a.tar", "a.tar.tga"},
        // A dot in a folder name is no extension.
        {"dir.v2/file", "dir.v2/", "file", "dir.v2/file", "dir.v2/file", "dir.v2/filetga"},
        {"./skin.xml", "./", "skin.xml", "xml", "./skin", "./skin.tga"},
        // U+012F, U+022E and U+015C have the low bytes of '/', '.' and '\\': plain letters here.
        {"bį.xȮy", "", "bį.xȮy", "xȮy", "bį", "bį.tga"},
        {"aįb\u015cc", "", "aįb\u015cc", "aįb\u015cc", "aįb\u015cc", "aįb\u015cctga"},
    };
    for (const Case& c : cases) {
        // Adds the name under test to each failure message, since the checks below are the same
        // for every row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(CIFileSystem::extractFilePath(c.name)), c.path);
        EXPECT_EQ(utf8(CIFileSystem::extractFileName(c.name)), c.file);
        EXPECT_EQ(utf8(CIFileSystem::extractFileExt(c.name)), c.ext);
        EXPECT_EQ(utf8(CIFileSystem::withoutFileExt(c.name)), c.without);
        EXPECT_EQ(utf8(CIFileSystem::changeFileExt(c.name, "tga")), c.changed);
    }
}

TEST(FileNames, ParseAndValidate) {
    AppDir app("/A/Resources/");
    // Only a leading "./" is replaced by the application directory. A lone "." and a leading "../"
    // come back unchanged, as the next lines show.
    EXPECT_EQ(utf8(CIFileSystem::parseFilename("./skin.xml")), "/A/Resources/skin.xml");
    EXPECT_EQ(utf8(CIFileSystem::parseFilename("./")), "/A/Resources/");
    EXPECT_EQ(utf8(CIFileSystem::parseFilename(".")), ".");
    EXPECT_EQ(utf8(CIFileSystem::parseFilename("data/x")), "data/x");
    EXPECT_EQ(utf8(CIFileSystem::parseFilename("../x")), "../x");
    EXPECT_EQ(utf8(CIFileSystem::validatePath("")), "/");
    // A slash is added only where the path doesn't already end in one, so applying this twice
    // gives the same result as once.
    EXPECT_EQ(utf8(CIFileSystem::validatePath("/tmp")), "/tmp/");
    EXPECT_EQ(utf8(CIFileSystem::validatePath("/tmp/")), "/tmp/");
    // By code point: U+012F has the low byte of '/' and is no separator.
    EXPECT_EQ(utf8(CIFileSystem::validatePath("/tmp/\u012F")), "/tmp/\u012F/");

    // A name handed in as both arguments, or replaced by its own result, is read whole.
    String same("a.b");
    // The part up to and including the last dot, "a.", is kept and the whole extension argument
    // "a.b" is put after it, giving "a.a.b".
    EXPECT_EQ(utf8(CIFileSystem::changeFileExt(same, same)), "a.a.b");
    same = CIFileSystem::validatePath(same);
    EXPECT_EQ(utf8(same), "a.b/");
    same = CIFileSystem::extractFilePath(same);
    EXPECT_EQ(utf8(same), "a.b/");
}

TEST(FileNames, DotSlashReachesTheApplicationDirectory) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("skin.xml"), "<skin/>"));
    // Declared after dir and so destroyed before it: the old application directory is back before
    // the temporary folder object goes.
    AppDir app(dir.path() + "/");
    EXPECT_TRUE(CIFileSystem::fileExists("./skin.xml"));
    EXPECT_EQ(CIFileSystem::getFilesize("./skin.xml"), 7);
    CIFileStream in("./skin.xml");
    EXPECT_TRUE(in.isOpen());
    CIDirectory listing("./", "*.xml", true);
    ASSERT_EQ(listing.count(), 1);
    // The listing keeps the folder as the caller wrote it, while the size of 7 shows that the
    // entry itself was looked up in the application directory.
    EXPECT_EQ(utf8(listing[0].getFullname()), "./skin.xml");
    EXPECT_EQ(listing[0].getSize(), 7);

    // Creating and moving resolve "./" the same way, not against the working directory.
    EXPECT_TRUE(CIFileSystem::createDirectory("./made"));
    EXPECT_TRUE(CIFileSystem::createPath("./deep/er"));
    EXPECT_TRUE(CIFileSystem::pathExists("./made"));
    // Checked by its absolute name, so a wrong reading of "./" that both creating and testing
    // shared would still show.
    EXPECT_TRUE(CIFileSystem::pathExists(text(dir.file("deep/er"))));
    EXPECT_TRUE(CIFileSystem::moveFile("./skin.xml", "./made/skin.xml"));
    EXPECT_EQ(readFile(dir.file("made/skin.xml")), "<skin/>");
    // This helper takes the name relative to the working directory, where nothing may have been
    // created.
    EXPECT_FALSE(fileExists("made"));
}

TEST(FileSystem, ExistenceAndSizes) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("f.bin"), std::string(1000, 'x')));
    ASSERT_TRUE(writeFile(dir.file("empty"), ""));
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    // Opening a FIFO for reading normally waits for a writer, and none comes here. Finding the
    // size by opening the file would hang the test.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);

    EXPECT_TRUE(CIFileSystem::fileExists(text(dir.file("f.bin"))));
    // fileExists is true for folders as well, whereas pathExists is true for folders only.
    EXPECT_TRUE(CIFileSystem::fileExists(text(dir.file("sub"))));
    EXPECT_TRUE(CIFileSystem::pathExists(text(dir.file("sub"))));
    EXPECT_FALSE(CIFileSystem::pathExists(text(dir.file("f.bin"))));
    EXPECT_FALSE(CIFileSystem::fileExists(text(dir.file("missing"))));
    // The link is followed, so one whose target is missing counts as missing.
    EXPECT_FALSE(CIFileSystem::fileExists(text(dir.file("dangling"))));
    EXPECT_FALSE(CIFileSystem::fileExists(""));

    EXPECT_EQ(CIFileSystem::getFilesize(text(dir.file("f.bin"))), 1000);
    EXPECT_EQ(CIFileSystem::getFilesize(text(dir.file("empty"))), 0);
    // A size of 0 doesn't tell an empty file from a missing one, a folder or a pipe; callers that
    // care must ask separately.
    EXPECT_EQ(CIFileSystem::getFilesize(text(dir.file("missing"))), 0);
    EXPECT_EQ(CIFileSystem::getFilesize(text(dir.file("sub"))), 0);
    EXPECT_EQ(CIFileSystem::getFilesize(text(dir.file("pipe"))), 0);  // must not block

    // The caller owns the returned stream and has to delete it.
    core::CIFileStream* s = CIFileSystem::getStreamForFile(text(dir.file("f.bin")));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isOpen());
    EXPECT_TRUE(s->isBinary());
    EXPECT_EQ(s->getSize(), 1000u);
    delete s;
}

TEST(FileSystem, NonAsciiNamesAndEmbeddedNul) {
    TempDir dir;
    // Each non-ASCII character must reach the file system as its UTF-8 bytes.
    const std::string folder = dir.file("Grüße įȮ");
    const std::string name = folder + "/ファイル.txt";
    EXPECT_TRUE(CIFileSystem::createDirectory(text(folder)));
    {
        // The inner block destroys the stream before the file is read back, so no output can still
        // be waiting in a buffer.
        CIFileStream out(text(name), CIFileStream::WRITE);
        ASSERT_TRUE(out.isOpen());
        out.write("data", 4);
    }
    EXPECT_EQ(readFile(name), "data");
    EXPECT_TRUE(CIFileSystem::fileExists(text(name)));
    EXPECT_EQ(CIFileSystem::getFilesize(text(name)), 4);

    // Python sees the same bytes in the folder.
    testsupport::RunResult py = testsupport::run(
        {testsupport::kPython, "-c",
         "import os,sys; print(os.listdir(os.fsencode(sys.argv[1]))[0].decode('utf-8'))", folder});
    // Given a bytes path, os.listdir returns the raw names, so decoding them as UTF-8 tests what
    // is really on disk. Taking entry 0 is enough because the folder holds one file.
    EXPECT_EQ(py.out, "ファイル.txt\n");

    CIDirectory listing(text(folder), "", true);
    ASSERT_EQ(listing.count(), 1);
    EXPECT_EQ(utf8(listing[0].getName()), "ファイル.txt");
    EXPECT_EQ(listing[0].getSize(), 4);

    // "x\0/etc" must not become "x": the whole path is refused.
    const std::string withNul = dir.file("x") + std::string("\0y", 2);
    const String nulPath = text(withNul);
    CIFileStream refused(nulPath, CIFileStream::WRITE);
    EXPECT_FALSE(refused.isOpen());
    EXPECT_FALSE(fileExists(dir.file("x")));
    EXPECT_FALSE(CIFileSystem::fileExists(nulPath));
    EXPECT_FALSE(CIFileSystem::createDirectory(nulPath));
    EXPECT_FALSE(fileExists(dir.file("x")));
}

TEST(FileSystem, CopyFile) {
    TempDir dir;
    // The length is given because the content has a NUL inside. With the 0xFF byte and the newline
    // it also shows up a copy that treats the data as text.
    const std::string bytes("a\0b\xff\ncd", 7);
    ASSERT_TRUE(writeFile(dir.file("src"), bytes));
    // Longer than the 7 new bytes, so a copy that failed to cut the old file short would leave a
    // tail behind.
    ASSERT_TRUE(writeFile(dir.file("dst"), "older and longer content"));
    CIFileSystem::copyFile(text(dir.file("src")), text(dir.file("dst")));
    EXPECT_EQ(readFile(dir.file("dst")), bytes);
    // Onto itself: the content stays.
    CIFileSystem::copyFile(text(dir.file("src")), text(dir.file("src")));
    // A copy that opened its target for writing before reading would have emptied the source here.
    EXPECT_EQ(readFile(dir.file("src")), bytes);
    // A missing source creates nothing.
    CIFileSystem::copyFile(text(dir.file("missing")), text(dir.file("new")));
    EXPECT_FALSE(fileExists(dir.file("new")));
}

TEST(FileSystem, MoveFile) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("b").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(dir.file("a/f"), "one"));
    EXPECT_TRUE(CIFileSystem::moveFile(text(dir.file("a/f")), text(dir.file("b/g"))));
    EXPECT_FALSE(fileExists(dir.file("a/f")));
    EXPECT_EQ(readFile(dir.file("b/g")), "one");
    EXPECT_FALSE(CIFileSystem::moveFile(text(dir.file("a/missing")), text(dir.file("b/h"))));
    // A move doesn't create the target's folder. It fails, and the source stays where it was with
    // its content.
    EXPECT_FALSE(CIFileSystem::moveFile(text(dir.file("b/g")), text(dir.file("nofolder/g"))));
    EXPECT_EQ(readFile(dir.file("b/g")), "one");
}

TEST(FileSystem, MoveFileAcrossFileSystems) {
    struct stat shm, tmp;
    TempDir dir;
    // Different device numbers mean that a plain rename can't do the move, so the content has to
    // be copied and the source removed. The stat calls come first in the condition, since st_dev
    // may be read only after both have succeeded.
    if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev || access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system";
    // A writable array and not a literal pointer, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/dev/shm/tumblorix-move-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::string other = pattern;

    // More than 65536 bytes, so a copy that works through a buffer of up to 64 KiB needs more than
    // one pass.
    ASSERT_TRUE(writeFile(dir.file("f.bin"), std::string(70000, 'q')));
    ASSERT_EQ(chmod(dir.file("f.bin").c_str(), 0640), 0);
    EXPECT_TRUE(CIFileSystem::moveFile(text(dir.file("f.bin")), text(other + "/f.bin")));
    EXPECT_FALSE(fileExists(dir.file("f.bin")));
    EXPECT_EQ(readFile(other + "/f.bin"), std::string(70000, 'q'));
    struct stat moved;
    ASSERT_EQ(stat((other + "/f.bin").c_str(), &moved), 0);
    // The mask leaves only the permission bits, as st_mode also holds the file type. The mode set
    // on the source must arrive with the content.
    EXPECT_EQ(moved.st_mode & 0777, 0640u);

    // A failed copy leaves the target as it was and nothing half-written beside it.
    ASSERT_TRUE(writeFile(dir.file("g.bin"), "new"));
    // A folder already has the target name, so the file can't take its place and the move must
    // fail after the two file systems have come into play.
    ASSERT_EQ(mkdir((other + "/taken").c_str(), 0755), 0);
    EXPECT_FALSE(CIFileSystem::moveFile(text(dir.file("g.bin")), text(other + "/taken")));
    struct stat taken;
    EXPECT_EQ(stat((other + "/taken").c_str(), &taken), 0);
    EXPECT_TRUE(S_ISDIR(taken.st_mode));
    EXPECT_EQ(readFile(dir.file("g.bin")), "new");
    // The full set of names is compared, so a temporary file left by the failed move would appear
    // as an extra entry.
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(other)) left.insert(e.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"f.bin", "taken"}));

    // A folder with contents moves back whole.
    ASSERT_EQ(mkdir((other + "/d").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(other + "/d/inner.txt", "in"));
    EXPECT_TRUE(CIFileSystem::moveFile(text(other + "/d"), text(dir.file("d"))));
    EXPECT_EQ(readFile(dir.file("d/inner.txt")), "in");
    EXPECT_FALSE(fileExists(other + "/d"));

    // With an error code remove_all reports trouble without throwing, so cleaning up can't fail
    // the test.
    std::error_code ec;
    std::filesystem::remove_all(other, ec);
}

TEST(FileSystem, CreateDirectoryAndPath) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("file"), "keep"));
    // Something already there: true, nothing changed.
    EXPECT_TRUE(CIFileSystem::createDirectory(text(dir.file("file"))));
    EXPECT_EQ(readFile(dir.file("file")), "keep");
    // A plain file stands where a parent folder is needed, so nothing can be created below it.
    EXPECT_FALSE(CIFileSystem::createDirectory(text(dir.file("file/below"))));

    // Missing parents are created too, although only the last folder is asked for by name.
    EXPECT_TRUE(CIFileSystem::createDirectory(text(dir.file("x/y/z"))));
    EXPECT_TRUE(CIFileSystem::pathExists(text(dir.file("x/y/z"))));
    // Doubled and trailing slashes count as a single separator, so this creates p/q/r.
    EXPECT_TRUE(CIFileSystem::createPath(text(dir.file("p//q/r/"))));
    EXPECT_TRUE(CIFileSystem::pathExists(text(dir.file("p/q/r"))));
    EXPECT_FALSE(CIFileSystem::createPath(""));
    // False although the root exists, unlike createDirectory, which is true for something that is
    // already there.
    EXPECT_FALSE(CIFileSystem::createPath("/"));

    // A relative path stays below the working directory.
    char saved[4096];
    ASSERT_TRUE(getcwd(saved, sizeof(saved)));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // The working directory belongs to the whole process, so the results are held in variables and
    // judged only after it has been put back.
    const bool relative = CIFileSystem::createPath("rel/one/two");
    const bool relativeDir = CIFileSystem::createDirectory("rel2/a");
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_TRUE(relative);
    EXPECT_TRUE(relativeDir);
    EXPECT_TRUE(CIFileSystem::pathExists(text(dir.file("rel/one/two"))));
    EXPECT_TRUE(CIFileSystem::pathExists(text(dir.file("rel2/a"))));
    // Guards against a relative path being built from the root, which would have put the folders
    // there.
    EXPECT_FALSE(fileExists("/rel"));
}

TEST(Files, EntriesAndSizeText) {
    // The path is given without its final slash and gets one. A folder's full name ends in a slash
    // as well, giving "/data/sub/".
    CIFile sub("sub", "/data", 0, core::CIFILETYPE_DIRECTORY);
    EXPECT_EQ(utf8(sub.getPath()), "/data/");
    EXPECT_EQ(utf8(sub.getFullname()), "/data/sub/");
    EXPECT_TRUE(sub.isDirectory());
    CIFile img("pic.png", "", 0, core::CIFILETYPE_FILE);
    EXPECT_EQ(utf8(img.getFullname()), "pic.png");
    EXPECT_EQ(utf8(img.getExtension()), "png");
    EXPECT_EQ(utf8(img.withoutExtension()), "pic");
    EXPECT_EQ(img.getTag(), 0);
    // Copies hold their own tag, so setting 5 on one leaves the other at 0.
    CIFile copy = img;
    copy.setTag(5);
    EXPECT_EQ(copy.getTag(), 5);
    EXPECT_EQ(img.getTag(), 0);

    // The next unit starts above 1024 and not at it: 1024 stays "1024.0 byte", while 1025 / 1024 =
    // 1.00098 becomes "1.0 kb". At most two decimals are shown and a trailing zero is dropped down
    // to one decimal, so 1362 / 1024 = 1.33008 gives "1.33" and 1536 / 1024 gives "1.5".
    const struct {
        int size;
        const char* text;
    } sizes[] = {{0, "0.0 byte"},      {1024, "1024.0 byte"},     {1536, "1.5 kb"},
                 {2 << 20, "2.0 mb"}, {1025, "1.0 kb"},          {3 << 29, "1.5 gb"},
                 // Not exact in binary: still two decimals.
                 {1362, "1.33 kb"},   {999999, "976.56 kb"},     {5000, "4.88 kb"}};
    for (const auto& s : sizes) {
        EXPECT_EQ(utf8(CIFile("f", "", s.size, core::CIFILETYPE_FILE).getSizeString()), s.text)
            << s.size;
    }
}

TEST(Directory, ListsEntriesWithTypesSizesAndTags) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.png"), "12345"));
    ASSERT_TRUE(writeFile(dir.file("b.txt"), "1"));
    ASSERT_EQ(mkdir(dir.file("dir.png").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo.png").c_str(), 0600), 0);

    // With false the listing includes "." and "..". With true they are left out, which the tests
    // that expect an exact count depend on.
    CIDirectory all(text(dir.path()), "", false);
    std::set<std::string> names;
    for (const CIFile& f : all) names.insert(utf8(f.getName()));
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a.png", "b.txt", "dir.png", "fifo.png"}));

    CIDirectory png(text(dir.path()), "*.png", true);
    ASSERT_EQ(png.count(), 3);
    // The order of entries isn't assumed, so each is recognised by name. The loop takes references
    // because the tag set below must land in the listing's own entry for hasTag and getByTag to
    // find it.
    for (CIFile& f : png) {
        const std::string n = utf8(f.getName());
        EXPECT_EQ(utf8(f.getPath()), dir.path() + "/");
        if (n == "a.png") {
            EXPECT_TRUE(f.isFile());
            EXPECT_EQ(f.getSize(), 5);
            f.setTag(7);
        } else if (n == "dir.png") {
            EXPECT_TRUE(f.isDirectory());
            EXPECT_EQ(f.getSize(), 0);
        } else {
            EXPECT_EQ(n, "fifo.png");
            // Whatever isn't a folder counts as a file, the FIFO included, and its size is 0.
            EXPECT_TRUE(f.isFile());
            EXPECT_EQ(f.getSize(), 0);
        }
    }
    EXPECT_TRUE(png.hasTag(7));
    EXPECT_FALSE(png.hasTag(8));
    ASSERT_TRUE(png.getByTag(7));
    EXPECT_EQ(utf8(png.getByTag(7)->getName()), "a.png");
    EXPECT_EQ(png.getByTag(8), nullptr);

    CIDirectory missing(text(dir.file("missing")), "", true);
    // A folder that doesn't exist gives an empty listing and no exception.
    EXPECT_TRUE(missing.empty());
}

TEST(Directory, PatternsMatchLikePythonFnmatchcase) {
    TempDir dir;
    const std::vector<std::string> names = {
        "a.png", "b.PNG", "ab.txt", "c.txt", ".hidden", "x1", "x22", "é.txt", "éé.txt",
        "日本.png", "[lit]", "a b", "a*b", "-dash", "z!", "Aa", "a.tar.gz"};
    for (const std::string& n : names) ASSERT_TRUE(writeFile(dir.file(n), "x"));

    // The accented and Japanese names show whether "?" stands for a character or a byte: "é" is
    // two bytes in UTF-8, yet "?.txt" must match "é.txt". A "]" directly after "[" or "[!" is a
    // member of the set and doesn't close it.
    const std::vector<std::string> patterns = {
        "*",     "*.png",  "?.txt",   "??.txt", "[ab]*",  "[!a]*", "[a-c]*", "x?",
        "x[0-9]*", "*.[pP][nN][gG]", ".*", "?",  "é?.txt", "日?.png", "[[]*", "a[ ]b",
        "[*]*", "*[!.]*", "[]]*", "[!]]*", "[-a]*", "z[!]", "[A-Z]*", "*.*.*", "nothing"};

    std::ostringstream script;
    // Prints one line per pattern, in argument order, with the matching names sorted and joined by
    // "|". A pattern without matches still prints an empty line, which keeps lines and patterns in
    // step.
    script << "import fnmatch,os,sys\n"
              "names=[n for n in os.listdir(sys.argv[1])]\n"
              "for p in sys.argv[2:]:\n"
              "    print('|'.join(sorted(n for n in names if fnmatch.fnmatchcase(n,p))))\n";
    std::vector<std::string> argv = {testsupport::kPython, "-c", script.str(), dir.path()};
    argv.insert(argv.end(), patterns.begin(), patterns.end());
    // The encoding is set explicitly so that the names come back as UTF-8 whatever locale the test
    // runs in.
    testsupport::RunResult py = testsupport::run(argv, "", {"PYTHONIOENCODING=utf-8"});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    std::istringstream lines(py.out);
    for (const std::string& p : patterns) {
        std::string expected;
        std::getline(lines, expected);
        CIDirectory listing(text(dir.path()), text(p), true);
        std::vector<std::string> got;
        for (const CIFile& f : listing) got.push_back(utf8(f.getName()));
        // Sorting UTF-8 by bytes gives the same order as Python's sort by code point, so the
        // joined texts can be compared directly.
        std::sort(got.begin(), got.end());
        std::string joined;
        for (size_t i = 0; i < got.size(); ++i) joined += (i ? "|" : "") + got[i];
        EXPECT_EQ(joined, expected) << "pattern " << p;
    }
}

TEST(Directory, AsciiPatternsMatchLikeTheCLibrary) {
    // The C library's matcher without flags, on ASCII where it works by characters.
    const char* const names[] = {"a", "ab", "a.b", ".a", "a/b", "[x", "x]", "\\", "a\\b", "*", "?",
                                 "-", "^a", "ba", "a-b", "]", "abc", ""};
    // Without flags a slash and a leading dot are ordinary characters, so "*.*" also matches ".a".
    // A backslash takes the next character literally: the C++ literal "a\\b" is the pattern a\b,
    // which matches "ab" and not the name with a backslash in it.
    const char* const patterns[] = {"*",     "a*",   "*b",   "?",     "??",    "*.*",  "a/*",
                                    "\\*",   "\\?",  "a\\b", "\\\\",  "[^a]*", "[!a]*", "[]]",
                                    "[]x]*", "[a-]", "[-a]", "[\\]]", "[[]*", "[x",   "x]",
                                    "*[b-c]", "[z-a]*", "a*b*c", "**a", "\\"};
    // The two matchers take their arguments in opposite order and report differently:
    // matchesWildcard has the name first and returns true on a match, fnmatch has the pattern
    // first and returns 0. The names are passed straight in, so ones that no file could have, such
    // as "a/b", can be tried too.
    for (const char* p : patterns)
        for (const char* n : names)
            EXPECT_EQ(CIFileSystem::matchesWildcard(n, p), fnmatch(p, n, 0) == 0)
                << "pattern " << p << " name " << n;
}
