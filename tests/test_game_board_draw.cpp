// The board's drawing: through the recording renderer (one mesh, two textured
// triangles per stone, the texture rectangle from "stoneuv", selected stones
// at half brightness, shrinking and moving stones, rebuilds only on change,
// unusable skin values logged once) and once on real GL (pixels of a small board).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ciBitmap.h"
#include "ciMesh.h"
#include "ciTexture.h"
#include "glContext.h"
#include "recordingRenderer.h"
#include "test_game_board_support.h"
#include "test_ui_support.h"

using namespace core;
using boardtest::lay;
using testsupport::GLTest;
using testsupport::RecordingRenderer;
using testsupport::Rgba;
using uitest::logDuring;
using uitest::t;

namespace {

typedef std::vector<CIVertex<float> > Corners;

// The six corners of a stone drawn at (x, y) with size w x h.
Corners stone(float x, float y, float w, float h) {
    return {CIVertex<float>(x, y, 0),         CIVertex<float>(x, y + h, 0), CIVertex<float>(x + w, y + h, 0),
            CIVertex<float>(x, y, 0),         CIVertex<float>(x + w, y + h, 0), CIVertex<float>(x + w, y, 0)};
}

Corners join(std::initializer_list<Corners> parts) {
    Corners out;
    for (const Corners& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

void expectCorners(const Corners& got, const Corners& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x, expected[i].x) << "vertex " << i;
        EXPECT_FLOAT_EQ(got[i].y, expected[i].y) << "vertex " << i;
        EXPECT_FLOAT_EQ(got[i].z, 0.0f) << "vertex " << i;
    }
}

class BoardDrawing : public ::testing::Test {
protected:
    testsupport::CurrentRecordingRenderer recording;   // outlives the board's mesh
    std::unique_ptr<TumblorixGameBoard> board{new TumblorixGameBoard()};

    void SetUp() override { UIBase::setTimeFactor(1.0); }
    RecordingRenderer& rec() { return *recording; }

    // What the GL back end would upload: the device copy of a bound array.
    template <class T>
    std::vector<T> uploaded(int type) {
        const RecordingRenderer::Binding& b = rec().bound[type];
        std::vector<T> out;
        if (!b.object) return out;
        out.resize(b.object->uploaded.size() / sizeof(T));
        if (!out.empty()) std::memcpy(out.data(), b.object->uploaded.data(), out.size() * sizeof(T));
        return out;
    }
    // A board at (5, 7) in the window with 3 x 2 cells of 20 x 20 from (10, 20) in it.
    void smallBoard() {
        board->setPosition(5, 7);
        board->setSize(100, 80);
        board->updateBoundingBox();
        board->setParam(t("stonearea"), t("10,20,60,40"));
        board->setParam(t("stoneuv"), t("0,0,64,64,256"));
        lay(*board, {"1.2", ".3."});
    }
};

TEST_F(BoardDrawing, TwoTexturedTrianglesPerStoneFromOneMesh) {
    smallBoard();
    board->select(1, 1, false);
    board->paint();
    EXPECT_EQ(rec().callsStartingWith("drawMesh"), std::vector<std::string>{"drawMesh 0 0 18"});
    ASSERT_EQ(rec().draws.size(), 1u);
    // Row by row: (0, 0), (2, 0), (1, 1).
    expectCorners(rec().draws[0].positions, join({stone(15, 27, 20, 20), stone(55, 27, 20, 20), stone(35, 47, 20, 20)}));
    EXPECT_EQ(board->getMesh()->getVertexCount(), TumblorixGameBoard::kMaxVertices);
    EXPECT_EQ(board->getMesh()->getPrimitiveMode(), CIPrimitiveTriangles);

    const std::vector<CIColorChannels4f> colours = uploaded<CIColorChannels4f>(CIVertexbuffer::Colors);
    ASSERT_GE(colours.size(), 18u);
    const float expected[3][4] = {{0.94f, 0.47f, 0.47f, 1}, {0.47f, 0.94f, 0.47f, 1}, {0.235f, 0.235f, 0.47f, 1}};
    for (int v = 0; v < 18; ++v)
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(colours[v][k], expected[v / 6][k]) << "vertex " << v;

    // Every one of the 160 slots maps its corners to the stone's texture rectangle.
    const std::vector<CIPoint<float> > uvs = uploaded<CIPoint<float> >(CIVertexbuffer::TextureCoordinates);
    ASSERT_EQ(uvs.size(), (size_t)TumblorixGameBoard::kMaxVertices);
    const float corner[6][2] = {{0, 0}, {0, 0.25f}, {0.25f, 0.25f}, {0, 0}, {0.25f, 0.25f}, {0.25f, 0}};
    for (size_t v = 0; v < uvs.size(); ++v) {
        EXPECT_FLOAT_EQ(uvs[v].x, corner[v % 6][0]) << "vertex " << v;
        EXPECT_FLOAT_EQ(uvs[v].y, corner[v % 6][1]) << "vertex " << v;
    }
}

TEST_F(BoardDrawing, TheMeshIsRebuiltOnlyWhenSomethingChanged) {
    smallBoard();
    board->paint();
    rec().clearCalls();
    board->paint();
    EXPECT_EQ(rec().callsStartingWith("update"), std::vector<std::string>{});
    EXPECT_EQ(rec().callsStartingWith("drawMesh"), std::vector<std::string>{"drawMesh 0 0 18"});
    // A selection and a move of the board each rebuild it.
    board->select(0, 0, false);
    rec().clearCalls();
    board->paint();
    EXPECT_FALSE(rec().callsStartingWith("update colors").empty());
    board->setPosition(0, 0);
    rec().clearCalls();
    board->paint();
    ASSERT_EQ(rec().draws.size(), 1u);
    expectCorners(rec().draws[0].positions, join({stone(10, 20, 20, 20), stone(50, 20, 20, 20), stone(30, 40, 20, 20)}));
}

TEST_F(BoardDrawing, AnEmptyBoardDrawsNothingButStillFadesTheSides) {
    smallBoard();
    lay(*board, {"...", "..."});
    board->paint();
    board->paint();
    EXPECT_EQ(rec().callsStartingWith("drawMesh"), std::vector<std::string>{});
    EXPECT_FLOAT_EQ(board->getActiveColor(0)[3], 0.2f);
    EXPECT_FLOAT_EQ(board->getBorderColor(0)[3], 0.8f);
}

TEST_F(BoardDrawing, ShrinkingStonesStayCentredAndMovingStonesShift) {
    board->setParam(t("stonearea"), t("0,0,40,40"));   // 2 x 2 cells of 20 x 20 at the origin
    struct Row {
        const char* what;
        boardtest::Picture stones;
        int removeColumn, removeRow;   // -1: turn to `orientation` instead
        int orientation;
        Corners expected;              // the first stone after four frames
    } table[] = {
        {"shrinking to half its size", {"11", "2."}, 0, 0, 3, stone(5, 5, 10, 10)},
        {"half way down", {"3.", ".."}, -1, -1, 3, stone(0, 10, 20, 20)},
        {"half way left", {".3", ".."}, -1, -1, 2, stone(10, 0, 20, 20)},
        {"half way right and down", {"3.", ".."}, -1, -1, 1, stone(10, 10, 20, 20)},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.what);
        lay(*board, r.stones);
        if (r.removeColumn >= 0) {
            board->select(r.removeColumn, r.removeRow, false);
            board->removeSelected();
        } else {
            board->orientationChanged(r.orientation);
        }
        boardtest::ScopedOrientation player(r.orientation);
        for (int i = 0; i < 4; ++i) board->doAnimation();
        rec().clearCalls();
        board->paint();   // draws, then runs the fifth frame
        ASSERT_EQ(rec().draws.size(), 1u);
        Corners first(rec().draws[0].positions.begin(), rec().draws[0].positions.begin() + 6);
        expectCorners(first, r.expected);
        boardtest::runUntilIdle(*board);
    }
}

TEST_F(BoardDrawing, UnusableSkinValuesAreLoggedOnceAndSkipped) {
    const std::string noTexture = "[Game] Board: no stone texture (\"stonetex\"); the stones are drawn untextured";
    const std::string noArea =
        "[Game] Board: \"stonearea\" is missing or empty; no stones are drawn and clicks are ignored";
    lay(*board, {"12", "21"});
    std::vector<std::string> lines = logDuring([&] {
        for (int i = 0; i < 3; ++i) board->paint();
    });
    EXPECT_EQ(lines, std::vector<std::string>({noTexture, noArea}));
    EXPECT_EQ(rec().callsStartingWith("drawMesh"), std::vector<std::string>{});
    // With an area the stones are drawn, untextured, without a new line.
    board->setParam(t("stonearea"), t("0,0,40,40"));
    lines = logDuring([&] { board->paint(); });
    EXPECT_EQ(lines, std::vector<std::string>{});
    EXPECT_EQ(rec().callsStartingWith("drawMesh"), std::vector<std::string>{"drawMesh 0 0 24"});
}

// --- real GL

class BoardGL : public GLTest {
protected:
    // A 2 x 1 texture: the left texel white, the right one black.
    static CIBitmap* halves() {
        CIBitmap* b = new CIBitmap();
        b->addChannel(CIBitmapChannel::UnsignedByte, CIBitmapChannel::RGBA);
        b->setSize(2, 1);
        CIColor4ub white(255, 255, 255, 255), black(0, 0, 0, 255);
        b->getMainChannel()->set(0, 0, &white);
        b->getMainChannel()->set(1, 0, &black);
        return b;
    }
    // Draws a 2 x 2 board with 32 x 24 cells from (8, 8) whose stones take the
    // given texture rectangle.
    void drawBoard(const char* stoneuv) {
        CITexture texture(halves(), CITexture::CompressionNone, CITexture::FilterNearest, CITexture::FilterNearest,
                          CITexture::WrapClamp, CITexture::WrapClamp);
        TumblorixGameBoard board;
        board.setStoneTexture(&texture);
        board.setParam(t("stonearea"), t("8,8,64,48"));
        board.setParam(t("stoneuv"), t(stoneuv));
        lay(board, {"12", "3."});
        board.select(0, 1, false);
        renderer->clearScreen();
        board.paint();
        CIBase::unbindCurrentMesh();
    }
    static void expectNear(const Rgba& got, const Rgba& expected, const char* what) {
        EXPECT_NEAR(got.r, expected.r, 2) << what << ": " << got;
        EXPECT_NEAR(got.g, expected.g, 2) << what << ": " << got;
        EXPECT_NEAR(got.b, expected.b, 2) << what << ": " << got;
    }
};

TEST_F(BoardGL, StonesTakeTheirColourAndTheTextureRectangle) {
    drawBoard("0,0,1,1,2");   // the white texel
    expectNear(pixel(24, 20), {240, 120, 120, 255}, "stone 1");
    expectNear(pixel(56, 20), {120, 240, 120, 255}, "stone 2");
    expectNear(pixel(24, 44), {60, 60, 120, 255}, "stone 3, selected");
    expectNear(pixel(56, 44), {0, 0, 0, 0}, "empty cell");
    expectNear(pixel(4, 4), {0, 0, 0, 0}, "outside the area");
    expectNear(pixel(8, 8), {240, 120, 120, 255}, "the area's top-left pixel");
    expectNear(pixel(71, 31), {120, 240, 120, 255}, "the last pixel of stone 2");
    expectNear(pixel(72, 20), {0, 0, 0, 0}, "right of the area");

    drawBoard("1,0,1,1,2");   // the black texel
    expectNear(pixel(24, 20), {0, 0, 0, 255}, "stone 1 on black");
    expectNear(pixel(56, 20), {0, 0, 0, 255}, "stone 2 on black");
}

}  // namespace
