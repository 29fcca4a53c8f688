// MD5 message digest (RFC 1321) over the UTF-8 bytes of a text, and its hex form.
#pragma once

#include "ciString.h"

namespace core
{
    class CIMD5
    {
    public:
        CIMD5();                        // initialised, nothing hashed yet
        explicit CIMD5(const String& text);    // hashes the UTF-8 bytes up to the first zero byte and finalises

        void init();
        void update(unsigned char const* input, unsigned int length);
        void finalize();

        String asHEX() const;           // 32 lower-case hex digits
        const unsigned char* getDigest() const { return digest; }

        void transform(unsigned char const* block);
        static void encode(unsigned char* out, unsigned int const* in, unsigned int length);
        static void decode(unsigned int* out, unsigned char const* in, unsigned int length);

    private:
        unsigned char digest[16];
        unsigned int count[2];          // message length in bits, low word first
        unsigned int state[4];
        unsigned char buffer[64];
    };

    String ciMD5(const String& text);
}
