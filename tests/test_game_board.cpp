// The board's rules without a window, driven frame by frame at time factor 1:
// difficulties and the deal, clicks to cells, flood fill, selection and
// removal, gravity toward all four sides, deferred tilting, scoring and the
// chain multiplier, the game-over test, the win with its time bonus, the skin
// keys and elements, and the three sounds on OpenAL's null device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "UI.h"
#include "ciMath.h"
#include "ciOpenAL.h"
#include "ciTexture.h"
#include "test_audio_support.h"
#include "test_game_board_support.h"
#include "test_ui_support.h"

using namespace core;
using boardtest::lay;
using boardtest::picture;
using boardtest::Picture;
using boardtest::runUntilIdle;
using boardtest::ScopedOrientation;
using boardtest::selection;
using uitest::logDuring;
using uitest::s;
using uitest::t;

namespace {

// Milliseconds from the engine's clock. Tests subtract an elapsed time from it to get a start time
// for setStartTime, so a game can look minutes old without waiting.
unsigned long long now() { return CISystem::getSystem()->getMilliseconds(); }

// A board of w x h cells of 30 x 35 pixels at the window's origin, idle.
struct Board : public ::testing::Test {
    TumblorixGameBoard board;
    void SetUp() override {
        // The time factor is shared by the whole process and FallsMoveSmoothlyAndLandWhole leaves
        // it at 20, so it is put back here before a test counts frames.
        UIBase::setTimeFactor(1.0);
        board.setParam(t("stonearea"), t("0,0,120,70"));
    }
    // Clicks just inside the top left corner of a cell, whatever the grid size. The product comes
    // before the division and the extra pixel makes up for the rounding: row 1 of 3 in 70 pixels
    // gives 70 / 3 = 23, plus 1 is 24, which lies past the true cell edge at 23.33.
    void clickCell(int column, int row) {
        const CIRect a = board.getStoneArea();
        const int x = a.left + column * a.getWidth() / board.getColumns() + 1;
        const int y = a.top + row * a.getHeight() / board.getRows() + 1;
        // click() takes window coordinates while the stone area is relative to the board, so the
        // board's own corner is added last.
        board.click(board.getBoundingBox().left + x, board.getBoundingBox().top + y);
    }
};

TEST_F(Board, DifficultiesGiveTheirGridAndColours) {
    struct Row {
        int difficulty, rows, columns, colours;
        const char* name;
    } table[] = {{0, 6, 10, 5, "Easy"}, {1, 7, 12, 5, "Medium"}, {2, 10, 16, 6, "Hard"}};
    for (const Row& r : table) {
        board.setDifficulty(r.difficulty);
        EXPECT_EQ(board.getRows(), r.rows) << r.name;
        EXPECT_EQ(board.getColumns(), r.columns) << r.name;
        EXPECT_EQ(board.numberOfColors(), r.colours) << r.name;
        EXPECT_EQ(s(board.getDifficultyName()), r.name);
    }
    // Unknown values are kept but leave the grid as it was.
    board.setDifficulty(7);
    EXPECT_EQ(board.getDifficulty(), 7);
    // The loop above ended on Hard, so its 10 rows are the grid that has to survive the unknown
    // value.
    EXPECT_EQ(board.getRows(), 10);
    EXPECT_EQ(s(board.getDifficultyName()), "Medium");
    // Toggling wraps from Hard to Easy.
    board.setDifficulty(2);
    board.toggleDifficulty();
    EXPECT_EQ(board.getDifficulty(), 0);
    EXPECT_EQ(board.getRows(), 6);
    EXPECT_EQ(board.getColumns(), 10);
    // Two more steps, Easy to Medium to Hard, complete the cycle.
    board.toggleDifficulty();
    board.toggleDifficulty();
    EXPECT_EQ(board.getDifficulty(), 2);
}

// Seeds the generator, lets the board deal, then seeds it again and draws the same numbers by
// hand. This pins the deal to one randomi call per cell, row by row from the top; an extra draw
// inside newGame or a column-first loop would shift the sequence and fail.
TEST_F(Board, TheDealComesFromTheEngineRandomNumbers) {
    for (int difficulty = 0; difficulty < 3; ++difficulty) {
        board.setDifficulty(difficulty);
        std::srand(4711u + difficulty);
        board.newGame();
        std::srand(4711u + difficulty);
        int seen[7] = {0, 0, 0, 0, 0, 0, 0};
        for (int r = 0; r < board.getRows(); ++r)
            for (int c = 0; c < board.getColumns(); ++c) {
                // The board's colour is read before the draw below, which must run exactly once
                // per cell to stay in step with the deal.
                const int colour = board.getCell(c, r).colour;
                EXPECT_EQ(colour, CIMath::randomi(1, board.numberOfColors())) << c << "," << r;
                // The range check keeps an unexpected colour from indexing outside the array; the
                // comparison above already reports it.
                if (colour >= 0 && colour <= 6) ++seen[colour];
            }
        // Colour 0 is an empty cell, so a fresh deal may not contain it. Colour 6 exists on Hard
        // alone, where finding it also shows that the upper limit of the draw is included.
        EXPECT_EQ(seen[0], 0);
        if (difficulty == 2) EXPECT_GT(seen[6], 0);
        else EXPECT_EQ(seen[6], 0);
    }
    EXPECT_FALSE(board.isFinished());
    EXPECT_FALSE(board.isGameOver());
    EXPECT_EQ(board.getScore(), 0);
}

TEST_F(Board, ClicksAreCellsRelativeToTheBoardAndFloored) {
    // The board at (100, 50) in the window, the area at (10, 20) in the board:
    // cells of 30 x 35 pixels from window (110, 70) to (230, 140).
    board.setPosition(100, 50);
    board.setSize(400, 300);
    // Clicks are measured against the bounding box, so it has to reflect the new position before
    // the first click.
    board.updateBoundingBox();
    board.setParam(t("stonearea"), t("10,20,120,70"));
    // A checkerboard has no two equal neighbours, so each accepted click selects exactly one cell
    // and the picture shows which one.
    lay(board, {"1212", "2121"});
    // The window position loses the board's corner, then the area's corner, then is divided by the
    // cell size. For (145, 110) that is (45, 60), then (35, 40), then cell (1, 1). For x = 95 the
    // rest is -15, which plain integer division by 30 would turn into column 0; rounding down
    // gives -1 and the click is ignored.
    struct Row {
        int x, y, column, row;   // column -1: ignored
    } table[] = {
        {110, 70, 0, 0},     // the left and top edge
        {229, 139, 3, 1},    // the last pixel inside
        {145, 110, 1, 1},
        {109, 70, -1, 0},    // one pixel left of the area
        {110, 69, -1, 0},    // one pixel above it
        {95, 80, -1, 0},     // less than a cell left of it
        {230, 70, -1, 0},    // the right edge
        {110, 140, -1, 0},   // the bottom edge
        {15, 25, -1, 0},     // inside the area were the board at the window's origin
    };
    for (const Row& r : table) {
        // Clears the previous row's cell, so an ignored click has to leave an empty selection.
        board.deselect();
        board.click(r.x, r.y);
        Picture expected = {"....", "...."};
        // A picture is indexed row first, whereas getCell, select and clickCell take the column
        // first.
        if (r.column >= 0) expected[r.row][r.column] = 'x';
        EXPECT_EQ(selection(board), expected) << "click at " << r.x << ", " << r.y;
    }
}

// Each row selects from one start cell and compares both the marked cells and the stone count. The
// ring of twelve starts at its bottom middle, so the fill has to go round the hole in both
// directions without counting a stone twice.
TEST_F(Board, FloodFillSelectsTheFourConnectedGroup) {
    struct Row {
        Picture stones;
        int column, row;
        Picture selected;
        int count;
    } table[] = {
        {{"1122", "1.23", "3333"}, 0, 0, {"xx..", "x...", "...."}, 3},
        {{"1122", "1.23", "3333"}, 2, 0, {"..xx", "..x.", "...."}, 3},
        {{"1122", "1.23", "3333"}, 3, 1, {"....", "...x", "xxxx"}, 5},
        // An empty cell selects its empty neighbours: nothing that counts.
        {{"1122", "1.23", "3333"}, 1, 1, {"....", ".x..", "...."}, 0},
        // Diagonal stones are not neighbours.
        {{"12", "21"}, 0, 0, {"x.", ".."}, 1},
        {{"11111", "1...1", "11111"}, 2, 2, {"xxxxx", "x...x", "xxxxx"}, 12},
    };
    for (const Row& r : table) {
        lay(board, r.stones);
        board.deselect();
        board.select(r.column, r.row, true);
        EXPECT_EQ(selection(board), r.selected) << r.column << "," << r.row;
        // The count covers stones, not marked cells: the start on the empty cell (1, 1) marks that
        // cell and still counts 0.
        EXPECT_EQ(board.numSelected(), r.count);
    }
    // Outside the grid in use nothing happens.
    board.deselect();
    board.select(-1, 0, true);
    // The last layout has three rows, so row 3 is the first one past its end.
    board.select(0, 3, true);
    EXPECT_EQ(board.numSelected(), 0);
}

TEST_F(Board, SecondClickRemovesAGroupButNeverASingleStone) {
    lay(board, {"....", "3...", "1322"});
    clickCell(0, 1);   // the single 3
    clickCell(0, 1);
    EXPECT_FALSE(board.isAnimating());
    // The second click on a lone stone leaves it selected and starts no animation, because a group
    // needs at least two stones to be removed.
    EXPECT_EQ(selection(board), Picture({"....", "x...", "...."}));
    // Selecting another group drops the earlier selection, so the 3 is no longer marked
    // afterwards.
    clickCell(2, 2);   // the pair of 2s: selected, then removed
    EXPECT_EQ(selection(board), Picture({"....", "....", "..xx"}));
    EXPECT_FALSE(board.isAnimating());
    // The second click lands on the other stone of the pair: any cell of the selected group
    // triggers the removal, not just the one clicked first.
    clickCell(3, 2);
    EXPECT_TRUE(board.isRemoving());
    EXPECT_TRUE(board.isAnimating());
    // Clicks wait for the animation.
    clickCell(0, 2);
    EXPECT_EQ(selection(board), Picture({"....", "....", "..xx"}));
    // Eight frames shrink the pair, then the fall runs.
    for (int frame = 1; frame <= 7; ++frame) {
        board.doAnimation();
        // The fade runs from 1 down to 0 in steps of an eighth: 0.875 after the first frame and
        // 0.125 after the seventh, so the eighth ends the shrinking.
        EXPECT_FLOAT_EQ(board.getCell(2, 2).fade, 1 - 0.125f * frame);
        EXPECT_TRUE(board.isRemoving());
    }
    board.doAnimation();
    EXPECT_FALSE(board.isRemoving());
    // The fall phase starts even though no stone has to move here; the picture is the same before
    // and after it.
    EXPECT_TRUE(board.isFalling());
    EXPECT_EQ(picture(board), Picture({"....", "3...", "13.."}));
    runUntilIdle(board);
    EXPECT_EQ(picture(board), Picture({"....", "3...", "13.."}));
    // A group of n stones scores n * n / 2 times the multiplier, so a pair gives 2, and the chain
    // grows by the number of stones removed.
    EXPECT_EQ(board.getScore(), 2);
    EXPECT_EQ(board.getChain(), 2);
}

// Gravity toward each side, after a turn (remove: none) or after removing the
// group at (column, row) of a board already packed toward that side.
TEST_F(Board, GravityTowardEverySide) {
    const Picture scattered = {"1.2.", "..3.", "4..."};
    const Picture gappy = {"1...", "....", ".2.3"};
    // Orientation 3 is down, 4 up, 1 right and 2 left, as the first four rows show.
    struct Row {
        const char* what;
        Picture stones;
        int orientation;
        int column, row;   // -1: a turn
        Picture expected;
    } table[] = {
        {"turn down", scattered, 3, -1, -1, {"....", "12..", "43.."}},
        {"turn up", scattered, 4, -1, -1, {"..12", "..43", "...."}},
        {"turn right", scattered, 1, -1, -1, {"..12", "...3", "...4"}},
        {"turn left", scattered, 2, -1, -1, {"12..", "3...", "4..."}},
        {"turn down, columns close left", gappy, 3, -1, -1, {"....", "....", "123."}},
        {"turn up, columns close right", gappy, 4, -1, -1, {".123", "....", "...."}},
        {"turn right, rows close down", gappy, 1, -1, -1, {"....", "...1", "..23"}},
        {"turn left, rows close up", gappy, 2, -1, -1, {"1...", "23..", "...."}},
        {"packed already", {"....", "1...", "23.."}, 3, -1, -1, {"....", "1...", "23.."}},
        {"remove down", {"....", "2.3.", "2114"}, 3, 1, 2, {"....", "2...", "234."}},
        {"remove up", {".112", ".3.2", ".3.."}, 4, 1, 0, {"..32", "..32", "...."}},
        {"remove right", {"..33", "..44", "1212"}, 1, 2, 1, {"....", "..33", "1212"}},
        {"remove left", {"1212", "44..", "33.."}, 2, 0, 1, {"1212", "33..", "...."}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.what);
        lay(board, r.stones);
        // The rows that remove a group turn first as well. That sets the gravity side and, since
        // their stones are packed already, must leave the board unchanged.
        board.orientationChanged(r.orientation);
        EXPECT_EQ(board.getOrientation(), r.orientation);
        EXPECT_TRUE(board.isFalling());
        // A fall lasts eight frames however far the stones travel, and also when none of them
        // moves.
        EXPECT_EQ(runUntilIdle(board), 8);
        if (r.column >= 0) {
            EXPECT_EQ(picture(board), r.stones) << "packed toward the side already";
            clickCell(r.column, r.row);
            clickCell(r.column, r.row);
            // Without a started removal the comparison below would blame gravity for a click that
            // missed, so the test stops here.
            ASSERT_TRUE(board.isRemoving());
            runUntilIdle(board);
        }
        EXPECT_EQ(picture(board), r.expected);
    }
}

TEST_F(Board, FallsMoveSmoothlyAndLandWhole) {
    lay(board, {"1..", "...", "..."});
    board.orientationChanged(3);
    // The whole distance is known as soon as the turn is taken: the stone in row 0 has two rows to
    // go to reach row 2. Until it lands it stays in its old cell, and fy says how far it is drawn
    // from there.
    EXPECT_EQ(board.getCell(0, 0).dy, 2);
    board.doAnimation();   // p = 0.125
    // The offset eases in and out along 3p² - 2p³. At p = 0.125 that is 0.046875 - 0.00390625 =
    // 0.04296875, times two rows about 0.086. This local s hides the string helper of the same
    // name for the rest of the test.
    const float p = 0.125f, s = 3 * p * p - 2 * p * p * p;
    EXPECT_FLOAT_EQ(board.getCell(0, 0).fy, 2 * s);
    for (int i = 0; i < 3; ++i) board.doAnimation();   // p = 0.5: half way
    // At p = 0.5 the curve gives 0.75 - 0.25 = 0.5, so the stone is exactly one of its two rows
    // down.
    EXPECT_FLOAT_EQ(board.getCell(0, 0).fy, 1.0f);
    // A long frame ends the move at once.
    UIBase::setTimeFactor(20.0);
    board.doAnimation();
    EXPECT_FALSE(board.isAnimating());
    EXPECT_EQ(picture(board), Picture({"...", "...", "1.."}));
    // Landing moves the stone to its target cell and clears the offsets. Both the old and the new
    // cell are checked, since an offset left in either would draw a later stone in the wrong
    // place.
    EXPECT_FLOAT_EQ(board.getCell(0, 2).fy, 0.0f);
    EXPECT_FLOAT_EQ(board.getCell(0, 0).fy, 0.0f);
}

TEST_F(Board, TurnsWaitForTheAnimationAndResetTheChain) {
    lay(board, {"1...", "1...", "23.."});
    clickCell(0, 0);
    clickCell(0, 0);
    ASSERT_TRUE(board.isRemoving());
    // The orientation changes in the middle of the removal. The board has to keep falling down,
    // orientation 3, until it is idle.
    ScopedOrientation right(1);
    int frames = 0;
    // paint() both drives the animation and looks at the orientation. The frame limit turns an
    // animation that does not end into a failed check instead of a hang.
    while (board.isAnimating() && frames < 100) {
        board.paint();
        EXPECT_EQ(board.getOrientation(), 3) << "frame " << frames;
        ++frames;
    }
    EXPECT_EQ(picture(board), Picture({"....", "....", "23.."}));
    EXPECT_EQ(board.getChain(), 2);
    EXPECT_EQ(board.getScore(), 2);
    // The first frame after the removal takes the turn.
    board.paint();
    EXPECT_EQ(board.getOrientation(), 1);
    EXPECT_TRUE(board.isFalling());
    // The turn sets the chain back to 0 but leaves the score alone, so the multiplier has to be
    // built up again.
    EXPECT_EQ(board.getChain(), 0);
    // The frame count carries on from the first loop, so 200 is the limit for both together.
    while (board.isAnimating() && frames < 200) {
        board.paint();
        ++frames;
    }
    EXPECT_EQ(picture(board), Picture({"....", "....", "..23"}));
    EXPECT_EQ(board.getScore(), 2) << "a turn scores nothing";
    // Values without a gravity side are not taken.
    for (int o : {0, 5, 6, 9}) {
        ScopedOrientation none(o);
        board.paint();
        EXPECT_EQ(board.getOrientation(), 1);
        EXPECT_FALSE(board.isAnimating());
    }
}

// The multiplier rises by a half when the chain passes 10, 20, 25 and 30 and stays at 3 from 31
// on. The table holds the values on both sides of each step, and exact comparison is fine because
// halves have exact float values.
TEST_F(Board, ScoreAndChainMultiplier) {
    struct Row {
        int chain;
        float multiplier;
        const char* text;
    } table[] = {{0, 1, "x1"},     {10, 1, "x1"},     {11, 1.5f, "x1.5"}, {20, 1.5f, "x1.5"}, {21, 2, "x2"},
                 {25, 2, "x2"},    {26, 2.5f, "x2.5"}, {30, 2.5f, "x2.5"}, {31, 3, "x3"},     {500, 3, "x3"}};
    for (const Row& r : table) {
        EXPECT_EQ(TumblorixGameBoard::chainMultiplier(r.chain), r.multiplier) << r.chain;
        EXPECT_EQ(s(TumblorixGameBoard::multiplierText(r.chain)), r.text) << r.chain;
    }
    // 5 stones with a chain of 0 score 12 (12.5 truncated).
    lay(board, {"......", "11111."});
    clickCell(0, 1);
    clickCell(0, 1);
    runUntilIdle(board);
    EXPECT_EQ(board.getScore(), 12);
    EXPECT_EQ(board.getChain(), 5);
    // 11 stones (60), then 5 with a chain of 11 score 18 (18.75 truncated).
    board.newGame();   // a fresh score and chain, then the board by hand again
    lay(board, {"................", "1111111111122222"});
    clickCell(0, 1);
    clickCell(0, 1);
    runUntilIdle(board);
    // 11 * 11 / 2 is 60.5, cut to 60. This also shows that the chain before the removal decides
    // the multiplier: the 11 reached afterwards would already give x1.5 and a score of 90.
    EXPECT_EQ(board.getScore(), 60);
    EXPECT_EQ(board.getChain(), 11);
    // The 2s have closed up to the left edge, which is why the next click can use column 0 again.
    EXPECT_EQ(picture(board), Picture({"................", "22222..........."}));
    clickCell(0, 1);
    clickCell(0, 1);
    runUntilIdle(board);
    // 60 plus 18, so each removal is cut to a whole number before it is added to the score.
    EXPECT_EQ(board.getScore(), 78);
    EXPECT_EQ(board.getChain(), 16);
}

TEST_F(Board, NewGameEndsEveryPhaseOfTheAnimation) {
    board.setDifficulty(0);
    lay(board, {"11..", "22.."});
    clickCell(0, 0);
    clickCell(0, 0);
    // Eight frames finish the shrinking and two more run into the fall, so newGame has to
    // interrupt a move that is half done.
    for (int i = 0; i < 10; ++i) board.doAnimation();   // the fall runs
    ASSERT_TRUE(board.isFalling());
    board.newGame();
    EXPECT_FALSE(board.isAnimating());
    EXPECT_FALSE(board.isRemoving());
    EXPECT_FALSE(board.isFalling());
    for (int r = 0; r < board.getRows(); ++r)
        for (int c = 0; c < board.getColumns(); ++c) {
            const StoneCell& cell = board.getCell(c, r);
            // This is a cell at rest: no distance to go, no drawn offset, full size and not
            // selected. Any other value would carry the interrupted fall into the new game.
            EXPECT_TRUE(cell.dx == 0 && cell.dy == 0 && cell.fx == 0 && cell.fy == 0 && cell.fade == 1 && !cell.selected);
        }
    // A removal in the new game shrinks without a stale fall running beside it.
    lay(board, {"....", "33..", "12.."});
    clickCell(0, 1);
    clickCell(0, 1);
    // One frame is enough to tell: if the old fall were still active, it would run together with
    // the new removal.
    board.doAnimation();
    EXPECT_TRUE(board.isRemoving());
    EXPECT_FALSE(board.isFalling());
    runUntilIdle(board);
    EXPECT_EQ(picture(board), Picture({"....", "....", "12.."}));
}

// Removing the lower 3s drops the column above them and closes the gap, which leaves one 3 beside
// three joined 2s. A colour with a single stone can't be cleared any more, so the game counts as
// over although the 2s can still be removed.
TEST_F(Board, GameOverWhenAColourHasOneStoneLeft) {
    lay(board, {"3...", "2...", "3322"});
    clickCell(0, 2);
    clickCell(0, 2);
    runUntilIdle(board);
    EXPECT_EQ(picture(board), Picture({"....", "3...", "222."}));
    EXPECT_TRUE(board.isGameOver());
    EXPECT_FALSE(board.isFinished());
    // Still playable.
    clickCell(0, 2);
    EXPECT_EQ(board.numSelected(), 3);
    clickCell(0, 2);
    EXPECT_TRUE(board.isRemoving());
    runUntilIdle(board);
    // The lone 3 is still there, so the state holds after the 2s are gone.
    EXPECT_TRUE(board.isGameOver());
    board.newGame();
    EXPECT_FALSE(board.isGameOver());

    // A turn runs the test as well.
    lay(board, {"1...", "22..", "33.4"});
    // Laying out stones by hand doesn't run the test, so the single 1 and 4 go unnoticed until the
    // turn has ended.
    EXPECT_FALSE(board.isGameOver());
    board.orientationChanged(2);
    runUntilIdle(board);
    EXPECT_TRUE(board.isGameOver());
}

// The bonus is 1500 less 5 for each second, held between 0 and 1500. 250 seconds give 1500 - 1250
// = 250, 301 would give -5 and yields 0, and a negative time earns no more than the full 1500.
TEST_F(Board, TimeBonusNeverWrapsBelowZero) {
    struct Row {
        long long seconds;
        int bonus;
    } table[] = {{0, 1500}, {1, 1495}, {250, 250}, {299, 5}, {300, 0}, {301, 0}, {100000, 0}, {-5, 1500}};
    for (const Row& r : table) EXPECT_EQ(TumblorixGameBoard::timeBonus(r.seconds), r.bonus) << r.seconds;
}

// --- skin keys

TEST_F(Board, StoneUVAndAreaKeys) {
    struct Row {
        const char* key;
        const char* value;
        float expected[4];   // uv, or area left, top, width, height
        const char* logLine;
    } table[] = {
        {"stoneuv", "0,0,64,64,256", {0, 0, 0.25f, 0.25f}, nullptr},
        {"stoneuv", " 8 , 16 ", {8, 16, 0.25f, 0.25f}, nullptr},
        {"stoneuv", "x,0.5,2,3", {0, 0.5f, 2, 3}, nullptr},
        {"stoneuv", "0,0,64,64,0", {0, 0.5f, 2, 3}, "[Game] Board: \"stoneuv\" value '0,0,64,64,0' has no size; ignored"},
        {"stoneuv", "1,1,0,4", {0, 0.5f, 2, 3}, "[Game] Board: \"stoneuv\" value '1,1,0,4' has no size; ignored"},
        {"stonearea", "10,20,300,200", {10, 20, 300, 200}, nullptr},
        {"stonearea", "10.9, 20.5 ,30.7,40.2", {10, 20, 30, 40}, nullptr},
        {"stonearea", "5", {5, 20, 30, 40}, nullptr},
        {"stonearea", "9999999999,-9999999999,nan,7", {UIBase::kCoordinateLimit, -UIBase::kCoordinateLimit, 0, 7}, nullptr},
    };
    // The rows run in order on the same board and build on each other. A short list changes just
    // the leading numbers: " 8 , 16 " keeps the size of 0.25 that 64 / 256 gave before it. A
    // rejected value leaves all four numbers as they were, and text that is no number counts as 0.
    // Area values are cut to whole pixels and held within the coordinate limit.
    for (const Row& r : table) {
        bool known = false;
        const std::vector<std::string> lines = logDuring([&] { known = board.setParam(t(r.key), t(r.value)); });
        EXPECT_TRUE(known);
        const float* got = board.getStoneUV();
        const CIRect a = board.getStoneArea();
        const float area[4] = {(float)a.left, (float)a.top, (float)a.getWidth(), (float)a.getHeight()};
        // Both keys share the comparison below: got points at the texture coordinates unless the
        // row is about the area.
        if (std::string(r.key) == "stonearea") got = area;
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], r.expected[i]) << r.key << " '" << r.value << "' #" << i;
        EXPECT_EQ(lines, r.logLine ? std::vector<std::string>{r.logLine} : std::vector<std::string>{}) << r.value;
    }
    // A key that nobody handles returns false, unlike a known key with a bad value, which returns
    // true and logs.
    EXPECT_FALSE(board.setParam(t("stonecolour"), t("1")));
}

TEST(BoardSkin, AnEmptyOrMissingAreaIsLoggedOnceAndIgnoresClicks) {
    const std::string line =
        "[Game] Board: \"stonearea\" is missing or empty; no stones are drawn and clicks are ignored";
    // A null pointer means the key is not set at all. The last two values have a zero width and a
    // negative height, which count as empty just like the empty text.
    for (const char* value : {(const char*)nullptr, "", "10,10,0,50", "10,10,50,-5"}) {
        TumblorixGameBoard board;
        if (value) board.setParam(t("stonearea"), t(value));
        lay(board, {"11", "11"});
        const std::vector<std::string> lines = logDuring([&] {
            // Two clicks but one expected line: the message belongs to the board and is not
            // repeated with each click.
            board.click(15, 15);
            board.click(20, 20);
        });
        EXPECT_EQ(lines, std::vector<std::string>{line}) << (value ? value : "missing");
        EXPECT_EQ(board.numSelected(), 0);
    }
}

CITexture* const kNamedStones = reinterpret_cast<CITexture*>(0x1000);   // compared, never used
// compare() is true when the names match here, unlike std::string's function of that name, which
// returns 0 for equal strings.
CITexture* skinTextures(const String& name) { return name.compare("stones") ? kNamedStones : nullptr; }

TEST(BoardSkin, StoneTextureByName) {
    // The lookup is static and has to be in place before "stonetex" is set, since the name is
    // resolved at that moment. It is taken out again at the end so that other tests don't get this
    // fake pointer.
    TumblorixGameBoard::setTextureLookup(&skinTextures);
    TumblorixGameBoard board;
    // Blanks around the name are dropped before the lookup, which knows the bare name alone.
    EXPECT_EQ(logDuring([&] { EXPECT_TRUE(board.setParam(t("stonetex"), t(" stones "))); }), std::vector<std::string>{});
    EXPECT_EQ(board.getStoneTexture(), kNamedStones);
    EXPECT_EQ(logDuring([&] { board.setParam(t("stonetex"), t("pebbles")); }),
              std::vector<std::string>{"[Game] Board: stone texture 'pebbles' (\"stonetex\") not found"});
    // A name that isn't found clears the texture instead of keeping the previous one.
    EXPECT_EQ(board.getStoneTexture(), nullptr);
    TumblorixGameBoard::setTextureLookup(nullptr);
}

TEST(BoardSkin, ChildrenThatOutliveTheBoardDrawInTheirOwnColour) {
    uitest::Probe* border = new uitest::Probe();
    border->setName(t("borderTop"));
    border->setColor(0.25f, 0.5f, 0.75f, 1);
    TumblorixGameBoard* board = new TumblorixGameBoard();
    board->addChild(border);
    // This is the step in which the board looks up its elements by name and binds them, so the
    // child has to be added before it. The wrapper swallows the message about all the elements
    // this board lacks.
    logDuring([&] { board->postConstructorChildsDone(); });
    EXPECT_FLOAT_EQ(border->getColor()[0], 1.0f) << "bound to the board's border colour";
    // Deleting the board detaches its children without deleting them. The border must also stop
    // reading the board's colour, which is gone from here on, and go back to its own 0.25. The
    // test still owns the border and deletes it itself.
    delete board;
    EXPECT_FALSE(border->hasParent());
    EXPECT_FLOAT_EQ(border->getColor()[0], 0.25f);
    delete border;
}

// --- the skin elements under the board

// The board's skin with every element it looks for, less those in `leaveOut`.
std::string skin(const std::vector<std::string>& leaveOut = {}) {
    auto element = [&](const char* kind, const std::string& name, const std::string& inner = "") {
        // An element that is left out still hands back its inner text, so dropping a container
        // moves its children up a level instead of removing them too.
        for (const std::string& n : leaveOut)
            if (n == name) return inner;
        return "<" + std::string(kind) + " name=\"" + name + "\">" + inner + "</" + kind + ">";
    };
    std::string inside;
    // The letters follow the order of the borders: A is the top, B the bottom, C the left and D
    // the right side.
    const char* sides = "ABCD";
    const char* borders[4] = {"borderTop", "borderBottom", "borderLeft", "borderRight"};
    for (int i = 0; i < 4; ++i) {
        const std::string side(1, sides[i]);
        inside += element("box", borders[i]) + element("box", std::string(borders[i]) + "Active") +
                  element("box", "borderArrow" + side) + element("caption", "time" + side) +
                  element("caption", "score" + side) + element("caption", "multi" + side);
    }
    std::string entry = element("caption", "scoreInputName") + element("caption", "scoreInputSubmit") +
                        element("caption", "scoreInputTitle") + element("caption", "scoreInputScore") +
                        element("box", "scoreInputLine");
    for (const char* piece : {"TL", "TM", "TR", "ML", "MM", "MR", "BL", "BM", "BR"})
        entry += element("box", std::string("scoreInputOverlay") + piece);
    inside += element("box", "scoreInput", entry);
    return "<skin><panel class=\"gameBoard\" name=\"gameBoard\" left=\"0\" top=\"0\" width=\"200\" height=\"100\" "
           "stonearea=\"0,0,120,70\" stoneuv=\"0,0,64,64,256\">" +
           inside + "</panel></skin>";
}

class SkinnedBoard : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration lasts for the whole process while SetUp runs for each test, so the flag
        // limits it to the first one.
        static bool registered = false;
        if (!registered) {
            UI::registerUI(t("box"), &uitest::Probe::constructor);
            UI::registerUI(t("caption"), &uitest::CaptionProbe::constructor);
            UI::registerUIClass(t("panel"), t("gameBoard"), &TumblorixGameBoard::constructor);
            registered = true;
        }
        UIBase::setTimeFactor(1.0);
        TumblorixGameBoard::locale.setString(t("Timebonus"), t("Time bonus"));
        TumblorixGameBoard::locale.setString(t("BackToMainmenu"), t("Back to the menu"));
    }
    // Elements are found by name across the whole UI, so a board left behind could be picked up by
    // the next test.
    void TearDown() override { UI::destroyAll(); }

    std::vector<std::string> build(const std::string& xml) {
        // ASSERT_TRUE returns from the enclosing function without a value, here the lambda, so a
        // failed build is reported but the calling test goes on.
        return logDuring([&] { ASSERT_TRUE(UI::buildUIFromText(nullptr, t(xml))); });
    }
    TumblorixGameBoard* board() { return dynamic_cast<TumblorixGameBoard*>(UI::findUI(t("gameBoard"), true)); }
    UIBase* element(const char* name) { return UI::findUI(t(name), true); }
    UICaption* label(const char* name) { return dynamic_cast<UICaption*>(element(name)); }
    void paintFrames(int n) {
        for (int i = 0; i < n; ++i) board()->paint();
    }
    // Lays out a 2 x 1 board of one pair, clears it and returns the entry score text.
    std::string winAfter(long long milliseconds) {
        TumblorixGameBoard* b = board();
        b->newGame();
        lay(*b, {"11"});
        // The start time goes in after newGame and before the removal, because the win reads the
        // elapsed time when the last pair is gone.
        b->setStartTime(now() - (unsigned long long)milliseconds);
        b->select(0, 0, false);
        b->removeSelected();
        runUntilIdle(*b);
        EXPECT_TRUE(b->isFinished());
        return s(label("scoreInputScore")->getCaption());
    }
};

TEST_F(SkinnedBoard, SidesFadeWithTheOrientationAndShowTheirTexts) {
    EXPECT_EQ(build(skin()), std::vector<std::string>{});
    ASSERT_NE(board(), nullptr);
    board()->newGame();
    // The extra 200 milliseconds keep the elapsed time safely inside second 65, shown as 01:05,
    // even if the clock moves on a little before the text is made.
    board()->setStartTime(now() - 65000 - 200);
    paintFrames(10);   // 10 frames at 30 per second
    // With gravity down, side A at the top is the active one. Its active border and arrow end at
    // full opacity while the plain border fades out; the other sides are the reverse.
    EXPECT_FLOAT_EQ(element("borderTopActive")->getColor()[3], 1.0f);
    EXPECT_FLOAT_EQ(element("borderArrowA")->getColor()[3], 1.0f);
    EXPECT_FLOAT_EQ(element("borderTop")->getColor()[3], 0.0f);
    EXPECT_FLOAT_EQ(element("borderBottomActive")->getColor()[3], 0.0f);
    EXPECT_FLOAT_EQ(element("borderBottom")->getColor()[3], 1.0f);
    for (const char* side : {"A", "B", "C", "D"}) {
        const bool shown = std::string(side) == "A";
        for (const char* kind : {"time", "score", "multi"})
            EXPECT_EQ(element((std::string(kind) + side).c_str())->isVisible(), shown) << kind << side;
    }
    EXPECT_EQ(s(label("timeA")->getCaption()), "01:05");
    EXPECT_EQ(s(label("scoreA")->getCaption()), "Score: 0");
    EXPECT_EQ(s(label("multiA")->getCaption()), "x1");
    EXPECT_FLOAT_EQ(label("timeA")->getFontColor()[3], 1.0f);
    EXPECT_FLOAT_EQ(label("timeA")->getFontColor()[0], 0.0f);
    EXPECT_EQ(s(label("scoreInputName")->getCaption()), s(CISystem::getSystem()->getUsername()));
    EXPECT_FALSE(element("scoreInput")->isVisible());
    EXPECT_EQ(s(label("scoreInputSubmit")->getCaption()), "Back to the menu");

    // Turned right: side C (left) fades in over ten frames while A fades out.
    ScopedOrientation right(1);
    // Five of the ten frames leave both sides at one half, so the texts of both are visible for
    // the moment.
    paintFrames(5);
    EXPECT_NEAR(element("borderLeftActive")->getColor()[3], 0.5f, 1e-5);   // the turn's frame fades too
    EXPECT_NEAR(element("borderTopActive")->getColor()[3], 0.5f, 1e-5);
    EXPECT_TRUE(element("timeC")->isVisible());
    EXPECT_TRUE(element("timeA")->isVisible());
    // Fifteen frames in all are more than the fade needs, so opacity has to stop at 0 and 1. Texts
    // that have faded out fully are hidden.
    paintFrames(10);
    EXPECT_FALSE(element("timeA")->isVisible());
    EXPECT_FLOAT_EQ(element("borderLeft")->getColor()[3], 0.0f);
    EXPECT_FLOAT_EQ(element("borderTop")->getColor()[3], 1.0f);
}

TEST_F(SkinnedBoard, WinningShowsTheEntryWithTheTimeBonus) {
    build(skin());
    // 250 full seconds earn 1500 - 1250 = 250, and the pair itself scored 2.
    EXPECT_EQ(winAfter(250000 + 200), "Score: 2 + Time bonus: 250 = 252");
    EXPECT_EQ(board()->getFinalScore(), 252);
    EXPECT_TRUE(element("scoreInput")->isVisible());
    EXPECT_EQ(label("scoreInputScore")->getFontColor()[0], 0.0f);
    EXPECT_EQ(label("scoreInputScore")->getFontColor()[3], 1.0f);
    // The panel is visible at once but its parts start transparent. The win came through
    // doAnimation alone, and the fade advances with painted frames.
    EXPECT_EQ(element("scoreInputTitle")->getColor()[3], 0.0f);
    // The entry panel fades in over five frames.
    paintFrames(3);
    // Three of five frames make 3 / 5 = 0.6.
    EXPECT_NEAR(element("scoreInputOverlayMM")->getColor()[3], 0.6f, 1e-5);
    paintFrames(3);
    EXPECT_FLOAT_EQ(element("scoreInputTitle")->getColor()[3], 1.0f);
    EXPECT_FLOAT_EQ(element("scoreInputOverlayTL")->getColor()[3], 1.0f);
    // The line stops at an opacity of 0.15 where the other parts go to 1.
    EXPECT_FLOAT_EQ(element("scoreInputLine")->getColor()[3], 0.15f);
    // The clock stops at the win.
    EXPECT_EQ(board()->getGameTime(), 250);

    // Slower than 300 seconds: no bonus, not a wrapped number.
    EXPECT_EQ(winAfter(400000 + 200), "Score: 2 + Time bonus: 0 = 2");
    EXPECT_EQ(board()->getFinalScore(), 2);
    board()->newGame();
    EXPECT_FALSE(element("scoreInput")->isVisible());
    EXPECT_FALSE(board()->isFinished());
}

// Builds the expected name list in the order in which the board reports it. The order matters
// because all missing names arrive in a single log line that is compared as a whole.
TEST_F(SkinnedBoard, MissingElementsAreLoggedOnceAndLeftOut) {
    std::vector<std::string> all;
    const char* sides = "ABCD";
    const char* borders[4] = {"borderTop", "borderBottom", "borderLeft", "borderRight"};
    for (int i = 0; i < 4; ++i) {
        const std::string side(1, sides[i]);
        for (const std::string& n : {std::string(borders[i]), std::string(borders[i]) + "Active",
                                     "borderArrow" + side, "time" + side, "score" + side, "multi" + side})
            all.push_back(n);
    }
    for (const char* n : {"scoreInput", "scoreInputName", "scoreInputSubmit", "scoreInputTitle", "scoreInputScore",
                          "scoreInputLine"})
        all.push_back(n);
    for (const char* piece : {"TL", "TM", "TR", "ML", "MM", "MR", "BL", "BM", "BR"})
        all.push_back(std::string("scoreInputOverlay") + piece);
    // Skips the first entry, borderTop, which is the one element that stays in the skin.
    std::vector<std::string> missing(all.begin() + 1, all.end());   // only borderTop is there
    std::string list;
    for (const std::string& n : missing) list += (list.empty() ? "" : ", ") + n;
    EXPECT_EQ(build(skin(missing)),
              std::vector<std::string>{"[Game] Board: skin elements not found, left out: " + list});
    // The board plays on without them.
    const std::vector<std::string> lines = logDuring([&] {
        board()->newGame();
        paintFrames(3);
        lay(*board(), {"11"});
        board()->select(0, 0, false);
        board()->removeSelected();
        runUntilIdle(*board());
        // Seven frames cover the five of the entry panel's fade, so each of its missing parts
        // would be touched if it weren't left out.
        paintFrames(7);
    });
    EXPECT_EQ(lines, std::vector<std::string>{});
    EXPECT_TRUE(board()->isFinished());
    // The one element present still works: side A is active, so its plain border has faded out.
    EXPECT_FLOAT_EQ(element("borderTop")->getColor()[3], 0.0f);
}

// --- sounds on OpenAL's null device

class CountingSource : public CIOpenALSource {
public:
    explicit CountingSource(CIOpenAL* system) : CIOpenALSource(system) {}
    bool play() override {
        ++plays;
        return CIOpenALSource::play();
    }
    void stop() override {
        ++stops;
        CIOpenALSource::stop();
    }
    int plays = 0, stops = 0;
};

class BoardSounds : public Board {
protected:
    // Declared before the system on purpose: members are destroyed in reverse order, so the
    // sources go while the tone their playlists point to still exists.
    audiotest::ToneProcessor tone{44100, 1, 16, 4410};
    std::unique_ptr<CIOpenAL> system{new CIOpenAL()};
    CountingSource* click = nullptr;     // owned by the system
    CountingSource* falling = nullptr;
    CountingSource* swosh = nullptr;

    void SetUp() override {
        Board::SetUp();
        // A failed assertion in SetUp skips the test body, which would otherwise use null sources.
        ASSERT_TRUE(system->isValid());
        // Loops over the addresses of the members, so that each new source is stored in the
        // fixture and not in a copy of the pointer.
        for (CountingSource** s : {&click, &falling, &swosh}) {
            *s = new CountingSource(system.get());
            (*s)->getPlaylist()->setMode(CIAudioPlaylist::PlayOnce);
            (*s)->getPlaylist()->addBuffer(&tone, 1);
        }
        board.setSounds(click, falling, swosh);
    }
    // Restarts so far: each one a stop followed by a play.
    std::vector<int> restarts() {
        for (CountingSource* s : {click, falling, swosh}) EXPECT_EQ(s->stops, s->plays);
        return {click->plays, falling->plays, swosh->plays};
    }
};

// The counters are running totals in the order click, falling, swosh. The click sounds when stones
// get selected, the swosh once per removal and the falling sound once per fall in which a stone
// moves, however many move.
TEST_F(BoardSounds, ClickSwoshAndFallingRestartWhenTheyFire) {
    lay(board, {"....", "3...", "1322"});
    clickCell(1, 0);   // an empty cell: silent
    EXPECT_EQ(restarts(), std::vector<int>({0, 0, 0}));
    clickCell(0, 1);   // a single stone, twice: selected again, clicks again
    clickCell(0, 1);
    EXPECT_EQ(restarts(), std::vector<int>({2, 0, 0}));
    EXPECT_TRUE(click->isPlaying());
    clickCell(2, 2);   // the pair: click, then swosh once
    clickCell(2, 2);
    EXPECT_EQ(restarts(), std::vector<int>({3, 0, 1}));
    EXPECT_TRUE(swosh->isPlaying());
    runUntilIdle(board);   // nothing had to move
    EXPECT_EQ(restarts(), std::vector<int>({3, 0, 1}));
    // Calls the board directly instead of changing the platform's orientation, so the turn starts
    // at once without a painted frame.
    board.orientationChanged(1);   // now the stones slide right
    runUntilIdle(board);
    EXPECT_EQ(picture(board), Picture({"....", "...3", "..13"}));
    EXPECT_EQ(restarts(), std::vector<int>({3, 1, 1}));
    EXPECT_TRUE(falling->isPlaying());
    board.orientationChanged(1);   // packed already: silent
    runUntilIdle(board);
    EXPECT_EQ(restarts(), std::vector<int>({3, 1, 1}));

    // Without sources the board plays on silently.
    board.setSounds(nullptr, nullptr, nullptr);
    lay(board, {"11", "22"});
    clickCell(0, 0);
    clickCell(0, 0);
    runUntilIdle(board);
    EXPECT_EQ(restarts(), std::vector<int>({3, 1, 1}));
    EXPECT_EQ(picture(board), Picture({"..", "22"}));
}

}  // namespace
