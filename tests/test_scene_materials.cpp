// Materials: parameters and blending, the material library, pass lists, binding in
// the scene's passes, and the software shading of Lambert and Phong pixels (by hand
// and against numpy), including the inputs that used to give NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ciLight.h"
#include "ciLog.h"
#include "ciPolyObject.h"
#include "ciSceneManager.h"
#include "ciTexture.h"
#include "ciTransform.h"
#include "mtSurfaceShader.h"
#include "recordingRenderer.h"
#include "testSupport.h"
#include "test_scene_support.h"

using core::CIBase;
using core::CIColor4f;
using core::CIEulerTransform;
using core::CILight;
using core::CIMaterial;
using core::CIMaterialLibrary;
using core::CIPointLight;
using core::CIPolyObject;
using core::CIRenderer;
using core::CISceneManager;
using core::CITexture;
using core::MTLambert;
using core::MTPhong;
using core::MTSurfaceShader;
using core::MTVarying;
using core::String;
using scenetest::V;
using testsupport::CurrentRecordingRenderer;
using testsupport::RecordingRenderer;

namespace {

// Lines of the default log while a body runs.
class LogLines : public core::CILogger {
public:
    // Built and registered on the first call and then kept for the rest of the process, so
    // addLogger runs once however many tests use it and the default log's pointer to it stays
    // valid.
    static LogLines& get() {
        static LogLines* const lines = [] {
            LogLines* l = new LogLines();
            core::CILog::getDefaultLog()->addLogger(l);
            return l;
        }();
        return *lines;
    }
    // Both buffers are emptied before the body runs, so text logged earlier cannot leak into the
    // result. Text not yet ended by newLine stays in current and is not returned.
    std::vector<std::string> during(const std::function<void()>& body) {
        lines.clear();
        current.clear();
        body();
        return lines;
    }
    // A message may arrive in several pieces: print joins them in current, and newLine turns the
    // joined text into one entry.
    void print(core::CILog::VerboseLevel, String text) override { current += text.asChar(); }
    void newLine(core::CILog::VerboseLevel) override {
        lines.push_back(current);
        current.clear();
    }

private:
    std::vector<std::string> lines;
    std::string current;
};

// A renderer that answers getMaterialShader and keeps the pass lists it was asked for.
class PassRecordingRenderer : public RecordingRenderer {
public:
    // An empty request is recorded too, as an empty entry. Returning null means the materials
    // under test get no shader from this renderer.
    core::CIShader* getMaterialShader(core::CIArray<String> passes) override {
        std::vector<std::string> names;
        for (const String& p : passes) names.push_back(p.asChar());
        asked.push_back(names);
        return nullptr;
    }
    std::vector<std::vector<std::string>> asked;
};

// The normal is stored as given, not normalised, so that tests can pass long or zero normals and
// see how the shading copes with them.
MTVarying pixelAt(const V& position, const V& normal) {
    MTVarying v;
    v.position.value = position;
    v.normal.value = normal;
    return v;
}

// A tolerance of 0 asks for exact equality. A NaN in either colour fails the check at any
// tolerance.
void expectColor(const CIColor4f& got, const CIColor4f& want, float tol, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << ", channel " << i;
}

bool finite(const CIColor4f& c) {
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(c[i])) return false;
    return true;
}

}  // namespace

TEST(Materials, ParametersAndBlending) {
    // Declared before the materials, so it is destroyed after them.
    CurrentRecordingRenderer r;
    MTSurfaceShader surface;
    EXPECT_FALSE(surface.needBlending());
    surface.setParam(String("opacity"), 1, 1, 1);
    EXPECT_FALSE(surface.needBlending());
    // One channel below 1 is enough to turn blending on, here blue at 0.5.
    surface.setParam(String("opacity"), 1, 1, 0.5f);
    EXPECT_TRUE(surface.needBlending());
    struct Case {
        float r, g, b, a;
        bool blends;
    } opacities[] = {{1, 1, 1, 1, false}, {1, 1, 1, 0.5f, true}, {0, 1, 1, 1, true}, {1, NAN, 1, 1, true}};
    // The NaN row must count as blending. A plain "less than 1" test would miss it, because
    // ordered comparisons with NaN are false.
    for (const Case& c : opacities) {
        surface.setOpacity(c.r, c.g, c.b, c.a);
        EXPECT_EQ(surface.needBlending(), c.blends) << c.r << " " << c.g << " " << c.b << " " << c.a;
    }
    // Alpha is applied only while blending: (1, 1, 1, 0.5) halves every channel.
    surface.setOpacity(1, 1, 1, 0.5f);
    CIColor4f c(0.8f, 0.6f, 0.4f, 1);
    surface.applyAlpha(c, core::CIPoint<float>());
    // The wanted colour is the channel-by-channel product with the opacity: 0.8, 0.6 and 0.4 times
    // 1, and alpha 1 times 0.5.
    expectColor(c, CIColor4f(0.8f, 0.6f, 0.4f, 0.5f), 1e-6f, "alpha");

    MTPhong phong;
    // The specular exponent is the reciprocal of the shininess: the default 0.2 gives 5, and 0.5
    // below gives 2.
    EXPECT_FLOAT_EQ(phong.getShininess(), 0.2f);
    EXPECT_FLOAT_EQ(phong.getSpecularExponent(), 5);
    phong.setParam(String("shininess"), 0.5f);
    EXPECT_FLOAT_EQ(phong.getShininess(), 0.5f);
    EXPECT_FLOAT_EQ(phong.getSpecularExponent(), 2);
    // Zero, negative or non-finite shininess would make the exponent infinite or NaN.
    struct Refused {
        float value;
        const char* line;
    } refused[] = {{0.0f, "[MTPhong] Shininess 0.0 refused: it must be above 0"},
                   {-1.0f, "[MTPhong] Shininess -1.0 refused: it must be above 0"},
                   {NAN, "[MTPhong] Shininess nan refused: it must be above 0"},
                   {INFINITY, "[MTPhong] Shininess inf refused: it must be above 0"}};
    // A refused value must leave the last accepted one in place, so the shininess stays 0.5 and
    // does not fall back to the default 0.2. Exactly one log line is expected per refusal.
    for (const Refused& bad : refused) {
        const std::vector<std::string> lines =
            LogLines::get().during([&] { phong.setParam(String("shininess"), bad.value); });
        EXPECT_EQ(lines, std::vector<std::string>{bad.line});
        EXPECT_FLOAT_EQ(phong.getShininess(), 0.5f);
        EXPECT_FLOAT_EQ(phong.getSpecularExponent(), 2);
    }
    phong.setParam(String("diffuse"), 0.1f, 0.2f, 0.3f);
    phong.setParam(String("ambient"), 0.4f, 0.5f, 0.6f);
    phong.setParam(String("specular"), 0.7f, 0.8f, 0.9f);
    // Set after the three real colours and before they are checked, so an unknown name that
    // overwrote one of them would show up as a 9.
    phong.setParam(String("unknown"), 9, 9, 9);
    expectColor(phong.getDiffuseColor(), CIColor4f(0.1f, 0.2f, 0.3f, 1), 0, "diffuse");
    expectColor(phong.getAmbientColor(), CIColor4f(0.4f, 0.5f, 0.6f, 1), 0, "ambient");
    expectColor(phong.getSpecularColor(), CIColor4f(0.7f, 0.8f, 0.9f, 1), 0, "specular");
}

TEST(Materials, LibraryMakesTheThreeTypesByExactName) {
    CurrentRecordingRenderer r;
    struct Case {
        const char* type;
        int kind;   // 0 none, 1 surface, 2 lambert, 3 phong
    } cases[] = {{"phong", 3}, {"lambert", 2}, {"surface", 1}, {"Phong", 0}, {"", 0}, {"phong ", 0}};
    for (const Case& c : cases) {
        CIMaterial* m = nullptr;
        // The log lines are dropped here; what counts is the type of the result. Names are matched
        // with case and trailing spaces, so "Phong" and "phong " make none of the three types.
        LogLines::get().during([&] { m = CIMaterialLibrary::createMaterial(String(c.type)); });
        int kind = 0;
        // The casts run from the most specific type to the most general, because a cast to a base
        // class also succeeds on an object of a derived class.
        if (dynamic_cast<MTPhong*>(m))
            kind = 3;
        else if (dynamic_cast<MTLambert*>(m))
            kind = 2;
        else if (dynamic_cast<MTSurfaceShader*>(m))
            kind = 1;
        EXPECT_EQ(kind, c.kind) << "'" << c.type << "'";
        // The caller owns the created material. When m is null, the delete does nothing.
        delete m;
    }
}

// Pass names: appended ones (skin clusters) first, then the material's own in the
// fixed order; every texture change asks the renderer again.
TEST(Materials, PassListsAskTheRendererForAShader) {
    PassRecordingRenderer renderer;
    CIRenderer* previous = CIBase::currentRenderer;
    // The materials live in the inner block, so they are created and destroyed while this renderer
    // is current and alive. The previous one comes back after that block.
    CIBase::currentRenderer = &renderer;
    {
        MTPhong phong;
        LogLines::get().during([&] {   // missing files: the textures exist without images
            phong.setParam(String("specular"), String("/nonexistent/s.tga"));
            phong.setParam(String("normal"), String("/nonexistent/n.tga"));
            // Appended after two textures and before the third, yet expected first in the list.
            // The diffuse map is set last and still comes ahead of the normal and specular maps,
            // so call order does not decide the list.
            phong.appendPassName(String("skinning"));
            phong.setParam(String("diffuse"), String("/nonexistent/d.tga"));
        });
        const std::vector<std::string> want = {"skinning", "diffuseMap", "normalMap", "specularMap"};
        // Guards the back() below, which is undefined on an empty vector.
        ASSERT_FALSE(renderer.asked.empty());
        EXPECT_EQ(renderer.asked.back(), want);
        std::vector<std::string> own;
        core::CIArray<String> passes;
        // This list holds the material's own passes, so the appended "skinning" is absent from it.
        phong.getShaderPasses(passes);
        for (const String& p : passes) own.push_back(p.asChar());
        EXPECT_EQ(own, (std::vector<std::string>{"diffuseMap", "normalMap", "specularMap"}));
        // A texture without an image leaves the colour alone.
        EXPECT_EQ(phong.getDiffuseTexture() != nullptr, true);
        expectColor(CIMaterial::sampleColor(phong.getDiffuseTexture(), CIColor4f(0.5f, 0.25f, 1, 1),
                                            core::CIPoint<float>(0.5f, 0.5f)),
                    CIColor4f(0.5f, 0.25f, 1, 1), 0, "sample");
        MTSurfaceShader opaque;
        LogLines::get().during([&] { opaque.setParam(String("opacity"), String("/nonexistent/o.tga")); });
        // The opacity map alone turns blending on, although its image is missing and the opacity
        // values were not touched.
        EXPECT_TRUE(opaque.needBlending());
        // The latest entry is empty, so it comes from this material: the last request made for the
        // phong above had four names.
        EXPECT_TRUE(renderer.asked.back().empty());   // an opacity map adds no pass
    }
    CIBase::currentRenderer = previous;
}

// Binding: once per pass and material, never in the shadow-map and depth passes;
// a poly object binds its material when drawn; a destroyed material leaves the lists.
TEST(Materials, BindingInTheScenePasses) {
    CurrentRecordingRenderer r;
    // Counts are compared with this starting value, so materials that already exist do not disturb
    // the test.
    const int before = CISceneManager::numMaterials();
    // Allocated on the heap because the test deletes it halfway to see what is cleaned up.
    // Construction alone adds it to the scene manager's count.
    MTLambert* m = new MTLambert();
    m->setName(String("stone"));
    EXPECT_EQ(CISceneManager::numMaterials(), before + 1);
    EXPECT_EQ(CISceneManager::getMaterial(String("stone")), m);
    EXPECT_EQ(CISceneManager::getMaterial(String("Stone")), nullptr);

    CIRenderer::setRenderPass(CIRenderer::RenderPassColor);
    CIBase::setCurrentMaterial(nullptr);
    // 5 is a marker: a bind that does its work resets it to 0, and one that returns early leaves
    // it alone.
    CITexture::nextTMU = 5;
    m->bind();
    EXPECT_EQ(CIBase::getCurrentMaterial(), m);
    EXPECT_EQ(CITexture::nextTMU, 0);   // a fresh bind starts the texture units over
    CITexture::nextTMU = 5;
    m->bind();
    EXPECT_EQ(CITexture::nextTMU, 5);   // already current: nothing happens
    for (CIRenderer::RenderPass pass : {CIRenderer::RenderPassShadowmap, CIRenderer::RenderPassDepth}) {
        CIRenderer::setRenderPass(pass);
        // Cleared in each round, since the material bound in the colour pass would otherwise still
        // be current and hide the result.
        CIBase::setCurrentMaterial(nullptr);
        m->bind();
        EXPECT_EQ(CIBase::getCurrentMaterial(), nullptr) << pass;
    }

    core::CIMesh mesh;
    scenetest::fillMesh(mesh, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)});
    // The mesh and the transform are declared before the object that points to them, so they are
    // destroyed after it.
    CIEulerTransform t;
    CIPolyObject o(&t);
    o.setMesh(&mesh);
    o.setMaterial(m);
    CISceneManager::drawAll(CIRenderer::RenderPassShadowmap);
    EXPECT_EQ(CIBase::getCurrentMaterial(), nullptr);
    CISceneManager::drawAll(CIRenderer::RenderPassColor);
    EXPECT_EQ(CIBase::getCurrentMaterial(), m);   // drawAll clears it, the draw binds it
    // One draw from each pass: the shadow-map pass draws the geometry too, just without binding
    // the material.
    EXPECT_EQ(r->draws.size(), 2u);

    // Deleted while it is both the current material and the object's material. Both pointers must
    // be cleared, or a later draw would follow a dangling one.
    delete m;
    EXPECT_EQ(CISceneManager::numMaterials(), before);
    EXPECT_FALSE(o.hasMaterial());
    EXPECT_EQ(CIBase::getCurrentMaterial(), nullptr);
    EXPECT_EQ(CISceneManager::getMaterial(String("stone")), nullptr);
}

// By hand: a point light of colour (1, 0.5, 0) and intensity 10 five units away gives
// (2, 1, 0, 2); Lambert scales it by N.L and the diffuse colour; a light behind the
// surface adds nothing; the ambient colour takes no part.
TEST(Materials, LambertShadingByHand) {
    CurrentRecordingRenderer r;
    CISceneManager::setCamera(nullptr);
    CIEulerTransform front(0, 0, 10), behind(0, 0, -10);
    CIPointLight light(&front, 1, 0.5f, 0, 10);
    MTVarying p = pixelAt(V(0, 0, 5), V(0, 0, 2));   // not of unit length: normalised
    // The light's colour is scaled by intensity over distance, 10 / 5 = 2, and alpha is scaled
    // like the other channels.
    expectColor(light.shadePixel(&p), CIColor4f(2, 1, 0, 2), 1e-6f, "point light");

    MTLambert lambert;
    lambert.setParam(String("diffuse"), 0.5f, 0.5f, 0.5f);
    // White ambient would be plain to see in the result if the shader added it.
    lambert.setParam(String("ambient"), 1, 1, 1);
    CIColor4f out;
    // The material is handed no light: constructing one is enough for it to take part. Facing it,
    // N.L is 1, so (2, 1, 0, 2) times the diffuse (0.5, 0.5, 0.5, 1) gives (1, 0.5, 0, 2).
    lambert.shadePixel(out, &p);
    expectColor(out, CIColor4f(1, 0.5f, 0, 2), 1e-6f, "facing the light");
    {
        // Scoped to this block, so the checks after it see the front light alone. At 15 units its
        // strength would be 100 / 15, about 6.7, so any leak would stand out.
        CIPointLight back(&behind, 1, 1, 1, 100);
        lambert.shadePixel(out, &p);
        expectColor(out, CIColor4f(1, 0.5f, 0, 2), 1e-6f, "a light behind adds nothing");
    }
    // Tilted 60 degrees away from the light: half of it.
    MTVarying tilted = pixelAt(V(0, 0, 5), V(std::sin(1.0471976f), 0, std::cos(1.0471976f)));
    // The cosine of 60 degrees is 0.5, which halves alpha as well: 2 becomes 1. The tolerance is
    // looser to allow for the rounded sine and cosine.
    lambert.shadePixel(out, &tilted);
    expectColor(out, CIColor4f(0.5f, 0.25f, 0, 1), 1e-5f, "at 60 degrees");
    MTVarying away = pixelAt(V(0, 0, 5), V(0, 0, -1));
    // Here N.L is -1 and must count as 0, not be subtracted. Alpha ends at 0 too.
    lambert.shadePixel(out, &away);
    expectColor(out, CIColor4f(0, 0, 0, 0), 0, "facing away");
}

// A light of intensity 0, a point at the light's own position and a point at the eye
// give finite colours.
TEST(Materials, DegenerateLightsGiveNoNaN) {
    CurrentRecordingRenderer r;
    CISceneManager::setCamera(nullptr);
    struct Case {
        const char* what;
        V light, point, normal;
        float intensity;
    } cases[] = {
        {"intensity 0", V(0, 0, 10), V(0, 0, 5), V(0, 0, 1), 0},
        {"intensity 0 at the light", V(1, 2, 3), V(1, 2, 3), V(0, 0, 1), 0},
        {"at the light", V(1, 2, 3), V(1, 2, 3), V(0, 0, 1), 10},
        {"negative intensity", V(0, 0, 10), V(0, 0, 5), V(0, 0, 1), -4},
        {"NaN intensity", V(0, 0, 10), V(0, 0, 5), V(0, 0, 1), NAN},
        {"at the eye, zero normal", V(0, 0, 10), V(0, 0, 0), V(0, 0, 0), 10},
        {"at the eye", V(0, 0, 10), V(0, 0, 0), V(0, 0, 1), 10},
    };
    MTLambert lambert;
    MTPhong phong;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Transform and light last for one round, so each case is lit by its own light and nothing
        // is left over from the case before.
        CIEulerTransform t(c.light.x, c.light.y, c.light.z);
        CIPointLight light(&t, 1, 1, 1, c.intensity);
        MTVarying p = pixelAt(c.point, c.normal);
        const CIColor4f lit = light.shadePixel(&p);
        EXPECT_TRUE(finite(lit)) << lit[0];
        // Some rows have a zero normal or a light at the point itself, where normalising would
        // divide by a length of 0.
        EXPECT_TRUE(std::isfinite(light.getDotNL(c.point, c.normal)));
        // Written as "not above 0" so that the NaN row takes this branch as well; "at most 0"
        // would be false for NaN. The black light keeps alpha 1, unlike the unlit Lambert pixel
        // with alpha 0.
        if (!(c.intensity > 0)) expectColor(lit, CIColor4f(0, 0, 0, 1), 0, "black");
        CIColor4f out;
        lambert.shadePixel(out, &p);
        EXPECT_TRUE(finite(out)) << out[0];
        phong.shadePixel(out, &p);
        EXPECT_TRUE(finite(out)) << out[0];
    }
}

// Phong against numpy for pixels lit by two point lights (no triangle buffer, so
// nothing shadows): diffuse d D plus the highlight max(e.r, 0)^(1/shininess) S, both
// times the light's colour over distance.
TEST(Materials, PhongShadingMatchesNumpy) {
    CurrentRecordingRenderer r;
    CISceneManager::setCamera(nullptr);
    CIRenderer::triangleBuffer = nullptr;
    scenetest::Random rnd(11);
    std::ostringstream input;
    struct Pixel {
        V light[2], p, n;
        CIColor4f got;
    };
    std::vector<Pixel> pixels;
    // The exponent is 1 / 0.25 = 4. This value, the two material colours and the lights' colours
    // and intensities are repeated in the script below, so a change here needs the same change
    // there.
    const float shininess = 0.25f;
    MTPhong phong;
    phong.setParam(String("diffuse"), 0.9f, 0.6f, 0.3f);
    phong.setParam(String("specular"), 0.5f, 0.4f, 0.2f);
    phong.setParam(String("shininess"), shininess);
    for (int i = 0; i < 24; ++i) {
        Pixel px;
        // With z between -8 and -3 the point cannot coincide with the eye, which the script places
        // at the origin.
        px.p = V(rnd.uniform(-2, 2), rnd.uniform(-2, 2), rnd.uniform(-8, -3));
        px.n = V(rnd.uniform(-0.5f, 0.5f), rnd.uniform(-0.5f, 0.5f), 1);
        px.light[0] = V(rnd.uniform(-4, 4), rnd.uniform(-4, 4), rnd.uniform(-2, 2));
        // This light can lie as deep as z = -12, so it often falls behind the surface and
        // exercises the branch that skips a light.
        px.light[1] = V(rnd.uniform(-4, 4), rnd.uniform(-4, 4), rnd.uniform(-12, 2));
        CIEulerTransform t0(px.light[0].x, px.light[0].y, px.light[0].z);
        CIEulerTransform t1(px.light[1].x, px.light[1].y, px.light[1].z);
        CIPointLight l0(&t0, 1, 0.8f, 0.6f, 6);
        CIPointLight l1(&t1, 0.3f, 0.5f, 1, 9);
        MTVarying v = pixelAt(px.p, px.n);
        // Must run while l0 and l1 are alive, as they are the lights it sums over.
        phong.shadePixel(px.got, &v);
        pixels.push_back(px);
        // Twelve numbers per line, in the order the script unpacks them: point, normal, first
        // light, second light. The stream writes six significant digits, so numpy works from
        // slightly rounded inputs, which the tolerance has to absorb.
        for (const V& q : {px.p, px.n, px.light[0], px.light[1]}) input << q.x << ' ' << q.y << ' ' << q.z << ' ';
        input << '\n';
    }
    // A light with d at or below 0 is skipped whole, highlight included. For example, the first
    // light at distance 3 with d = 0.5 and no highlight adds 0.5 * 0.9 * 1 * 6 / 3 = 0.9 to red.
    const char* script =
        "import sys\n"
        "import numpy as np\n"
        "D = np.array([0.9, 0.6, 0.3, 1.0]); S = np.array([0.5, 0.4, 0.2, 1.0])\n"
        "colours = [(np.array([1, 0.8, 0.6, 1.0]), 6.0), (np.array([0.3, 0.5, 1, 1.0]), 9.0)]\n"
        "shininess = 0.25\n"
        "unit = lambda v: v / np.linalg.norm(v)\n"
        "for line in sys.stdin:\n"
        "    x = np.array([float(t) for t in line.split()], dtype=np.float64).reshape(4, 3)\n"
        "    p, n = x[0], unit(x[1])\n"
        "    out = np.zeros(4)\n"
        "    for k in range(2):\n"
        "        L = x[2 + k] - p\n"
        "        d = n.dot(unit(L))\n"
        "        if d <= 0: continue\n"
        "        v = -unit(L)\n"
        "        r = v - 2 * v.dot(n) * n\n"
        "        s = max(unit(-p).dot(r), 0.0) ** (1 / shininess)\n"
        "        c, intensity = colours[k]\n"
        "        out += (s * S + d * D) * c * intensity / np.linalg.norm(L)\n"
        "    print(' '.join('%.9g' % v for v in out))\n";
    const testsupport::RunResult py = testsupport::run({testsupport::kPython, "-c", script}, input.str());
    // If Python fails, for instance because numpy cannot be imported, the test fails here and
    // shows its error output.
    ASSERT_EQ(py.exitCode, 0) << py.err;
    std::istringstream expected(py.out);
    int lit = 0;
    for (const Pixel& px : pixels) {
        float want[4];
        // Results are read in the order the pixels were written, four per pixel. Short output
        // stops the test instead of being compared.
        for (float& w : want) ASSERT_TRUE(expected >> w);
        // The tolerance is about 1e-4 near zero and grows with the value: for a wanted 9 it is
        // 0.001.
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(px.got[c], want[c], 1e-4f * (1 + std::fabs(want[c]))) << c;
        // Red is enough to tell lit from dark, because both lights and the diffuse colour have
        // some red.
        if (want[0] > 0) ++lit;
    }
    EXPECT_GT(lit, 8);   // the table exercises lit pixels, not only dark ones
}
