// HTTP/1.0 requests over CITCPClient: URL encoding and splitting, the request
// text, the bounded read of the answer and the answer parser.
#include "ciHTTPClient.h"

#include <chrono>
#include <string>

#include "ciLog.h"
#include "ciPlatform.h"

namespace core {

namespace {

const char* const kHex = "0123456789ABCDEF";

// Characters from..to-1 ("" when the range is empty).
String slice(const String& text, int from, int to) {
    if (to <= from) return String("");
    return text.substr(from, to - 1);
}

void appendPercent(String& out, unsigned byte) {
    out.append('%');
    out.append(kHex[(byte >> 4) & 0xF]);
    out.append(kHex[byte & 0xF]);
}

// The UTF-8 bytes of one code point; U+FFFD for what is none (surrogates, past U+10FFFF).
int utf8Bytes(unsigned long c, unsigned char out[4]) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        out[0] = (unsigned char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (unsigned char)(0xC0 | (c >> 6));
        out[1] = (unsigned char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        // The first byte carries the top four bits, each later one six more: U+20AC gives
        // 0xE0|0x2, 0x80|0x02 and 0x80|0x2C, that is E2 82 AC.
        out[0] = (unsigned char)(0xE0 | (c >> 12));
        out[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        out[2] = (unsigned char)(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = (unsigned char)(0xF0 | (c >> 18));
    out[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
    out[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
    out[3] = (unsigned char)(0x80 | (c & 0x3F));
    return 4;
}

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a blank
// is "+", every other byte of the UTF-8 form is "%XX".
String formEncode(const String& text) {
    // The escapes stand for UTF-8 bytes, not characters: "a b&é" becomes "a+b%26%C3%A9". Escaping
    // "&", "=" and "+" inside a name or value keeps them apart from the separators that getBody
    // writes.
    CIStringBuffer<char> bytes = text.asUTF8();
    String out("");
    for (int i = 0; i < bytes.getLength(); ++i) {
        unsigned char b = (unsigned char)bytes.get()[i];
        bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '*' ||
                     b == '-' || b == '.' || b == '_';
        if (plain)
            out.append((char)b);
        else if (b == ' ')
            out.append('+');
        else
            appendPercent(out, b);
    }
    return out;
}

bool isControl(unsigned long c) { return c < 0x20 || c == 0x7F; }

// True when the text holds a control character (tab allowed when `tabOkay`) or,
// with `noBlank`, a blank.
bool holdsControl(const String& text, bool noBlank, bool tabOkay) {
    for (int i = 0; i < text.getLength(); ++i) {
        unsigned long c = text.charAt(i).value;
        if (c == '\t' && tabOkay) continue;
        if (isControl(c) || (noBlank && c == ' ')) return true;
    }
    return false;
}

bool equalsIgnoringCase(const String& a, const String& b) { return a.lowerCase() == b.lowerCase(); }

String where(const CIHTTPClient::Request& request) {
    return request.getHost() + ":" + String::number(request.getPort());
}

}  // namespace

// --- URL encoding

bool CIHTTPClient::isValidChar(String::Char c) {
    unsigned long v = c.value;
    if ((v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z') || (v >= '0' && v <= '9')) return true;
    // "%" is kept, so an already escaped "%20" does not turn into "%2520". The separators are kept
    // too, since encodeURL gets a whole URL; a "&" or "=" that belongs to a value must be escaped
    // by the caller.
    static const char kKept[] = "!#$%&'()*+,/:;=?@[]-_.~";
    for (const char* k = kKept; *k; ++k)
        if (v == (unsigned long)(unsigned char)*k) return true;
    return false;
}

// Up to U+00FF the code itself becomes one escape, above that each UTF-8 byte does: "é" gives
// "%E9" and "€" gives "%E2%82%AC". formEncode differs here, as it writes "é" as "%C3%A9".
String CIHTTPClient::encodeURL(const String& url) {
    String out("");
    for (int i = 0; i < url.getLength(); ++i) {
        String::Char c = url.charAt(i);
        if (isValidChar(c)) {
            out.append(c);
        } else if (c.value <= 0xFF) {
            appendPercent(out, (unsigned)c.value);
        } else {
            unsigned char bytes[4];
            int n = utf8Bytes(c.value, bytes);
            for (int k = 0; k < n; ++k) appendPercent(out, bytes[k]);
        }
    }
    return out;
}

// --- Request

CIHTTPClient::Request::Request() : method(GET), host(""), path("/"), port(80), timeout(defaultTimeout) {}

// A constructor cannot return the result of setURL; the reason for a failure stays in urlProblem,
// and getProblem reports it before anything is sent.
CIHTTPClient::Request::Request(const String& url, Method method) : Request() {
    this->method = method;
    setURL(url);
}

CIHTTPClient::Request::Request(const String& url, const PostData& fields) : Request() {
    method = POST;
    // The parameter hides the member of the same name: these pairs form the body, while the member
    // holds header fields.
    postData = fields;
    setURL(url);
}

bool CIHTTPClient::Request::setURL(const String& url) {
    // Reset first, so that a second URL without port or path gets 80 and "/" rather than the old
    // values. Method, post data and header fields stay as they are.
    host = String("");
    path = String("/");
    port = 80;
    urlProblem = String();

    String rest = url;
    int schemeEnd = url.indexOf(String("://"));
    int firstSlash = url.indexOf('/');
    if (schemeEnd >= 0 && schemeEnd < firstSlash) {
        String scheme = slice(url, 0, schemeEnd);
        if (!equalsIgnoringCase(scheme, String("http"))) {
            urlProblem = "the scheme '" + scheme + "' is not http";
            return false;
        }
        rest = slice(url, schemeEnd + 3, url.getLength());
    }

    int slash = rest.indexOf('/');
    if (slash >= 0) {
        host = slice(rest, 0, slash);
        path = slice(rest, slash, rest.getLength());
    } else {
        host = rest;
    }

    int colon = host.indexOf(':');
    if (colon >= 0) {
        String portText = slice(host, colon + 1, host.getLength());
        host = slice(host, 0, colon);
        // "server:" with nothing after the colon keeps port 80.
        if (!portText.isEmpty()) {
            long value = 0;
            // At most five digits keep value at or below 99999, so it cannot overflow before the
            // range test.
            bool digits = portText.getLength() <= 5;
            for (int i = 0; digits && i < portText.getLength(); ++i) {
                unsigned long c = portText.charAt(i).value;
                digits = c >= '0' && c <= '9';
                value = value * 10 + (long)(c - '0');
            }
            if (!digits || value < 1 || value > 65535) {
                urlProblem = "the port '" + portText + "' is not in 1..65535";
                return false;
            }
            port = (int)value;
        }
    }
    if (host.isEmpty()) {
        urlProblem = String("the URL names no host");
        return false;
    }
    return true;
}

void CIHTTPClient::Request::setMethod(Method method) { this->method = method; }

CIHTTPClient::Method CIHTTPClient::Request::getMethod() const { return method; }

String CIHTTPClient::Request::getHost() const { return host; }

int CIHTTPClient::Request::getPort() const { return port; }

String CIHTTPClient::Request::getPath() const { return path; }

const CIHTTPClient::Request::PostData& CIHTTPClient::Request::getPostData() const { return postData; }

const CIHTTPClient::Request::PostData& CIHTTPClient::Request::getFields() const { return fields; }

// Does not switch the method: getHeader writes these pairs for POST only, so pairs added to a GET
// request are not sent.
void CIHTTPClient::Request::addPost(const String& name, const String& value) { postData.append(name, value); }

// Nothing is checked or replaced here: getProblem judges name and value later, and a name added
// twice is sent twice.
void CIHTTPClient::Request::addField(const String& name, const String& value) { fields.append(name, value); }

void CIHTTPClient::Request::setTimeout(unsigned milliseconds) { timeout = milliseconds; }

unsigned CIHTTPClient::Request::getTimeout() const { return timeout; }

// Gives the first problem found, or "" when the request may be sent. The post data needs no check,
// because formEncode escapes control characters.
String CIHTTPClient::Request::getProblem() const {
    // A failed setURL can leave a plausible host behind: "server:99999" leaves "server" and port
    // 80. So its stored reason is asked first.
    if (!urlProblem.isEmpty()) return urlProblem;
    if (host.isEmpty()) return String("the URL names no host");
    if (holdsControl(host, true, false)) return String("the host holds a blank or control character");
    // A blank would end the path early in the request line, and a line break would begin a header
    // line of its own.
    if (!path.startsWith(String("/")) || holdsControl(path, true, false))
        return String("the path holds a blank or control character");
    if (port < 1 || port > 65535) return "the port " + String::number(port) + " is not in 1..65535";
    for (int i = 0; i < fields.count(); ++i) {
        const PostValue& field = fields.get(i);
        if (field.name.isEmpty() || field.name.contains(':') || holdsControl(field.name, true, false))
            return "the header field name '" + field.name + "' is not a plain name";
        if (holdsControl(field.value, false, true))
            return "the header field '" + field.name + "' holds a line break or control character";
    }
    return String("");
}

String CIHTTPClient::Request::getBody() const {
    String body("");
    for (int i = 0; i < postData.count(); ++i) {
        if (i > 0) body.append('&');
        body.append(formEncode(postData.get(i).name));
        body.append('=');
        body.append(formEncode(postData.get(i).value));
    }
    return body;
}

String CIHTTPClient::Request::getHeader() const {
    String text(method == POST ? "POST " : "GET ");
    text += path;
    text += String(" HTTP/1.0\n");
    text += "Host: " + host + "\n";
    for (int i = 0; i < fields.count(); ++i) text += fields.get(i).name + ": " + fields.get(i).value + "\n";
    if (method == POST) {
        String body = getBody();
        text += String("Content-Type: application/x-www-form-urlencoded\n");
        // Counted in the UTF-8 bytes that are sent, and for the body alone, without the line feeds
        // written after it.
        text += "Content-Length: " + String::number(body.asUTF8().getLength()) + "\n";
        text += String("\n");
        text += body + "\n";
    }
    text += String("\n");
    return text;
}

// --- Response

CIHTTPClient::Response::Response() : code(0), codeString(""), contentType(""), content(""), http11(false), error("") {}

// Takes header lines up to the first empty one, then everything behind it as content. Each failure
// goes through refuse, so a response with an error holds nothing else.
CIHTTPClient::Response::Response(const String& raw) : Response() {
    bool statusSeen = false;
    bool headerEnded = false;
    int pos = 0;
    const int length = raw.getLength();
    while (pos < length) {
        int lf = raw.indexOf('\n', pos);
        if (lf < 0) break;
        int end = lf;
        // Accepts CR LF as well as plain LF; end > pos keeps the look back inside this line.
        if (end > pos && raw.charAt(end - 1).value == '\r') --end;
        const int start = pos;
        pos = lf + 1;
        if (end == start) {
            headerEnded = true;
            break;
        }
        int blank = start;
        while (blank < end && raw.charAt(blank).value != ' ') ++blank;
        if (blank == end) continue;  // a line without a blank
        // "HTTP/1.1 200 OK" splits into "HTTP/1.1" and "200 OK". In a header line the key still
        // has its colon, as in "Server:", which is why the comparison below includes one.
        String key = slice(raw, start, blank);
        String rest = slice(raw, blank + 1, end);
        if (!statusSeen) {
            statusSeen = true;
            if (!key.startsWith(String("HTTP/"))) {
                refuse("the status line does not start with HTTP/");
                return;
            }
            http11 = key == String("HTTP/1.1");
            // The text after the code is optional: "404 Not Found" gives 404 and "Not Found", a
            // bare "404" gives an empty codeString.
            int textAt = rest.indexOf(' ');
            String codeText = textAt >= 0 ? slice(rest, 0, textAt) : rest;
            codeString = textAt >= 0 ? slice(rest, textAt + 1, rest.getLength()) : String("");
            bool threeDigits = codeText.getLength() == 3;
            for (int i = 0; threeDigits && i < 3; ++i)
                threeDigits = codeText.charAt(i).value >= '0' && codeText.charAt(i).value <= '9';
            // Three digits without a leading zero are exactly 100 to 999, so code 0 stays free to
            // mean that there is no usable answer.
            if (!threeDigits || codeText.charAt(0).value == '0') {
                refuse("the status code is not a number from 100 to 999");
                return;
            }
            code = codeText.toInt();
        } else if (equalsIgnoringCase(key, String("Content-Type:"))) {
            // "text/html; charset=utf-8" is stored as "text/html". The line goes to contentType
            // alone, so getHeaderField does not find it.
            int semicolon = rest.indexOf(';');
            contentType = semicolon >= 0 ? slice(rest, 0, semicolon) : rest;
        } else {
            String name = key.getLength() > 0 && key.charAt(key.getLength() - 1).value == ':'
                              ? slice(key, 0, key.getLength() - 1)
                              : key;
            headerFields.append(HeaderField(name, rest));
        }
    }
    if (!statusSeen) {
        refuse("no status line");
        return;
    }
    if (!headerEnded) {
        refuse("the header is cut off");
        return;
    }
    content = slice(raw, pos, length);
}

// The assignment drops all that was parsed, the old error included, so error must be set after it,
// and `why` must not refer to this object's own error.
void CIHTTPClient::Response::refuse(const String& why) {
    *this = Response();
    error = why;
}

int CIHTTPClient::Response::getCode() const { return code; }

String CIHTTPClient::Response::getCodeString() const { return codeString; }

String CIHTTPClient::Response::getContentType() const { return contentType; }

String CIHTTPClient::Response::getContent() const { return content; }

String CIHTTPClient::Response::getHeaderField(const String& name) const {
    // The first match wins when a field is repeated. A missing field and an empty one both give
    // "".
    for (int i = 0; i < headerFields.count(); ++i)
        if (equalsIgnoringCase(headerFields[i].name, name)) return headerFields[i].value;
    return String("");
}

const CIArray<CIHTTPClient::Response::HeaderField>& CIHTTPClient::Response::getHeaderFields() const {
    return headerFields;
}

bool CIHTTPClient::Response::isHTTP11() const { return http11; }

String CIHTTPClient::Response::getError() const { return error; }

// --- performing

CIHTTPClient::Response CIHTTPClient::getURL(const String& url) {
    // Escaped before Request splits it, so a blank in the path arrives as "%20" and passes
    // getProblem. Callers of getRequest must encode their URL themselves.
    return getRequest(Request(encodeURL(url), GET));
}

CIHTTPClient::Response CIHTTPClient::getURL(const String& url, const Request::PostData& fields) {
    return getRequest(Request(encodeURL(url), fields));
}

CIHTTPClient::Response CIHTTPClient::getRequest(const Request& request) {
    CILog* log = CILog::getDefaultLog();
    String problem = request.getProblem();
    if (!problem.isEmpty()) {
        log->info() << "[HTTP] Request refused: " << problem << CILog::endl;
        // Failures before a complete answer give an empty Response whose getError is empty too;
        // the reason is only in the log. Callers recognise them by code 0.
        return Response();
    }

    // Milliseconds as the client's microseconds (0: no limit), kept inside unsigned.
    const unsigned milliseconds = request.getTimeout() > 4000000u ? 4000000u : request.getTimeout();
    // At the cap this is 4000000000, still below the 32-bit maximum of 4294967295.
    const unsigned microseconds = milliseconds * 1000u;

    CITCPClient client;
    if (!client.connectTo(request.getHost(), (unsigned short)request.getPort(), microseconds)) return Response();

    typedef std::chrono::steady_clock Clock;
    // The clock starts after connectTo, which had the full time-out to itself, so the whole call
    // may take about twice the limit.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    // What is left of the time-out; false once it has passed.
    auto left = [&](unsigned& wait) {
        if (milliseconds == 0) {
            wait = 0;
            return true;
        }
        auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        // Must report false instead of handing on 0, because a wait of 0 means no limit.
        if (remaining <= 0) return false;
        wait = (unsigned)remaining;
        return true;
    };
    auto timedOut = [&]() {
        log->info() << "[HTTP] No complete answer from " << where(request) << " within " << milliseconds << " ms"
                    << CILog::endl;
        return Response();
    };

    CIStringBuffer<char> text = request.getHeader().asUTF8();
    unsigned wait = 0;
    if (!left(wait)) return timedOut();
    if (!client.write(text.get(), text.getLength(), wait)) {
        log->info() << "[HTTP] Sending the request to " << where(request) << " failed" << CILog::endl;
        return Response();
    }

    // Collected as bytes (a character may straddle two reads) and decoded once.
    std::string answer;
    char chunk[16384];
    for (;;) {
        // Taken anew in each round, so an answer that trickles in cannot stretch the deadline.
        if (!left(wait)) return timedOut();
        int ready = client.waitForWork(wait, 0);
        if (ready == 1) return timedOut();
        // 1 was the time-out and 2 means there is something to read; other results become -1 and
        // share the path of a failed read.
        int got = ready == 2 ? client.read(chunk, (int)sizeof chunk, 0) : -1;
        if (got < 0) {
            log->info() << "[HTTP] Reading the answer from " << where(request) << " failed" << CILog::endl;
            return Response();
        }
        if (got == 0) break;  // the server closed the connection: the answer is complete
        // Tested before appending, so the buffer does not grow past maxAnswerBytes; an answer of
        // exactly that length is accepted.
        if (answer.size() + (size_t)got > (size_t)maxAnswerBytes) {
            log->info() << "[HTTP] The answer from " << where(request) << " is longer than " << maxAnswerBytes
                        << " bytes: refused" << CILog::endl;
            return Response();
        }
        answer.append(chunk, (size_t)got);
    }

    Response response(String(answer.data(), (int)answer.size(), String::UTF8));
    if (!response.getError().isEmpty())
        log->info() << "[HTTP] Malformed answer from " << where(request) << ": " << response.getError()
                    << CILog::endl;
    return response;
}

}  // namespace core
