// Textures on real GL: upload and read-back per channel type, internal formats,
// compression, delayed creation, re-upload at the next bind, units and filters.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <type_traits>
#include <vector>

#include "ciBitmap.h"
#include "ciLog.h"
#include "ciShader.h"
#include "ciTexture.h"
#include "glContext.h"
#include "ciOpenGLObjects.h"

using core::CIBitmap;
using core::CIBitmapChannel;
using core::CITexture;
using testsupport::GLTest;

namespace {

// Checked at compile time, for construction and assignment separately, so allowing either one
// again stops the build.
static_assert(!std::is_copy_constructible<CITexture>::value, "a copy would free the device texture twice");
static_assert(!std::is_copy_assignable<CITexture>::value, "a copy would free the device texture twice");

// A w x h bitmap with one channel of the given kind; pixel (x, y) gets
// (x * 40, y * 40, 200, 255) / 255.
CIBitmap* gradient(CIBitmapChannel::Type type, CIBitmapChannel::Name name, int w, int h) {
    // The caller gets a new bitmap. The tests hand it straight to a texture and do not delete it
    // themselves.
    CIBitmap* b = new CIBitmap();
    b->addChannel(type, name);
    b->setSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The cast wraps from 7 on: 7 * 40 = 280 becomes 24. The 5 x 3 images stay below that
            // with at most 160 and 80; the 8 x 8 ones do wrap, and their test looks at the
            // constant blue alone.
            core::CIColor4ub c((unsigned char)(x * 40), (unsigned char)(y * 40), 200, 255);
            b->getMainChannel()->set(x, y, &c);
        }
    return b;
}

// The cast is unchecked, and the texture must already have its device object. Tests that need a
// name therefore make sure of the texture first.
GLuint nameOf(CITexture& t) { return static_cast<core::CIOpenGLTextureObject*>(t.getTexture())->getName(); }

// Reads level 0 as four bytes per pixel, whatever the stored format. It binds the raw GL name and
// not the texture object, because bind() would carry out a pending upload and hide the state under
// test. It works for 2D targets and leaves the texture bound to the active unit.
std::vector<unsigned char> readBack(CITexture& t) {
    std::vector<unsigned char> out((size_t)t.getWidth() * t.getHeight() * 4);
    glBindTexture(GL_TEXTURE_2D, nameOf(t));
    // With no padding, pixel (x, y) starts at (y * width + x) * 4, and the buffer is just large
    // enough. An alignment of 8 would stretch the 20-byte rows of a 5-pixel image to 24 and write
    // past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Asks for a property of the stored image at level 0, such as its size or format. Like readBack,
// it binds the raw name so that no pending upload is triggered.
GLint levelParameter(CITexture& t, GLenum which) {
    GLint v = 0;
    glBindTexture(GL_TEXTURE_2D, nameOf(t));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &v);
    return v;
}

// Asks for a property of the whole texture, such as a filter or wrap mode, and leaves the texture
// bound, which one test below makes use of.
GLint texParameter(CITexture& t, GLenum which) {
    GLint v = 0;
    glBindTexture(GL_TEXTURE_2D, nameOf(t));
    glGetTexParameteriv(GL_TEXTURE_2D, which, &v);
    return v;
}

class Texture : public GLTest {};

// Every channel type and layout uploads with its own GL type; what comes back is
// the bitmap, row 0 first.
TEST_F(Texture, ChannelsUploadAndReadBack) {
    struct Case {
        CIBitmapChannel::Type type;
        CIBitmapChannel::Name name;
        bool alphaOnly;
    } cases[] = {
        {CIBitmapChannel::UnsignedByte, CIBitmapChannel::RGBA, false},
        {CIBitmapChannel::UnsignedByte, CIBitmapChannel::RGB, false},
        {CIBitmapChannel::Half, CIBitmapChannel::RGBA, false},
        {CIBitmapChannel::Float, CIBitmapChannel::RGBA, false},
        {CIBitmapChannel::Float, CIBitmapChannel::RGB, false},
        {CIBitmapChannel::UnsignedByte, CIBitmapChannel::Single, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " name " << c.name);
        // The bitmap constructor uploads at once. The odd 5 x 3 size gives RGB byte rows of 15
        // bytes, which come out skewed if the upload assumes rows padded to four.
        CITexture t(gradient(c.type, c.name, 5, 3), CITexture::CompressionNone, CITexture::FilterNearest,
                    CITexture::FilterNearest, CITexture::WrapClamp, CITexture::WrapClamp);
        // Fatal on failure, since the helpers below need an existing GL name.
        ASSERT_TRUE(t.isTexture());
        EXPECT_EQ(t.getWidth(), 5);
        EXPECT_EQ(t.getHeight(), 3);
        // The internal format is RGBA8 for each of these layouts, including RGB, float and the
        // single channel; the channel affects just the format and type of the upload.
        EXPECT_EQ(levelParameter(t, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
        const std::vector<unsigned char> px = readBack(t);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const unsigned char* p = &px[((size_t)y * 5 + x) * 4];
                if (c.alphaOnly) {
                    // A single channel is alpha: its one component is the red of the colour.
                    EXPECT_EQ(p[3], x * 40) << x << "," << y;
                    // The colour parts say nothing about a bitmap that has alpha alone, so they
                    // are not compared.
                    continue;
                }
                // Half and float values are converted to bytes on the way, which may round by one
                // step.
                EXPECT_NEAR(p[0], x * 40, 1) << x << "," << y;
                EXPECT_NEAR(p[1], y * 40, 1) << x << "," << y;
                EXPECT_NEAR(p[2], 200, 1);
                // Holds for the RGB cases too: GL fills a missing alpha with 1, read back as 255.
                EXPECT_EQ(p[3], 255);
            }
    }
}

TEST_F(Texture, InternalFormatsAndEmptyImages) {
    struct Case {
        CITexture::InternalFormat format;
        GLint expected;
        // The size query names a component the format really has. Its bit count shows what the
        // driver stored, where the format name shows what was asked for.
        GLenum sizeQuery;
        GLint bits;
    } cases[] = {
        {CITexture::FormatRGBA8, GL_RGBA8, GL_TEXTURE_RED_SIZE, 8},
        {CITexture::FormatRGB8, GL_RGB8, GL_TEXTURE_GREEN_SIZE, 8},
        {CITexture::FormatDepth24, GL_DEPTH_COMPONENT24, GL_TEXTURE_DEPTH_SIZE, 24},
        {CITexture::FormatDepth32, GL_DEPTH_COMPONENT32, GL_TEXTURE_DEPTH_SIZE, 32},
        {CITexture::FormatDepth24Stencil8, GL_DEPTH24_STENCIL8, GL_TEXTURE_STENCIL_SIZE, 8},
        {CITexture::FormatRGBA32F, GL_RGBA32F, GL_TEXTURE_RED_SIZE, 32},
        {CITexture::FormatAlpha, GL_ALPHA, GL_TEXTURE_ALPHA_SIZE, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        // No bitmap is given, so storage is created with undefined contents; the test looks at
        // format and size but not at pixels.
        CITexture t(CITexture::Target2D, c.format, 16, 8, CITexture::FilterNearest, CITexture::FilterNearest,
                    CITexture::WrapClamp, CITexture::WrapClamp, true);
        ASSERT_TRUE(t.isTexture());
        EXPECT_EQ(levelParameter(t, GL_TEXTURE_INTERNAL_FORMAT), c.expected);
        EXPECT_EQ(levelParameter(t, GL_TEXTURE_WIDTH), 16);
        EXPECT_EQ(levelParameter(t, GL_TEXTURE_HEIGHT), 8);
        EXPECT_EQ(levelParameter(t, c.sizeQuery), c.bits);
    }
}

TEST_F(Texture, CompressedFormats) {
    // Without the extension the formats below do not exist, so the test stops here instead of
    // failing in each case.
    ASSERT_TRUE(epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc"));
    struct Case {
        CITexture::Compression compression;
        GLint expected;
    } cases[] = {
        {CITexture::CompressionDXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
        {CITexture::CompressionDXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
        {CITexture::CompressionDXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "compression " << c.compression);
        // 8 x 8 pixels make 2 x 2 blocks of 4 x 4, so no block is cut off at an edge.
        CITexture t(gradient(CIBitmapChannel::UnsignedByte, CIBitmapChannel::RGBA, 8, 8), c.compression,
                    CITexture::FilterLinear, CITexture::FilterLinear, CITexture::WrapRepeat, CITexture::WrapRepeat);
        EXPECT_TRUE(t.isCompressed());
        EXPECT_EQ(levelParameter(t, GL_TEXTURE_COMPRESSED), GL_TRUE);
        EXPECT_EQ(levelParameter(t, GL_TEXTURE_INTERNAL_FORMAT), c.expected);
        // Block compression keeps a flat colour: the blue plane is 200 everywhere.
        const std::vector<unsigned char> px = readBack(t);
        // The first and last pixel lie in different blocks. Endpoint colours have 5 bits for blue,
        // in steps of about 8, hence the tolerance.
        EXPECT_NEAR(px[2], 200, 8);
        EXPECT_NEAR(px[(7 * 8 + 7) * 4 + 2], 200, 8);
    }
}

// A zero-size texture is a valid empty image; its coordinates do not divide by zero.
TEST_F(Texture, ZeroSize) {
    CITexture t(CITexture::Target2D, CITexture::FormatRGBA8, 0, 0, CITexture::FilterLinear,
                CITexture::FilterLinear, CITexture::WrapRepeat, CITexture::WrapRepeat, true);
    EXPECT_TRUE(t.isTexture());
    EXPECT_EQ(levelParameter(t, GL_TEXTURE_WIDTH), 0);
    // Dividing 3 and 4 by a size of 0 would give infinity; the answer has to be 0 for both
    // coordinates.
    const core::CIPoint<float> p = t.getTexCoordRect(3, 4);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
}

TEST_F(Texture, TexCoordsByTargetAndFlip) {
    // A 2D target gives coordinates from 0 to 1, a rectangle target gives texels. In a 256 x 128
    // image, x = 64 is 64 / 256 = 0.25 or plain 64. A flip counts from the far edge: y = 32
    // becomes 128 - 32 = 96.
    struct Case {
        CITexture::Target target;
        bool flipH, flipV;
        int x, y;
        float ex, ey;
    } cases[] = {
        {CITexture::Target2D, true, true, 0, 0, 1, 1},
        {CITexture::TargetRectangle, true, true, 0, 0, 256, 128},
        {CITexture::Target2D, false, false, 64, 32, 0.25f, 0.25f},
        {CITexture::TargetRectangle, false, true, 64, 32, 64, 96},
    };
    for (const Case& c : cases) {
        // The last argument, false, creates no GL texture, so this is arithmetic on the stored
        // size and flags.
        CITexture t(c.target, CITexture::FormatRGBA8, 256, 128, CITexture::FilterNearest, CITexture::FilterNearest,
                    CITexture::WrapClamp, CITexture::WrapClamp, false);
        t.setFlipHorizontal(c.flipH);
        t.setFlipVertical(c.flipV);
        const core::CIPoint<float> p = t.getTexCoordRect(c.x, c.y);
        EXPECT_FLOAT_EQ(p.x, c.ex);
        EXPECT_FLOAT_EQ(p.y, c.ey);
    }
}

// Mipmap filters are legal minification filters only; as magnification filters they
// become their base filter.
TEST_F(Texture, FiltersAndWraps) {
    struct Case {
        CITexture::Filter filter;
        GLint min, mag;
    } cases[] = {
        {CITexture::FilterLinear, GL_LINEAR, GL_LINEAR},
        {CITexture::FilterNearest, GL_NEAREST, GL_NEAREST},
        {CITexture::FilterNearestMipmapNearest, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
        {CITexture::FilterLinearMipmapNearest, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
        {CITexture::FilterNearestMipmapLinear, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
        {CITexture::FilterLinearMipmapLinear, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter);
        // The same filter goes in for both directions. GL refuses a mipmap filter for
        // magnification with an error, which the fixture would report. The two wrap modes differ,
        // so swapped S and T would show.
        CITexture t(CITexture::Target2D, CITexture::FormatRGBA8, 4, 4, c.filter, c.filter, CITexture::WrapClamp,
                    CITexture::WrapRepeat, true);
        EXPECT_EQ(texParameter(t, GL_TEXTURE_MIN_FILTER), c.min);
        EXPECT_EQ(texParameter(t, GL_TEXTURE_MAG_FILTER), c.mag);
        EXPECT_EQ(texParameter(t, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(texParameter(t, GL_TEXTURE_WRAP_T), GL_REPEAT);
    }
    CITexture m(gradient(CIBitmapChannel::UnsignedByte, CIBitmapChannel::RGBA, 4, 4), CITexture::CompressionNone,
                CITexture::FilterLinear, CITexture::FilterLinear, CITexture::WrapRepeat, CITexture::WrapRepeat);
    // Building the mipmaps also changes the minification filter, which was plain linear; otherwise
    // the new levels would never be sampled.
    m.createMipmaps();
    EXPECT_EQ(texParameter(m, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    GLint w = 0;
    // Uses the texture that texParameter has just bound. Level 2 of a 4-pixel image is 4, 2, 1
    // pixels wide in turn, so 1 shows that the chain goes down to the end.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 1);
}

// Delayed creation makes the device texture at the first bind; a pending re-upload
// happens at the next bind only, also when the bitmap changed size.
TEST_F(Texture, DelayedCreationAndReuploadAtNextBind) {
    CITexture t;
    // Set before the bitmap is given, so that handing it over does not create the device texture
    // yet.
    t.setDelayLoad(true);
    t.setBitmap(gradient(CIBitmapChannel::UnsignedByte, CIBitmapChannel::RGBA, 2, 2));
    EXPECT_FALSE(t.isTexture());
    t.bind();
    ASSERT_TRUE(t.isTexture());
    EXPECT_EQ(readBack(t)[0], 0);

    core::CIColor4ub red(255, 0, 0, 255);
    // Changes the bitmap in memory; the device texture keeps the old pixel until an upload.
    t.getBitmap()->getMainChannel()->set(0, 0, &red);
    t.updateFromBufferAtNextBind();
    // Holds because readBack binds the raw name. Binding through the texture object here would run
    // the upload.
    EXPECT_EQ(readBack(t)[0], 0) << "nothing before the bind";
    t.bind();
    EXPECT_EQ(readBack(t)[0], 255);
    EXPECT_FALSE(t.isUpdatePending());

    // A grown bitmap gets a new image of its size instead of a refused partial upload.
    t.getBitmap()->setSize(3, 2);
    // The red pixel is put in the new column, outside the old 2 x 2 image, so it can arrive only
    // if the image has really grown.
    t.getBitmap()->getMainChannel()->set(2, 1, &red);
    t.updateFromBufferAtNextBind();
    t.bind();
    EXPECT_EQ(levelParameter(t, GL_TEXTURE_WIDTH), 3);
    // Pixel (2, 1) of a 3-pixel row is number 1 * 3 + 2 = 5, so its red is byte 20.
    EXPECT_EQ(readBack(t)[(1 * 3 + 2) * 4], 255);

    t.clearBitmapAfterUpdate();
    // This uploads immediately, without waiting for a bind, and then drops the bitmap. The device
    // texture outlives it.
    t.updateFromBuffer();
    EXPECT_FALSE(t.hasBitmap());
    EXPECT_TRUE(t.isTexture());
}

TEST_F(Texture, UnitsAndTheShaderUniform) {
    core::CIVertexShader vs(core::String("void main() { gl_Position = ftransform(); }"));
    // Both samplers feed the output, because a linker may remove an unused uniform and its
    // location would then be -1.
    core::CIPixelShader ps(core::String(
        "uniform sampler2D texture; uniform sampler2D second;\n"
        "void main() { gl_FragColor = texture2D(texture, vec2(0.5)) + texture2D(second, vec2(0.5)); }"));
    core::CIShader shader;
    shader.setVertexShader(&vs);
    shader.setPixelShader(&ps);
    shader.combineAndLink();
    ASSERT_FALSE(shader.hasError()) << shader.getError().asChar();

    CITexture a(CITexture::Target2D, CITexture::FormatRGBA8, 2, 2, CITexture::FilterNearest,
                CITexture::FilterNearest, CITexture::WrapClamp, CITexture::WrapClamp, true);
    CITexture b(CITexture::Target2D, CITexture::FormatRGBA8, 2, 2, CITexture::FilterNearest,
                CITexture::FilterNearest, CITexture::WrapClamp, CITexture::WrapClamp, true);
    // The unit counter is shared by all textures, so it is reset before units are handed out. The
    // three calls below take units 0, 1 and 2, which leaves 3 as the next.
    CITexture::resetTMU();
    a.bindToNextTMU(&shader, core::String("texture"));
    b.bindToNextTMU(&shader, core::String("second"));
    // The same texture may occupy a second unit. The sampler follows the latest call, so "second"
    // ends at 2.
    b.bindToNextTMU(&shader, core::String("second"));
    EXPECT_EQ(CITexture::getNextTMU(), 3);
    GLint bound = 0, active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0) << "unit 0 is selected again";
    // The binding query answers for the active unit, so unit 2 has to be selected for it and unit
    // 0 restored afterwards.
    glActiveTexture(GL_TEXTURE2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, nameOf(b));
    glActiveTexture(GL_TEXTURE0);

    GLint value = -1;
    const GLuint program = static_cast<core::CIOpenGLShaderObject*>(shader.getShader())->getName();
    glGetUniformiv(program, glGetUniformLocation(program, "second"), &value);
    EXPECT_EQ(value, 2);
    // A plain bind with a shader current names unit 0 in "texture", whatever was set before.
    a.bindToTMU(1, &shader, core::String("texture"));
    shader.bind();
    a.bind();
    glGetUniformiv(program, glGetUniformLocation(program, "texture"), &value);
    EXPECT_EQ(value, 0);
    shader.unbind();
}

TEST_F(Texture, MissingFileLogsAndStaysEmpty) {
    const core::String path("/nonexistent/folder/missing.png");
    // The constructor does not throw for a missing file; it leaves size 0 and no device texture.
    CITexture t(path, CITexture::CompressionNone);
    EXPECT_EQ(t.getWidth(), 0);
    EXPECT_EQ(t.getHeight(), 0);
    EXPECT_FALSE(t.isTexture());
    // With delayed loading on, the bind creates the texture even though there is no bitmap.
    t.setDelayLoad(true);
    t.bind();   // an empty texture of size 0
    EXPECT_TRUE(t.isTexture());
}

TEST_F(Texture, SizeChangesReallocateOnlyExistingTextures) {
    CITexture t(CITexture::Target2D, CITexture::FormatRGBA8, 4, 4, CITexture::FilterNearest,
                CITexture::FilterNearest, CITexture::WrapClamp, CITexture::WrapClamp, false);
    EXPECT_FALSE(t.isTexture());
    // Without a device texture the new size is just remembered. Creating it here would defeat the
    // caller's choice to wait.
    t.setSize(8, 8);
    EXPECT_FALSE(t.isTexture());
    t.createTexture();
    // Now that the texture exists, the same call must give it new storage at once, as the driver's
    // own size shows.
    t.setSize(16, 2);
    EXPECT_EQ(levelParameter(t, GL_TEXTURE_WIDTH), 16);
    EXPECT_EQ(levelParameter(t, GL_TEXTURE_HEIGHT), 2);
}

}  // namespace
