// CIHTTPClient: URL encoding and splitting, the request text on the wire, the
// answer parser, and whole exchanges with servers on 127.0.0.1 that the tests
// run: recorded requests, malformed and hostile answers, refusals, time-outs
// and a worker stopped in the middle of a request.
// ctest-labels: threads
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ciHTTPClient.h"
#include "ciPlatform.h"
#include "engineText.h"
#include "testSupport.h"
#include "test_net_server.h"

using core::CIHTTPClient;
using core::String;
using testsupport::text;
using testsupport::utf8;

typedef CIHTTPClient::Request Request;
typedef CIHTTPClient::Response Response;

namespace {

std::string port(unsigned short p) { return std::to_string(p); }

// A literal with the NULs in it.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
    // N counts the terminator, so N - 1 keeps exactly the written characters: "a\0b" has N = 4 and
    // gives three bytes. Construction from a plain pointer would stop at the first NUL.
    return std::string(literal, N - 1);
}

// A server for one request: records it, then answers with `pieces` (pausing
// between them when asked) and ends the connection as told.
enum class End { Close, Reset, KeepOpen };

// The script for one connection and the record of what happened on it. The server's callback fills
// in request and clientClosed without holding the lock, so a test reads them only after joining
// the server; requestSeen is the one flag meant to be watched while the exchange is still running.
struct Exchange {
    std::vector<std::string> pieces;
    End end = End::Close;
    bool pause = false;

    std::string request;          // what the client sent
    bool clientClosed = false;    // KeepOpen: the client ended the connection

    std::mutex lock;
    std::condition_variable changed;
    bool requestSeen = false;

    // The descriptor comes by reference so that this function can tell the caller when it has
    // already closed it. The request is read completely before the first piece goes out.
    void serve(int& fd) {
        request = nettest::readHttpRequest(fd);
        {
            // The flag is set under the same mutex the waiter holds while testing it, so the
            // notification cannot slip in between its test and its sleep.
            std::lock_guard<std::mutex> hold(lock);
            requestSeen = true;
            changed.notify_all();
        }
        for (size_t i = 0; i < pieces.size(); ++i) {
            // The pause gives the client time to read one piece before the next arrives, so a
            // boundary between pieces tends to become a boundary between reads.
            if (pause && i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // A client may hang up early, for instance when an answer grows too long; the
            // remaining pieces are then dropped.
            if (!nettest::sendAll(fd, pieces[i])) break;
        }
        if (end == End::Reset) {
            nettest::resetClose(fd);
            // resetClose has used up the descriptor, and -1 keeps the stale number from reaching
            // the caller.
            fd = -1;
        } else if (end == End::KeepOpen) {
            // Blocks here instead of closing, so the connection ends from the client's side and
            // clientClosed records whether it did.
            nettest::readUntilClosed(fd, &clientClosed);
        }
    }
    bool waitForRequest() {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate covers a request that arrived before the wait began as well as spurious
        // wake-ups. When patience runs out the result is false, so a test fails instead of
        // hanging.
        return changed.wait_for(hold, std::chrono::milliseconds(nettest::kPeerPatience), [this] { return requestSeen; });
    }
};

struct Served {
    Response response;
    std::string log;
};

// Runs `request` (its URL given without the host) against a server playing `exchange`.
Served perform(Exchange& exchange, const std::string& pathAndQuery, unsigned timeout = CIHTTPClient::defaultTimeout,
               CIHTTPClient::Method method = CIHTTPClient::GET) {
    // The callback holds a reference to the caller's exchange, which therefore has to outlive the
    // server; the join below ends that use before returning.
    nettest::LoopbackServer server([&](int& fd) { exchange.serve(fd); });
    // The URL goes to Request as it stands, without encodeURL, so callers pass a path that is
    // already encoded. The port is known only once the server exists, which is why the URL is put
    // together here.
    Request request(text("http://127.0.0.1:" + port(server.port()) + pathAndQuery), method);
    request.setTimeout(timeout);
    Served served;
    served.log = testsupport::captureOutput([&] { served.response = CIHTTPClient::getRequest(request); }).out;
    server.join();
    return served;
}

std::string from127(unsigned short p) { return "127.0.0.1:" + port(p); }

}  // namespace

TEST(HTTPClient, EncodesURLs) {
    // The percent sign is among the characters left alone. That is what lets an already encoded
    // URL pass through unchanged, and it also means a literal percent sign is not escaped.
    const std::string kept = "AZaz09!#$%&'()*+,/:;=?@[]-_.~";
    // Characters outside the kept set take one of two forms. Up to U+00FF the code point itself
    // becomes one escape, so U+00E4 gives %E4; above that each UTF-8 byte is escaped, so U+20AC
    // gives three.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {kept, kept},
        {"http://h/a b", "http://h/a%20b"},
        {"line\nend\r", "line%0Aend%0D"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"\xC3\xA4", "%E4"},                              // U+00E4: its code point
        {"\xC3\xBF", "%FF"},
        {"\xE2\x82\xAC", "%E2%82%AC"},                    // U+20AC: its UTF-8 bytes
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},             // U+1F600
        {"/q?x=%41&y=2", "/q?x=%41&y=2"},                 // already encoded: unchanged
        {bytes("a\0b"), "a%00b"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8(CIHTTPClient::encodeURL(text(c.in))), c.out) << c.in;
    // A character that is no code point goes as U+FFFD.
    String beyond;
    // 0x110000 is one past the last Unicode code point, 0x10FFFF. The expected escapes are the
    // UTF-8 bytes of the replacement character.
    beyond.append(String::Char(0x110000UL));
    EXPECT_EQ(utf8(CIHTTPClient::encodeURL(beyond)), "%EF%BF%BD");
}

TEST(HTTPClient, SplitsAndRefusesURLs) {
    // The scheme is optional and matched without regard to case, while the host keeps its
    // spelling. An empty port, as in "host:/x", means 80. A "://" counts as a scheme mark only at
    // the front, so the one inside a query stays part of the path.
    struct Case {
        std::string url;
        std::string host;
        int port;
        std::string path;
        std::string problem;  // empty: taken
    } cases[] = {
        {"http://example.org/a/b?x=1", "example.org", 80, "/a/b?x=1", ""},
        {"HTTP://Example.org:8080", "Example.org", 8080, "/", ""},
        {"host/path?x=1", "host", 80, "/path?x=1", ""},
        {"host:81/x", "host", 81, "/x", ""},
        {"host:/x", "host", 80, "/x", ""},
        {"host:65535", "host", 65535, "/", ""},
        {"host/go?to=https://elsewhere/", "host", 80, "/go?to=https://elsewhere/", ""},
        {"https://host/", "", 80, "/", "the scheme 'https' is not http"},
        {"ftp://host/x", "", 80, "/", "the scheme 'ftp' is not http"},
        {"host:0/x", "", 80, "/", "the port '0' is not in 1..65535"},
        {"host:65536/x", "", 80, "/", "the port '65536' is not in 1..65535"},
        {"host:99999999999999999999/x", "", 80, "/", "the port '99999999999999999999' is not in 1..65535"},
        {"host:-1/x", "", 80, "/", "the port '-1' is not in 1..65535"},
        {"host:8a/x", "", 80, "/", "the port '8a' is not in 1..65535"},
        {"http:///x", "", 80, "/x", "the URL names no host"},
        {"", "", 80, "/", "the URL names no host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Request request;
        // The return value and the problem text must agree: setURL succeeds exactly when no
        // problem is recorded.
        EXPECT_EQ(request.setURL(text(c.url)), c.problem.empty());
        EXPECT_EQ(utf8(request.getProblem()), c.problem);
        // For a refused URL only the problem text is checked; the host, port and path columns of
        // those rows are not compared.
        if (!c.problem.empty()) continue;
        EXPECT_EQ(utf8(request.getHost()), c.host);
        EXPECT_EQ(request.getPort(), c.port);
        EXPECT_EQ(utf8(request.getPath()), c.path);
    }
}

// The request text byte for byte: LF line ends, the host without its port,
// extra fields in their order, the form body and its length in bytes.
TEST(HTTPClient, WritesTheRequestText) {
    Request get(String("host:81/list?a=1"), CIHTTPClient::GET);
    EXPECT_EQ(utf8(get.getHeader()), "GET /list?a=1 HTTP/1.0\nHost: host\n\n");
    get.addField(String("X-First"), String("1"));
    // A tab inside a field value is allowed, unlike line breaks and other control characters,
    // which make a request invalid.
    get.addField(String("X-Second"), String("two words\tand a tab"));
    EXPECT_EQ(utf8(get.getHeader()), "GET /list?a=1 HTTP/1.0\nHost: host\nX-First: 1\nX-Second: two words\tand a tab\n\n");

    // Form bodies follow other rules than encodeURL: a blank becomes a plus sign, "&" and "="
    // inside a value are escaped, "~" becomes %7E, and non-ASCII characters always go as UTF-8
    // bytes, so U+00F6 is %C3%B6. Only "*", "-", "." and "_" stay as they are among the
    // punctuation tested here.
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string body;
    } cases[] = {
        {{{"a", "1"}, {"b", "two"}}, "a=1&b=two"},
        {{{"v", "x&y=z"}}, "v=x%26y%3Dz"},
        {{{"name", "J\xC3\xB6rg M"}, {"k*-._", "~!"}}, "name=J%C3%B6rg+M&k*-._=%7E%21"},
        {{{"e", "\xE2\x82\xAC"}}, "e=%E2%82%AC"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Request::PostData data;
        for (const auto& field : c.fields) data.append(text(field.first), text(field.second));
        // Passing form data to the constructor is what selects POST, even when the data is empty;
        // that case still sends a Content-Length of 0.
        Request post(String("h/store"), data);
        EXPECT_EQ(post.getMethod(), CIHTTPClient::POST);
        // The two line feeds after the body are not part of the announced length: "a=1&b=two" is
        // sent with Content-Length 9.
        EXPECT_EQ(utf8(post.getHeader()), "POST /store HTTP/1.0\nHost: h\n"
                                          "Content-Type: application/x-www-form-urlencoded\n"
                                          "Content-Length: " + std::to_string(c.body.size()) + "\n\n" +
                                              c.body + "\n\n");
    }
}

TEST(HTTPClient, ParsesAnswers) {
    // Parsing is all or nothing. A header that breaks off after a good status line still gives
    // code 0 and no fields, and only the error text is set. Content-Type is reported separately,
    // cut at the semicolon, and does not appear among the fields, so the first row expects one
    // field although two were sent.
    struct Case {
        const char* name;
        std::string raw;
        int code;
        std::string codeString;
        bool http11;
        std::string contentType;
        std::vector<std::pair<std::string, std::string>> fields;
        std::string content;
        std::string error;
    } cases[] = {
        {"LF lines", "HTTP/1.0 200 OK\nContent-Type: text/xml; charset=utf-8\nX-Thing: a b\n\n<list/>\n", 200, "OK",
         false, "text/xml", {{"X-Thing", "a b"}}, "<list/>\n", ""},
        {"CR LF lines", "HTTP/1.1 404 Not Found\r\ncontent-type: text/plain\r\nServer: t\r\n\r\nmissing\r\n", 404,
         "Not Found", true, "text/plain", {{"Server", "t"}}, "missing\r\n", ""},
        {"lines without a blank are skipped", "junk\nHTTP/1.0 500 Internal Error\nNoBlank\n\n", 500,
         "Internal Error", false, "", {}, "", ""},
        {"code without text", "HTTP/1.0 204\n\n", 204, "", false, "", {}, "", ""},
        {"NUL in field and body", bytes("HTTP/1.0 200 OK\nX-N: a\0b\n\nx\0y"), 200, "OK", false, "",
         {{"X-N", bytes("a\0b")}}, bytes("x\0y"), ""},
        {"no header", "100", 0, "", false, "", {}, "", "no status line"},
        {"empty", "", 0, "", false, "", {}, "", "no status line"},
        {"no status line", "<a>\n<b/>\n\nbody", 0, "", false, "", {}, "", "no status line"},
        {"not HTTP", "SSH-2.0 OpenSSH_9\n\n", 0, "", false, "", {}, "", "the status line does not start with HTTP/"},
        {"header cut off", "HTTP/1.0 200 OK\nContent-Type: text/plain\nX-A: b", 0, "", false, "", {}, "",
         "the header is cut off"},
        {"huge status code", "HTTP/1.0 99999999999999999999 OK\n\nbody", 0, "", false, "", {}, "",
         "the status code is not a number from 100 to 999"},
        {"negative status code", "HTTP/1.0 -20 OK\n\nbody", 0, "", false, "", {}, "",
         "the status code is not a number from 100 to 999"},
        {"status code 000", "HTTP/1.0 000 OK\n\nbody", 0, "", false, "", {}, "",
         "the status code is not a number from 100 to 999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Response r{text(c.raw)};
        EXPECT_EQ(r.getCode(), c.code);
        EXPECT_EQ(utf8(r.getCodeString()), c.codeString);
        EXPECT_EQ(r.isHTTP11(), c.http11);
        EXPECT_EQ(utf8(r.getContentType()), c.contentType);
        // The count has to match before the loop indexes the fields, so a mismatch ends the test
        // here.
        ASSERT_EQ(r.getHeaderFields().count(), (int)c.fields.size());
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(utf8(r.getHeaderFields()[(int)i].name), c.fields[i].first);
            EXPECT_EQ(utf8(r.getHeaderField(text(c.fields[i].first))), c.fields[i].second);
        }
        EXPECT_EQ(utf8(r.getContent()), c.content);
        EXPECT_EQ(utf8(r.getError()), c.error);
    }
    // Lookup ignores case, and when a field occurs twice the first one wins.
    EXPECT_EQ(utf8(Response(String("HTTP/1.0 200 OK\nServer: a\nserver: b\n\n")).getHeaderField(String("SERVER"))), "a");
    EXPECT_EQ(Response().getCode(), 0);
}

// The server records what arrives: the request line, LF line ends, field order,
// Content-Length in bytes of the UTF-8 body.
TEST(HTTPClient, SendsTheRequestItBuilt) {
    Exchange list;
    list.pieces = {"HTTP/1.0 200 OK\nContent-Type: text/xml\n\n<scores><entry score=\"5\">A</entry></scores>"};
    Served got = perform(list, "/tumblorix.php?action=request&order=desc&count=10");
    EXPECT_EQ(list.request, "GET /tumblorix.php?action=request&order=desc&count=10 HTTP/1.0\nHost: 127.0.0.1\n\n");
    EXPECT_EQ(got.response.getCode(), 200);
    EXPECT_EQ(utf8(got.response.getContent()), "<scores><entry score=\"5\">A</entry></scores>");
    // A successful exchange prints nothing.
    EXPECT_EQ(got.log, "");

    Exchange store;
    store.pieces = {"HTTP/1.0 200 OK\n\n100"};
    // The server is set up by hand here because getURL builds the request itself, whereas perform
    // always goes through getRequest.
    nettest::LoopbackServer server([&](int& fd) { store.serve(fd); });
    Request::PostData fields;
    fields.append(String("name"), text("J\xC3\xB6rg & Co"));
    fields.append(String("score"), String("1234"));
    CIHTTPClient::Response answer =
        CIHTTPClient::getURL(text("http://127.0.0.1:" + port(server.port()) + "/tumblorix.php?action=store"), fields);
    // The recorded request may be read only after this join, which waits for the server's callback
    // to finish.
    server.join();
    // The "&" inside the name is escaped, so it cannot be taken for the separator before score.
    const std::string body = "name=J%C3%B6rg+%26+Co&score=1234";
    EXPECT_EQ(store.request, "POST /tumblorix.php?action=store HTTP/1.0\nHost: 127.0.0.1\n"
                             "Content-Type: application/x-www-form-urlencoded\nContent-Length: " +
                                 std::to_string(body.size()) + "\n\n" + body + "\n\n");
    EXPECT_EQ(answer.getCode(), 200);
    EXPECT_EQ(utf8(answer.getContent()), "100");

    // getURL encodes the URL; extra fields keep their order on the wire.
    Exchange fielded;
    fielded.pieces = {"HTTP/1.0 200 OK\n\n"};
    nettest::LoopbackServer second([&](int& fd) { fielded.serve(fd); });
    Request request(text("127.0.0.1:" + port(second.port()) + "/a%20b"), CIHTTPClient::GET);
    request.addField(String("B-Field"), String("2"));
    // B is added before A, so a client that sorted its fields would fail the comparison below.
    request.addField(String("A-Field"), String("1"));
    EXPECT_EQ(CIHTTPClient::getRequest(request).getCode(), 200);
    second.join();
    EXPECT_EQ(fielded.request, "GET /a%20b HTTP/1.0\nHost: 127.0.0.1\nB-Field: 2\nA-Field: 1\n\n");
}

// What a server sends is taken only as a whole, well-formed, bounded answer;
// anything else is code 0 with one line saying why.
TEST(HTTPClient, HostileAndBrokenAnswersGiveCodeZero) {
    // Characters of two, three and four bytes across the 1024 and 16384 byte marks.
    std::string header = "HTTP/1.0 200 OK\n\n";
    std::string body;
    for (size_t mark : {1024u, 16384u}) {
        // The filler ends one byte short of the mark, counting the header, so the two-byte
        // character has one byte on each side. With a 17-byte header the first filler is 1006
        // bytes long. Decoding each read separately would damage that character.
        body.append(mark - 1 - header.size() - body.size(), 'a');
        body += "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80";
    }
    const std::string straddling = header + body;
    // The limit applies to the header and body together, so the body is shortened by the header's
    // length. This answer just fits, and one more byte has to be refused.
    const std::string oneMiB = header + std::string(CIHTTPClient::maxAnswerBytes - header.size(), 'm');

    // Rows with code 0 expect empty content even when a good status line and part of a body had
    // arrived. In "never closes" the body looks finished, but without an announced length only the
    // end of the connection completes it, so the client runs into its 300 ms limit.
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        End end;
        unsigned timeout;
        int code;
        std::string content;
        std::string log;  // after "[HTTP] "; "%" stands for the server's host:port
    } cases[] = {
        {"split UTF-8", {header + "Gr\xC3", "\xBC\xC3", "\x9F\xE2\x82", "\xAC!"}, End::Close, 10000, 200,
         "Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC!", ""},
        {"UTF-8 across read sizes", {straddling}, End::Close, 10000, 200, body, ""},
        {"exactly the largest answer", {oneMiB}, End::Close, 10000, 200, oneMiB.substr(header.size()), ""},
        {"NUL in the body", {header + bytes("a\0b")}, End::Close, 10000, 200, bytes("a\0b"), ""},
        {"no header", {"100"}, End::Close, 10000, 0, "", "Malformed answer from %: no status line"},
        {"nothing at all", {}, End::Close, 10000, 0, "", "Malformed answer from %: no status line"},
        {"header cut off", {"HTTP/1.0 200 OK\nContent-Type: text/plain"}, End::Close, 10000, 0, "",
         "Malformed answer from %: the header is cut off"},
        {"huge status", {"HTTP/1.0 200000000000000000000000 OK\n\nbody"}, End::Close, 10000, 0, "",
         "Malformed answer from %: the status code is not a number from 100 to 999"},
        {"reset mid-body", {"HTTP/1.0 200 OK\nContent-Length: 100\n\npartial"}, End::Reset, 10000, 0, "",
         "Reading the answer from % failed"},
        {"never closes", {"HTTP/1.0 200 OK\n\n100"}, End::KeepOpen, 300, 0, "",
         "No complete answer from % within 300 ms"},
        {"one byte too many", {oneMiB + "x"}, End::Close, 10000, 0, "",
         "The answer from % is longer than 1048576 bytes: refused"},
        {"10 MB body", {header, std::string(10 << 20, 'z')}, End::Close, 10000, 0, "",
         "The answer from % is longer than 1048576 bytes: refused"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange exchange;
        exchange.pieces = c.pieces;
        exchange.end = c.end;
        // Pausing matters most for the split UTF-8 row, whose pieces break inside characters: the
        // client has to carry the incomplete bytes over to the next read.
        exchange.pause = true;
        nettest::LoopbackServer server([&](int& fd) { exchange.serve(fd); });
        Request request(text("http://127.0.0.1:" + port(server.port()) + "/x"), CIHTTPClient::GET);
        request.setTimeout(c.timeout);
        Response response;
        const std::string log =
            testsupport::captureOutput([&] { response = CIHTTPClient::getRequest(request); }).out;
        server.join();
        EXPECT_EQ(response.getCode(), c.code);
        // The comparison sits inside EXPECT_TRUE so that a failure prints a length and not up to a
        // megabyte of content.
        EXPECT_TRUE(utf8(response.getContent()) == c.content) << response.getContent().getLength() << " characters";
        std::string expected = c.log;
        // The port differs from run to run, so the address is filled in only now. A row without
        // log text expects no output at all, not even the prefix.
        if (!expected.empty()) {
            expected.replace(expected.find('%'), 1, from127(server.port()));
            expected = "[HTTP] " + expected + "\n";
        }
        EXPECT_EQ(log, expected);
        // After a time-out the client must end the connection itself, since this server would
        // otherwise keep it open.
        if (c.end == End::KeepOpen) {
            EXPECT_TRUE(exchange.clientClosed);
        }
    }
}

// Refused requests never reach the network; failed connections and lookups give code 0.
TEST(HTTPClient, RefusalsAndFailedConnections) {
    // The callback counts in the server's context while the test reads the value, hence the
    // atomic.
    std::atomic<int> sessions{0};
    nettest::LoopbackServer server([&](int&) { sessions++; });
    // Most rows aim at a port that really listens, so a request that slipped past the checks would
    // show up in the counts below.
    const std::string at = "127.0.0.1:" + port(server.port());
    // These URLs are handed over raw, which is how blanks and line breaks get as far as the
    // validation. Field names are held to stricter rules than values: a colon, a line break or an
    // empty name is refused. The log shows a line break in a name as an escape, which keeps the
    // message on one line.
    struct Case {
        std::string url;
        std::vector<std::pair<std::string, std::string>> fields;
        std::string log;
    } cases[] = {
        {"https://" + at + "/", {}, "the scheme 'https' is not http"},
        {"ftp://" + at + "/", {}, "the scheme 'ftp' is not http"},
        {"127.0.0.1:0/", {}, "the port '0' is not in 1..65535"},
        {"127.0.0.1:65536/", {}, "the port '65536' is not in 1..65535"},
        {"http:///x", {}, "the URL names no host"},
        {at + "/a\nInjected: 1", {}, "the path holds a blank or control character"},
        {at + "/a b", {}, "the path holds a blank or control character"},
        {"127.0.0.1\r:" + port(server.port()) + "/", {}, "the host holds a blank or control character"},
        {at + "/", {{"X-A", "1\r\nInjected: 1"}}, "the header field 'X-A' holds a line break or control character"},
        {at + "/", {{"X-A", bytes("1\0")}}, "the header field 'X-A' holds a line break or control character"},
        {at + "/", {{"X-A\nInjected", "1"}}, "the header field name 'X-A\\nInjected' is not a plain name"},
        {at + "/", {{"X-A: 1", "1"}}, "the header field name 'X-A: 1' is not a plain name"},
        {at + "/", {{"", "1"}}, "the header field name '' is not a plain name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Request request(text(c.url), CIHTTPClient::GET);
        for (const auto& field : c.fields) request.addField(text(field.first), text(field.second));
        // The request already knows it is invalid before sending; getRequest then turns that into
        // code 0 and one log line.
        EXPECT_FALSE(request.isValid());
        Response response;
        const std::string log = testsupport::captureOutput([&] { response = CIHTTPClient::getRequest(request); }).out;
        EXPECT_EQ(response.getCode(), 0);
        EXPECT_EQ(log, "[HTTP] Request refused: " + c.log + "\n");
    }
    // getURL encodes line breaks, so they cannot reach the wire either.
    EXPECT_EQ(utf8(Request(CIHTTPClient::encodeURL(text(at + "/a\r\nX: 1")), CIHTTPClient::GET).getPath()),
              "/a%0D%0AX:%201");
    // Both counts are checked, so neither a handled session nor a bare connection may have
    // happened.
    EXPECT_EQ(sessions.load(), 0);
    EXPECT_EQ(server.accepted(), 0);

    // A refused connection: code 0, empty, no line.
    Response refused;
    std::string log = testsupport::captureOutput([&] {
        refused = CIHTTPClient::getURL(text("http://127.0.0.1:" + port(nettest::closedPort()) + "/x"));
    }).out;
    EXPECT_EQ(refused.getCode(), 0);
    EXPECT_TRUE(refused.getContent().isEmpty());
    EXPECT_EQ(log, "");

    // A host that cannot be looked up fails the request (no connect to 0.0.0.0).
    const std::string host = std::string(64, 'a') + ".test";
    Response unknown;
    log = testsupport::captureOutput([&] { unknown = CIHTTPClient::getURL(text("http://" + host + "/x")); }).out;
    EXPECT_EQ(unknown.getCode(), 0);
    EXPECT_EQ(log, "[Network] Host lookup failed for '" + host + "': Name or service not known\n");

    // A server that never answers the connect: the request ends at its time-out.
    nettest::StalledListener stalled;
    Request slow(text("127.0.0.1:" + port(stalled.port()) + "/"), CIHTTPClient::GET);
    // The short limit keeps the test quick; with the default the stalled connect would hold it up
    // for longer.
    slow.setTimeout(200);
    EXPECT_EQ(CIHTTPClient::getRequest(slow).getCode(), 0);
}

// A worker waiting for an answer that never ends is stopped by terminate():
// the request unwinds and its connection is closed.
TEST(HTTPClient, StoppedWorkerLeavesTheRequest) {
    class Download : public core::CIThread {
    public:
        explicit Download(const std::string& url) : url(url) {}
        // The stop belongs in this destructor and not in a base class: url and returned are
        // destroyed right after its body, and the worker may still be using them.
        ~Download() override { terminateAndWait(); }
        void execute() override {
            CIHTTPClient::getURL(text(url));  // default time-out: only a stop ends it sooner
            // Reached only when getURL returns normally. A stop unwinds out of the call, so the
            // flag remains false.
            returned = true;
        }
        std::string url;
        std::atomic<bool> returned{false};
    };
    // The order of declaration matters: objects are destroyed in reverse, so the worker goes
    // first, then the server, and last the exchange that the server's callback refers to.
    Exchange exchange;
    // The answer has a valid header and a partial body but no end, so the client keeps reading
    // until something stops it.
    exchange.pieces = {"HTTP/1.0 200 OK\n\nstill"};
    exchange.end = End::KeepOpen;
    nettest::LoopbackServer server([&](int& fd) { exchange.serve(fd); });
    Download download("http://127.0.0.1:" + port(server.port()) + "/wait");
    ASSERT_EQ(download.start(), 0);
    // Once the server has the whole request, the worker has connected and sent it. Stopping
    // earlier could catch the worker before it had a connection to close.
    ASSERT_TRUE(exchange.waitForRequest());
    download.terminateAndWait();
    // terminateAndWait has waited for the worker, so the flag can no longer change, and false
    // shows that the request did not finish by itself.
    EXPECT_FALSE(download.returned);
    // The server's callback ends only after its wait for the client to close, so this join must
    // come before reading clientClosed.
    server.join();
    EXPECT_TRUE(exchange.clientClosed);
}
