// MD5 message digest, RFC 1321.
#include "ciMD5.h"

#include <cstring>

namespace core
{
    namespace
    {
        // Computes a 16-byte digest of a byte stream fed in pieces of any size. update gathers
        // bytes in a 64-byte buffer and passes each full block to transform, which mixes it into
        // the four state words. finalize appends the padding and the message length, then writes
        // the state out as the digest, which asHEX turns into text. The order is init, any number
        // of update calls, finalize, then asHEX; the constructor taking a text runs all but the
        // last. Because finalize leaves the state words as they are, another message needs init
        // first.
        inline unsigned int rotl(unsigned int x, int n) { return (x << n) | (x >> (32 - n)); }

        // Reads little-endian whatever the host's byte order or the pointer's alignment: bytes 01
        // 02 03 04 give 0x04030201. The casts come before the shifts because a byte of 0x80 or
        // more shifted by 24 would not fit a signed int.
        inline unsigned int load32(const unsigned char* p)
        {
            return (unsigned int)p[0] | ((unsigned int)p[1] << 8) | ((unsigned int)p[2] << 16) |
                   ((unsigned int)p[3] << 24);
        }

        // The elements after the first are zero by the language rules. 64 bytes is also the
        // longest padding finalize can ask for.
        const unsigned char kPadding[64] = {0x80};
    }

    // The digest is cleared too, so asHEX before finalize gives 32 zero digits and not random
    // memory.
    CIMD5::CIMD5()
    {
        std::memset(digest, 0, sizeof(digest));
        std::memset(buffer, 0, sizeof(buffer));
        init();
    }

    // Hashes the UTF-8 form of the text, so the result does not depend on how String stores
    // characters. A null buffer skips update and yields the digest of the empty message.
    CIMD5::CIMD5(const String& text) : CIMD5()
    {
        CIStringBuffer<char> utf8 = text.asUTF8();
        const char* bytes = utf8.get();
        if (bytes)
            update((const unsigned char*)bytes, (unsigned int)std::strlen(bytes));
        finalize();
    }

    // The buffer needs no clearing here: the fill position is derived from count, so old bytes are
    // overwritten before a block is used.
    void CIMD5::init()
    {
        count[0] = count[1] = 0;
        state[0] = 0x67452301u;
        state[1] = 0xefcdab89u;
        state[2] = 0x98badcfeu;
        state[3] = 0x10325476u;
    }

    // count holds the message length in bits as a 64-bit number, low word first. For 100 bytes on
    // a fresh object, the first 64 go through the buffer and transform, and the last 36 stay in
    // the buffer for the next call.
    void CIMD5::update(unsigned char const* input, unsigned int length)
    {
        if (!input || length == 0)
            return;
        // The fill position must be taken before count is advanced: bits / 8 modulo 64.
        unsigned int index = (count[0] >> 3) & 0x3F;
        const unsigned int bits = length << 3;
        count[0] += bits;
        // An unsigned sum smaller than what was added has wrapped, so one is carried into the high
        // word.
        if (count[0] < bits)
            ++count[1];
        // Adds the three top bits that length << 3 pushed out: a length of 0x20000000 bytes gives
        // bits = 0 and adds 1 here.
        count[1] += length >> 29;

        const unsigned int partLength = 64 - index;
        unsigned int i = 0;
        if (length >= partLength)
        {
            std::memcpy(buffer + index, input, partLength);
            transform(buffer);
            // Whole blocks are hashed straight from the input without a copy; the condition holds
            // only while 64 bytes remain from i.
            for (i = partLength; i + 63 < length; i += 64)
                transform(input + i);
            index = 0;
        }
        // Keeps the tail for later. If no block was completed, i is 0 and the bytes are appended
        // after those already buffered.
        std::memcpy(buffer + index, input + i, length - i);
    }

    void CIMD5::finalize()
    {
        unsigned char bits[8];
        // The length is saved before padding, since the update calls below advance count as well.
        encode(bits, count, 8);
        const unsigned int index = (count[0] >> 3) & 0x3F;
        // Pads to 56 modulo 64, leaving 8 bytes for the length. Index 3 needs 53 bytes; index 60
        // has no room left and needs 60, running into another block. At least one byte is always
        // added: index 55 gives 1, index 56 gives 64.
        const unsigned int padLength = index < 56 ? 56 - index : 120 - index;
        update(kPadding, padLength);
        update(bits, 8);
        // Valid only now, as adding the 8 length bytes filled the block and ran the last
        // transform.
        encode(digest, state, 16);
        std::memset(buffer, 0, sizeof(buffer));
        count[0] = count[1] = 0;
    }

    String CIMD5::asHEX() const
    {
        static const char digits[] = "0123456789abcdef";
        char text[33];
        for (int i = 0; i < 16; ++i)
        {
            // High half first, so the byte 0xd4 prints as "d4".
            text[2 * i] = digits[digest[i] >> 4];
            text[2 * i + 1] = digits[digest[i] & 0x0F];
        }
        text[32] = 0;
        return String(text);
    }

// Expands to two statements and assigns to its first argument, so it needs plain variables and
// must not be the body of an unbraced if. The callers rotate the four names, so each step updates
// a different word using the one just computed.
#define CI_MD5_STEP(f, a, b, c, d, x, s, ac) \
    a += f(b, c, d) + (x) + (unsigned int)(ac); \
    a = rotl(a, s) + b;
// A bitwise choice without a branch: where x has a 1 the bit comes from y, elsewhere from z. G
// does the same with z choosing between x and y.
#define CI_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define CI_MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define CI_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define CI_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

    // Reads exactly 64 bytes from block, which may be the internal buffer or the caller's input.
    void CIMD5::transform(unsigned char const* block)
    {
        unsigned int x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = load32(block + 4 * i);
        // The steps work on copies because the old state is added to the result at the end,
        // chaining each block to those before it.
        unsigned int a = state[0], b = state[1], c = state[2], d = state[3];

        // Four rounds of 16 steps, each round using every word of x once in its own order: the
        // index advances by 1, 5, 3 and 7 modulo 16. Steps cannot be reordered, as each reads the
        // results of earlier ones.
        CI_MD5_STEP(CI_MD5_F, a, b, c, d, x[0], 7, 0xd76aa478)
        CI_MD5_STEP(CI_MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756)
        CI_MD5_STEP(CI_MD5_F, c, d, a, b, x[2], 17, 0x242070db)
        CI_MD5_STEP(CI_MD5_F, b, c, d, a, x[3], 22, 0xc1bdceee)
        CI_MD5_STEP(CI_MD5_F, a, b, c, d, x[4], 7, 0xf57c0faf)
        CI_MD5_STEP(CI_MD5_F, d, a, b, c, x[5], 12, 0x4787c62a)
        CI_MD5_STEP(CI_MD5_F, c, d, a, b, x[6], 17, 0xa8304613)
        CI_MD5_STEP(CI_MD5_F, b, c, d, a, x[7], 22, 0xfd469501)
        CI_MD5_STEP(CI_MD5_F, a, b, c, d, x[8], 7, 0x698098d8)
        CI_MD5_STEP(CI_MD5_F, d, a, b, c, x[9], 12, 0x8b44f7af)
        CI_MD5_STEP(CI_MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1)
        CI_MD5_STEP(CI_MD5_F, b, c, d, a, x[11], 22, 0x895cd7be)
        CI_MD5_STEP(CI_MD5_F, a, b, c, d, x[12], 7, 0x6b901122)
        CI_MD5_STEP(CI_MD5_F, d, a, b, c, x[13], 12, 0xfd987193)
        CI_MD5_STEP(CI_MD5_F, c, d, a, b, x[14], 17, 0xa679438e)
        CI_MD5_STEP(CI_MD5_F, b, c, d, a, x[15], 22, 0x49b40821)

        CI_MD5_STEP(CI_MD5_G, a, b, c, d, x[1], 5, 0xf61e2562)
        CI_MD5_STEP(CI_MD5_G, d, a, b, c, x[6], 9, 0xc040b340)
        CI_MD5_STEP(CI_MD5_G, c, d, a, b, x[11], 14, 0x265e5a51)
        CI_MD5_STEP(CI_MD5_G, b, c, d, a, x[0], 20, 0xe9b6c7aa)
        CI_MD5_STEP(CI_MD5_G, a, b, c, d, x[5], 5, 0xd62f105d)
        CI_MD5_STEP(CI_MD5_G, d, a, b, c, x[10], 9, 0x02441453)
        CI_MD5_STEP(CI_MD5_G, c, d, a, b, x[15], 14, 0xd8a1e681)
        CI_MD5_STEP(CI_MD5_G, b, c, d, a, x[4], 20, 0xe7d3fbc8)
        CI_MD5_STEP(CI_MD5_G, a, b, c, d, x[9], 5, 0x21e1cde6)
        CI_MD5_STEP(CI_MD5_G, d, a, b, c, x[14], 9, 0xc33707d6)
        CI_MD5_STEP(CI_MD5_G, c, d, a, b, x[3], 14, 0xf4d50d87)
        CI_MD5_STEP(CI_MD5_G, b, c, d, a, x[8], 20, 0x455a14ed)
        CI_MD5_STEP(CI_MD5_G, a, b, c, d, x[13], 5, 0xa9e3e905)
        CI_MD5_STEP(CI_MD5_G, d, a, b, c, x[2], 9, 0xfcefa3f8)
        CI_MD5_STEP(CI_MD5_G, c, d, a, b, x[7], 14, 0x676f02d9)
        CI_MD5_STEP(CI_MD5_G, b, c, d, a, x[12], 20, 0x8d2a4c8a)

        CI_MD5_STEP(CI_MD5_H, a, b, c, d, x[5], 4, 0xfffa3942)
        CI_MD5_STEP(CI_MD5_H, d, a, b, c, x[8], 11, 0x8771f681)
        CI_MD5_STEP(CI_MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122)
        CI_MD5_STEP(CI_MD5_H, b, c, d, a, x[14], 23, 0xfde5380c)
        CI_MD5_STEP(CI_MD5_H, a, b, c, d, x[1], 4, 0xa4beea44)
        CI_MD5_STEP(CI_MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9)
        CI_MD5_STEP(CI_MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60)
        CI_MD5_STEP(CI_MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70)
        CI_MD5_STEP(CI_MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6)
        CI_MD5_STEP(CI_MD5_H, d, a, b, c, x[0], 11, 0xeaa127fa)
        CI_MD5_STEP(CI_MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085)
        CI_MD5_STEP(CI_MD5_H, b, c, d, a, x[6], 23, 0x04881d05)
        CI_MD5_STEP(CI_MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039)
        CI_MD5_STEP(CI_MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5)
        CI_MD5_STEP(CI_MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8)
        CI_MD5_STEP(CI_MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665)

        CI_MD5_STEP(CI_MD5_I, a, b, c, d, x[0], 6, 0xf4292244)
        CI_MD5_STEP(CI_MD5_I, d, a, b, c, x[7], 10, 0x432aff97)
        CI_MD5_STEP(CI_MD5_I, c, d, a, b, x[14], 15, 0xab9423a7)
        CI_MD5_STEP(CI_MD5_I, b, c, d, a, x[5], 21, 0xfc93a039)
        CI_MD5_STEP(CI_MD5_I, a, b, c, d, x[12], 6, 0x655b59c3)
        CI_MD5_STEP(CI_MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92)
        CI_MD5_STEP(CI_MD5_I, c, d, a, b, x[10], 15, 0xffeff47d)
        CI_MD5_STEP(CI_MD5_I, b, c, d, a, x[1], 21, 0x85845dd1)
        CI_MD5_STEP(CI_MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4f)
        CI_MD5_STEP(CI_MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0)
        CI_MD5_STEP(CI_MD5_I, c, d, a, b, x[6], 15, 0xa3014314)
        CI_MD5_STEP(CI_MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1)
        CI_MD5_STEP(CI_MD5_I, a, b, c, d, x[4], 6, 0xf7537e82)
        CI_MD5_STEP(CI_MD5_I, d, a, b, c, x[11], 10, 0xbd3af235)
        CI_MD5_STEP(CI_MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bb)
        CI_MD5_STEP(CI_MD5_I, b, c, d, a, x[9], 21, 0xeb86d391)

        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    }

#undef CI_MD5_STEP
#undef CI_MD5_F
#undef CI_MD5_G
#undef CI_MD5_H
#undef CI_MD5_I

    // length counts bytes, not words, and should be a multiple of 4, since a remainder is not
    // written. Low byte first: 0x67452301 becomes 01 23 45 67.
    void CIMD5::encode(unsigned char* out, unsigned int const* in, unsigned int length)
    {
        for (unsigned int i = 0, j = 0; j + 3 < length; ++i, j += 4)
        {
            out[j] = (unsigned char)(in[i] & 0xFF);
            out[j + 1] = (unsigned char)((in[i] >> 8) & 0xFF);
            out[j + 2] = (unsigned char)((in[i] >> 16) & 0xFF);
            out[j + 3] = (unsigned char)((in[i] >> 24) & 0xFF);
        }
    }

    // The reverse of encode; length is again in bytes, so out needs length / 4 words.
    void CIMD5::decode(unsigned int* out, unsigned char const* in, unsigned int length)
    {
        for (unsigned int i = 0, j = 0; j + 3 < length; ++i, j += 4)
            out[i] = load32(in + j);
    }

    String ciMD5(const String& text)
    {
        return CIMD5(std::move(text)).asHEX();
    }
}
