// CIHTTPClient: one HTTP/1.0 request at a time (GET, or POST of form fields),
// synchronously on the calling thread over a fresh TCP connection; the answer is
// read until the server closes the connection. No TLS, redirects, chunks or
// persistent connections. Meant for worker threads: every wait stops on terminate().
#pragma once

#include "ciArray.h"
#include "ciString.h"

namespace core {

class CIHTTPClient {
public:
    enum Method { GET = 0, POST = 1 };

    // The largest answer taken (header and body); a longer one fails the request.
    static const int maxAnswerBytes = 1 << 20;
    // Default time-out of the connect and, separately, of sending the request and
    // receiving the whole answer, in milliseconds.
    static const unsigned defaultTimeout = 10000;

    class Request {
    public:
        class PostValue {
        public:
            PostValue() {}
            PostValue(const String& name, const String& value) : name(name), value(value) {}
            String name;
            String value;
        };

        // Name and value pairs, kept in the order they were appended.
        class PostData {
        public:
            void append(const String& name, const String& value) { values.append(PostValue(name, value)); }
            int count() const { return values.count(); }
            const PostValue& get(int index) const { return values[index]; }

            CIArray<PostValue> values;
        };

        Request();  // GET of "/" on port 80, no host yet
        Request(const String& url, Method method);
        Request(const String& url, const PostData& fields);  // a POST

        // Splits "[http://]host[:port][/path]". Returns false, and the request
        // refuses to be sent, for another scheme, a port outside 1..65535 or no host.
        bool setURL(const String& url);
        void setMethod(Method method);
        Method getMethod() const;
        String getHost() const;
        int getPort() const;
        String getPath() const;
        const PostData& getPostData() const;
        const PostData& getFields() const;
        void addPost(const String& name, const String& value);   // a form field
        void addField(const String& name, const String& value);  // an extra header line

        // Milliseconds for the connect, and again for sending and answering.
        void setTimeout(unsigned milliseconds);
        unsigned getTimeout() const;

        // Why the request cannot be sent (a URL refused, a line break or other
        // control character in the host, path or a header field); empty when it can.
        String getProblem() const;
        bool isValid() const { return getProblem().isEmpty(); }

        // The request text: lines end with LF; a POST carries its form body.
        String getHeader() const;
        // The form body: name=value pairs joined by "&", form-encoded.
        String getBody() const;

    private:
        Method method;
        String host;
        String path;
        int port;
        PostData postData;
        PostData fields;
        unsigned timeout;
        String urlProblem;  // from setURL; empty when the URL was taken
    };

    class Response {
    public:
        class HeaderField {
        public:
            HeaderField() {}
            HeaderField(const String& name, const String& value) : name(name), value(value) {}
            String name;
            String value;
        };

        Response();  // the empty answer: code 0
        // Parses a whole answer. Header lines end with LF or CR LF; the first one
        // with a blank is the status line ("HTTP/x.y", a code from 100 to 999,
        // the text); the header ends at the first empty line and the rest is the body.
        // An answer without that shape gives the empty answer and getError().
        explicit Response(const String& raw);

        int getCode() const;             // 0: no answer, or an answer refused
        String getCodeString() const;
        String getContentType() const;   // without parameters (";" onward)
        String getContent() const;
        // The value of the first field of that name (ASCII case ignored); else empty.
        String getHeaderField(const String& name) const;
        const CIArray<HeaderField>& getHeaderFields() const;
        bool isHTTP11() const;
        // Why the answer was refused; empty for a parsed one and for no answer.
        String getError() const;

    private:
        void refuse(const String& why);

        int code;
        String codeString;
        String contentType;
        CIArray<HeaderField> headerFields;
        String content;
        bool http11;
        String error;
    };

    static Response getURL(const String& url);
    static Response getURL(const String& url, const Request::PostData& fields);
    // Performs the request. Code 0 when it was refused, the connection failed or
    // timed out, the answer was too long, cut off by an error or malformed.
    static Response getRequest(const Request& request);

    // Keeps letters, digits and "!#$%&'()*+,/:;=?@[]-_.~"; every other character
    // becomes "%XX": its code point up to 255, else each byte of its UTF-8 form.
    static String encodeURL(const String& url);
    static bool isValidChar(String::Char c);
};

}  // namespace core
