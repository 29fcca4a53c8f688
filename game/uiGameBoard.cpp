// TumblorixGameBoard: rules, animation and drawing of the board.
#include "uiGameBoard.h"

#include <cmath>

#include "ciAudio.h"
#include "ciLog.h"
#include "ciMath.h"
#include "ciMesh.h"
#include "ciPlatform.h"
#include "ciRenderer.h"
#include "ciTexture.h"
#include "uiFont.h"
#include "uiSlidePanel.h"
#include "uiSkin.h"

using namespace core;

// Runs the stone puzzle: a click selects a group of equal neighbours, a second click on it removes
// the group, and the rest slides toward the side given by the orientation. paint() is the clock:
// it draws, notices a turn, fades the side colours, updates the labels and steps the animation. A
// removal passes from removeSelected through the fade in doAnimation, planMove and the slide to
// finishMove, which rewrites the grid, scores and tests for the end. Code that changes cells or
// geometry must set meshDirty, or the old mesh is drawn again.
CILocalization TumblorixGameBoard::locale;

namespace {
// The skin file's named textures ("texture" elements).
CITexture* namedTexture(const String& name) { return UITexture::getTexture(name); }
}  // namespace

// Can be replaced through setTextureLookup; setParam treats a null function like a texture that
// was not found.
TumblorixGameBoard::TextureLookup TumblorixGameBoard::textureLookup = &namedTexture;

namespace {

CILog& log() { return CILog::getDefaultLog()->info(); }

struct Difficulty {
    const char* name;
    int rows, columns, colours;
};
// Indexed by difficulty 0 to 2. The sizes go straight into rows and columns, so they must fit the
// grid's kMaxRows by kMaxColumns.
const Difficulty kDifficulties[3] = {{"Easy", 6, 10, 5}, {"Medium", 7, 12, 5}, {"Hard", 10, 16, 6}};

// Indexed by a stone's colour; entry 0 stands for an empty cell and is not drawn.
const CIColorChannels4f kStoneColours[7] = {
    {0, 0, 0, 0},
    {0.94f, 0.47f, 0.47f, 1}, {0.47f, 0.94f, 0.47f, 1}, {0.47f, 0.47f, 0.94f, 1},
    {0.94f, 0.47f, 0.94f, 1}, {0.94f, 0.94f, 0.47f, 1}, {0.47f, 0.94f, 0.94f, 1}};

// These letters, kBorders, kSideOrientation and the label arrays share one index, so their order
// must match: index 0 is "A", "borderTop" and orientation 3.
const char* const kSideLetters[4] = {"A", "B", "C", "D"};
const char* const kBorders[4] = {"borderTop", "borderBottom", "borderLeft", "borderRight"};
const char* const kOverlayPieces[9] = {"TL", "TM", "TR", "ML", "MM", "MR", "BL", "BM", "BR"};
// The orientation whose gravity side each side A..D shows.
const CIDeviceOrientation kSideOrientation[4] = {3, 4, 1, 2};

bool hasGravitySide(CIDeviceOrientation o) { return o >= 1 && o <= 4; }

unsigned long long now() { return CISystem::getSystem()->getMilliseconds(); }

// The comma-separated pieces of a skin value, empty ones kept in place.
CIArray<String> pieces(const String& value) {
    CIArray<String> out;
    const int n = value.getLength();
    int start = 0;
    // The loop runs one past the end so that the end closes the last piece like a comma. "4,,8"
    // gives "4", an empty piece and "8", and an empty value gives one empty piece.
    for (int i = 0; i <= n; ++i) {
        if (i < n && value.charAt(i) != (int)',') continue;
        out.push_back(i > start ? value.substr(start, i - 1).trimmed() : String(""));
        start = i + 1;
    }
    return out;
}

float skinFloat(const String& piece) {
    bool ok = false;
    const float f = piece.toFloat(0.0f, &ok);
    // Infinity and NaN are turned into 0 so that they cannot spread into coordinates or texture
    // positions.
    return ok && std::isfinite(f) ? f : 0.0f;
}

// A float of the skin as a coordinate: truncated, kept within the element limits.
int skinCoordinate(float f) {
    // Limits before the cast, because converting a float outside the range of int is undefined.
    const float limit = (float)UIBase::kCoordinateLimit;
    if (f > limit) return UIBase::kCoordinateLimit;
    if (f < -limit) return -UIBase::kCoordinateLimit;
    return (int)f;
}

float clamp01(float f) { return f < 0 ? 0 : (f > 1 ? 1 : f); }

}  // namespace

TumblorixGameBoard::TumblorixGameBoard()
    : difficulty(1), rows(7), columns(12), score(0), chain(0), removalCount(0), movingCount(0), finalScore(0),
      startTime(0), endTime(0), removing(false), falling(false), animating(false), finished(false), gameOver(false),
      orientation(3), fallProgress(0), meshDirty(true), clickSound(nullptr), fallingSound(nullptr),
      swoshSound(nullptr), stoneTexture(nullptr), stoneUV{0, 0, 1, 1}, mesh(new CIMesh(CIPrimitiveTriangles)),
      stoneCount(0), areaLogged(false), textureLogged(false), entryTextColor(1, 1, 1, 0),
      entryOverlayColor(0.937f, 0.949f, 1, 0), entryLineColor(0, 0, 0, 0), scoreInput(nullptr),
      scoreInputName(nullptr), scoreInputSubmit(nullptr), scoreInputScore(nullptr), username(""),
      localHighscoreStored(false), submitPending(false) {
    // The active colours start transparent and the plain borders opaque; fadeSides then brings up
    // the side that matches the orientation.
    for (int i = 0; i < 4; ++i) {
        activeColor[i] = CIColor4f(1, 1, 1, 0);
        borderColor[i] = CIColor4f(1, 1, 1, 1);
        timeLabel[i] = scoreLabel[i] = multiLabel[i] = nullptr;
    }
}

TumblorixGameBoard::~TumblorixGameBoard() {
    delete mesh;
    // Bound elements still below the board (so still alive) outlive it: they
    // must not keep drawing in its colours.
    CIArray<UIBase*> pending;
    for (int i = 0; i < numChilds(); ++i) pending.push_back(getChild(i));
    // An explicit stack walks the elements below the board. Entries of boundElements are only
    // compared, so one that was deleted earlier is not touched.
    while (!pending.empty()) {
        UIBase* e = pending[pending.count() - 1];
        pending.pop_back();
        for (int i = 0; i < e->numChilds(); ++i) pending.push_back(e->getChild(i));
        for (int i = 0; i < boundElements.count(); ++i)
            if (boundElements[i] == e) e->setColorPtr(nullptr);
    }
}

UIBase* TumblorixGameBoard::constructor() { return new TumblorixGameBoard(); }

// --- difficulty

void TumblorixGameBoard::setDifficulty(int d) {
    // A value outside 0 to 2 is remembered but leaves the grid size alone; toggleDifficulty leads
    // back from it to 0.
    difficulty = d;
    if (d < 0 || d > 2) return;
    rows = kDifficulties[d].rows;
    columns = kDifficulties[d].columns;
    meshDirty = true;
}

void TumblorixGameBoard::toggleDifficulty() { setDifficulty(difficulty >= 0 && difficulty < 2 ? difficulty + 1 : 0); }

String TumblorixGameBoard::getDifficultyName() const {
    if (difficulty == 0) return String("Easy");
    if (difficulty == 2) return String("Hard");
    return String("Medium");
}

int TumblorixGameBoard::numberOfColors() const { return difficulty == 2 ? 6 : 5; }

// --- the grid

const StoneCell& TumblorixGameBoard::getCell(int column, int row) const {
    // Gives a reference something to point to for positions outside the array. The bounds are
    // those of the whole array, so cells beyond the current rows and columns can be read.
    static const StoneCell empty;
    if (column < 0 || column >= kMaxColumns || row < 0 || row >= kMaxRows) return empty;
    return grid[row][column];
}

void TumblorixGameBoard::setGridSize(int c, int r) {
    if (c < 1 || c > kMaxColumns || r < 1 || r > kMaxRows) {
        log() << "[Game] Board size " << c << " x " << r << " ignored: the board holds 1 to " << kMaxColumns
              << " columns and 1 to " << kMaxRows << " rows" << CILog::endl;
        return;
    }
    // The stones stay where they are in the array; only the part of it in play changes.
    columns = c;
    rows = r;
    meshDirty = true;
}

void TumblorixGameBoard::setStone(int column, int row, int colour) {
    if (!inGrid(column, row) || colour < 0 || colour > 6) {
        log() << "[Game] Stone " << colour << " at column " << column << ", row " << row << " ignored" << CILog::endl;
        return;
    }
    StoneCell& c = cell(column, row);
    // Starts from a fresh cell so that selection, fade and offsets of the former stone do not
    // carry over. Colour 0 empties the cell.
    c = StoneCell();
    c.colour = colour;
    meshDirty = true;
}

void TumblorixGameBoard::createGameBoard() {
    const int colours = numberOfColors();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            StoneCell& s = cell(c, r);
            s = StoneCell();
            s.colour = CIMath::randomi(1, colours);
        }
    meshDirty = true;
}

// --- a game

void TumblorixGameBoard::newGame() {
    // The entry form of the last game is hidden and its button caption restored before the state
    // is reset.
    if (scoreInput) scoreInput->hide();
    if (UICaption* submit = caption(scoreInputSubmit)) submit->setCaption(locale.getString(String("BackToMainmenu")));
    orientation = getDeviceOrientation();
    // An orientation without a gravity side, such as 0, would give the stones no direction, so the
    // initial one is taken.
    if (!hasGravitySide(orientation)) orientation = getInitialOrientation();
    // Every phase of a running animation ends with the old game.
    animating = removing = falling = false;
    fallProgress = 0;
    movingCount = 0;
    createGameBoard();
    // Also sets each fade back to 1, so stones of a game left in mid-removal do not show up
    // shrunken.
    deselect();
    // finished must be cleared, or getGameTime() would keep measuring to endTime instead of the
    // running clock.
    finished = gameOver = false;
    startTime = endTime = now();
    score = chain = removalCount = 0;
    finalScore = 0;
    localHighscoreStored = submitPending = false;
    meshDirty = true;
}

void TumblorixGameBoard::click(int x, int y) {
    // Input waits for the animation to end, as the grid still holds the old places until
    // finishMove. The area test also rules out a division by zero below.
    if (animating || !usableArea()) return;
    const float cellWidth = (float)stoneArea.getWidth() / (float)columns;
    const float cellHeight = (float)stoneArea.getHeight() / (float)rows;
    // The area lies relative to the board, as it is drawn.
    const float px = (float)((long long)x - boundingBox.left - stoneArea.left);
    // The subtraction is done in long long so that extreme coordinates cannot overflow int.
    const float py = (float)((long long)y - boundingBox.top - stoneArea.top);
    // floor rather than a cast: a click half a cell left of the area gives -1 and is refused,
    // where a cast would give column 0. With 240 pixels for 12 columns a cell is 20 wide, and a
    // click at 50 falls in column 2.
    const float fc = std::floor(px / cellWidth), fr = std::floor(py / cellHeight);
    if (!(fc >= 0 && fc < (float)columns && fr >= 0 && fr < (float)rows)) return;
    const int column = (int)fc, row = (int)fr;
    // A lone stone never meets this condition, so clicking it again just selects it again.
    if (cell(column, row).selected && numSelected() > 1) {
        // The group is collected anew and without sound, so only the stones connected to the
        // clicked one are removed.
        deselect();
        select(column, row, false);
        removeSelected();
    } else {
        deselect();
        select(column, row, true);
    }
}

// A flood fill over the four direct neighbours; diagonals do not connect. The mark is set before
// the recursion and tested in it, which is what ends it. Neighbours are visited silently, so a
// group makes one click sound however large it is.
void TumblorixGameBoard::select(int column, int row, bool playSound) {
    if (!inGrid(column, row)) return;
    meshDirty = true;
    StoneCell& s = cell(column, row);
    s.selected = true;
    const int neighbours[4][2] = {{column - 1, row}, {column + 1, row}, {column, row - 1}, {column, row + 1}};
    for (const auto& n : neighbours) {
        if (!inGrid(n[0], n[1])) continue;
        const StoneCell& o = cell(n[0], n[1]);
        if (!o.selected && o.colour == s.colour) select(n[0], n[1], false);
    }
    if (playSound && s.colour >= 1) restart(clickSound);
}

void TumblorixGameBoard::deselect() {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            cell(c, r).selected = false;
            cell(c, r).fade = 1;
        }
    meshDirty = true;
}

// Empty cells can be selected too, since select() compares colours only, so they are left out of
// the count here.
int TumblorixGameBoard::numSelected() const {
    int n = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (grid[r][c].selected && grid[r][c].colour >= 1) ++n;
    return n;
}

void TumblorixGameBoard::removeSelected() {
    const int n = numSelected();
    if (n < 2) return;
    // Kept for addScore(), which runs after the slide, when the stones are gone.
    removalCount = n;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (cell(c, r).selected) cell(c, r).fade = 1;
    removing = animating = true;
    restart(swoshSound);
    meshDirty = true;
}

void TumblorixGameBoard::setSounds(CIAudioSource* click, CIAudioSource* fallingSource, CIAudioSource* swosh) {
    clickSound = click;
    fallingSound = fallingSource;
    swoshSound = swosh;
}

// Stopping first makes an effect that is still sounding begin again.
void TumblorixGameBoard::restart(CIAudioSource* sound) {
    if (!sound) return;
    sound->stop();
    sound->play();
}

// --- gravity

TumblorixGameBoard::OriSettings TumblorixGameBoard::getOriSettings(CIDeviceOrientation o, int c, int r) {
    // The first two values are the cell where the walk starts, the last two the steps, so walks
    // run from the gravity side outward. For orientation 3 on 12 by 7 it starts at column 0, row 6
    // and goes up; orientation 4 starts at the top, 1 at the right and 2 at the left. Other values
    // count as 3.
    switch (o) {
        case 1: return {c - 1, r - 1, 0, 0, -1, -1};
        case 4: return {c - 1, 0, 0, r - 1, -1, 1};
        case 2: return {0, 0, c - 1, r - 1, 1, 1};
        default: return {0, r - 1, c - 1, 0, 1, -1};
    }
}

TumblorixGameBoard::OriSettings TumblorixGameBoard::getOriSettings() const {
    return getOriSettings(orientation, columns, rows);
}

// Only plans: dx and dy are set and colours stay. A stone's target is column c - dx and row r +
// dy, so positive values mean left and down; finishMove and buildMesh rely on these signs.
void TumblorixGameBoard::planMove(CIDeviceOrientation o) {
    const OriSettings s = getOriSettings(o, columns, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) cell(c, r).dx = cell(c, r).dy = 0;
    if (o == 3 || o == 4) {
        // Stones fall within their columns, then empty columns close up.
        for (int c = 0; c < columns; ++c) {
            int empty = 0;
            for (int r = s.firstRow, i = 0; i < rows; r += s.rowStep, ++i) {
                if (cell(c, r).colour == 0) ++empty;
                // The offset is the number of gaps passed since the gravity side. For orientation
                // 3 (rowStep -1), with row 6 full, 5 empty and 4 full, the stone in row 4 gets dy
                // 1 and lands in row 5.
                cell(c, r).dy = -empty * s.rowStep;
            }
        }
        int emptyColumns = 0;
        for (int c = s.firstColumn, i = 0; i < columns; c += s.columnStep, ++i) {
            bool isEmpty = true;
            for (int r = 0; r < rows && isEmpty; ++r) isEmpty = cell(c, r).colour == 0;
            if (isEmpty) {
                ++emptyColumns;
                continue;
            }
            // Columns close toward the first column of the walk. For orientation 3, an empty
            // column 2 gives the columns to its right dx 1, one place to the left.
            for (int r = 0; r < rows; ++r) cell(c, r).dx = emptyColumns * s.columnStep;
        }
    } else {
        // Stones slide within their rows, then empty rows close up.
        for (int r = 0; r < rows; ++r) {
            int empty = 0;
            for (int c = s.firstColumn, i = 0; i < columns; c += s.columnStep, ++i) {
                if (cell(c, r).colour == 0) ++empty;
                // Orientation 1 walks from the right with a step of -1, so two gaps give dx -2,
                // which moves the stone two columns right.
                cell(c, r).dx = empty * s.columnStep;
            }
        }
        int emptyRows = 0;
        for (int r = s.firstRow, i = 0; i < rows; r += s.rowStep, ++i) {
            bool isEmpty = true;
            for (int c = 0; c < columns && isEmpty; ++c) isEmpty = cell(c, r).colour == 0;
            if (isEmpty) {
                ++emptyRows;
                continue;
            }
            // Rows close toward the walk's first row: down for orientation 1, up for 2.
            for (int c = 0; c < columns; ++c) cell(c, r).dy = -emptyRows * s.rowStep;
        }
    }
}

int TumblorixGameBoard::countMoving() const {
    int n = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const StoneCell& s = grid[r][c];
            // Empty cells carry offsets as well, so only real stones count; the total decides
            // whether the falling sound is played.
            if (s.colour >= 1 && (s.dx != 0 || s.dy != 0)) ++n;
        }
    return n;
}

void TumblorixGameBoard::moveStones() {
    planMove(orientation);
    movingCount = countMoving();
    meshDirty = true;
}

void TumblorixGameBoard::orientationChanged(CIDeviceOrientation o) {
    // A turn breaks the chain, so the multiplier starts again at x1. removalCount is 0 at this
    // point when paint() calls, and the slide adds no points.
    chain = 0;
    if (hasGravitySide(o)) {
        // The move's final walk goes from this side outward.
        orientation = o;
        planMove(o);
        animating = falling = true;
        fallProgress = 0;
    }
    movingCount = countMoving();
    meshDirty = true;
}

// --- animation

void TumblorixGameBoard::doAnimation() {
    if (!animating) return;
    const double tf = getTimeFactor();
    if (removing) {
        bool gone = false;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                StoneCell& s = cell(c, r);
                if (!s.selected) continue;
                // At a time factor of 1 a selected stone is gone after 8 steps. The selected
                // stones start at 1 and shrink together, so one that is done ends the phase for
                // all.
                s.fade -= (float)(0.125 * tf);
                if (s.fade < 0.001f) gone = true;
            }
        if (gone) {
            // The colours are cleared before deselect(), which wipes the marks that say which
            // stones go, and before moveStones(), which plans around the new gaps.
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    if (cell(c, r).selected) cell(c, r).colour = 0;
            deselect();
            removing = false;
            falling = true;
            fallProgress = 0;
            refresh();
            moveStones();
        }
    }
    // Not an else: when the fade has just ended, the slide takes its first step in the same frame.
    if (falling) {
        fallProgress += (float)(0.125 * tf);
        if (fallProgress < 1) {
            if (fallProgress < 0) fallProgress = 0;
            const float p = fallProgress;
            // Eases the slide in and out while still running from 0 to 1: a progress of 0.25 gives
            // 0.156, 0.5 gives 0.5. The offsets are measured in cells.
            const float s = 3 * p * p - 2 * p * p * p;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) {
                    StoneCell& cl = cell(c, r);
                    cl.fx = (float)cl.dx * s;
                    cl.fy = (float)cl.dy * s;
                }
        } else {
            finishMove();
        }
    }
    meshDirty = true;
}

void TumblorixGameBoard::finishMove() {
    // From the gravity side outward every target is empty before a stone arrives.
    const OriSettings s = getOriSettings();
    for (int c = s.firstColumn, i = 0; i < columns; c += s.columnStep, ++i)
        for (int r = s.firstRow, j = 0; j < rows; r += s.rowStep, ++j) {
            StoneCell& from = cell(c, r);
            // The drawing offset must go back to 0, or a stone would be drawn shifted from its new
            // cell.
            from.fx = from.fy = 0;
            if (from.colour == 0 || (from.dx == 0 && from.dy == 0)) continue;
            const int tc = c - from.dx, tr = r + from.dy;
            if (!inGrid(tc, tr)) continue;   // a plan for another grid size
            StoneCell& to = cell(tc, tr);
            to.colour = from.colour;
            to.selected = from.selected;
            to.fade = from.fade;
            // Emptied only after the copy, which makes room for the next stone of the walk.
            from.colour = 0;
            from.selected = false;
        }
    falling = animating = false;
    refresh();
    if (movingCount > 0) restart(fallingSound);
    // Must come before removalCount is cleared, which it reads, and before checkForGameover(),
    // whose win takes the score for the final sum.
    addScore();
    removalCount = movingCount = 0;
    checkForGameover();
}

// The limits are exclusive: a chain of 10 still gives 1, and 11 gives 1.5. multiplierText()
// repeats the same limits for the display, so both must change together.
float TumblorixGameBoard::chainMultiplier(int c) {
    if (c > 30) return 3.0f;
    if (c > 25) return 2.5f;
    if (c > 20) return 2.0f;
    if (c > 10) return 1.5f;
    return 1.0f;
}

String TumblorixGameBoard::multiplierText(int c) {
    if (c > 30) return String("x3");
    if (c > 25) return String("x2.5");
    if (c > 20) return String("x2");
    if (c > 10) return String("x1.5");
    return String("x1");
}

void TumblorixGameBoard::addScore() {
    const float n = (float)removalCount;
    // Grows with the square of the group, with fractions cut off: 5 stones at a chain of 12 give
    // 25 * 0.5 * 1.5 = 18.75, so 18. The chain before this removal counts; it becomes 17
    // afterwards.
    score += (int)(n * n * 0.5f * chainMultiplier(chain));
    chain += removalCount;
}

// --- the end of a game

void TumblorixGameBoard::checkForGameover() {
    int counts[7] = {0, 0, 0, 0, 0, 0, 0};
    int stones = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int colour = cell(c, r).colour;
            if (colour < 1 || colour > 6) continue;
            ++counts[colour];
            ++stones;
        }
    // A removal needs two stones of a colour, so a single one left over can never go and the board
    // can no longer be cleared. The flag stays set until newGame().
    for (int colour = 1; colour <= 6; ++colour)
        if (counts[colour] == 1) gameOver = true;
    // finished keeps a cleared board from being won a second time by a later turn.
    if (stones > 0 || finished) return;
    winGame();
}

int TumblorixGameBoard::timeBonus(long long seconds) {
    if (seconds < 0) seconds = 0;
    // Five points for each second under 300: 120 seconds give 180 * 5 = 900, and from 300 on there
    // is no bonus.
    const long long left = 300 - seconds;
    return left > 0 ? (int)(left * 5) : 0;
}

int TumblorixGameBoard::getGameTime() const {
    const unsigned long long end = finished ? endTime : now();
    // A clock that stands still or was set back gives 0 instead of a huge unsigned difference.
    if (end <= startTime) return 0;
    const unsigned long long seconds = (end - startTime) / 1000;
    return seconds > 0x7FFFFFFFull ? 0x7FFFFFFF : (int)seconds;
}

void TumblorixGameBoard::winGame() {
    // endTime and finished are set first, because getGameTime() below then measures to this
    // moment.
    endTime = now();
    finished = true;
    const int bonus = timeBonus(getGameTime());
    // score itself stays without the bonus: 250 points after 120 seconds leave score at 250 and
    // make finalScore 1150.
    finalScore = score + bonus;
    if (UICaption* label = caption(scoreInputScore)) {
        // Set each time, as a failed submission turns this label red.
        label->setFontColor(CIColor4f::black);
        label->setCaption(String("Score: ") + String::number(score) + String(" + ") +
                          locale.getString(String("Timebonus")) + String(": ") + String::number(bonus) +
                          String(" = ") + String::number(finalScore));
    }
    // The form starts transparent; paint() raises these values once finished is set.
    entryTextColor[3] = 0;
    entryOverlayColor[3] = 0;
    entryLineColor[3] = 0;
    if (scoreInput) scoreInput->show();
}

CIDeviceOrientation TumblorixGameBoard::getDeviceOrientation() {
    return CISystem::getSystem()->getDeviceOrientation();
}

// --- skin

void TumblorixGameBoard::setTextureLookup(TextureLookup lookup) { textureLookup = lookup; }

void TumblorixGameBoard::setStoneTexture(CITexture* texture) {
    // The texture is not owned: the destructor does not delete it.
    stoneTexture = texture;
    textureLogged = false;
}

bool TumblorixGameBoard::setParam(const String& name, const String& value) {
    const bool base = UIPanel::setParam(name, value);
    // compare() is taken as true for a match. The base class sees each parameter first, but its
    // answer counts only for names not handled here.
    if (name.compare("stonetex")) {
        CITexture* t = textureLookup ? textureLookup(value.trimmed()) : nullptr;
        if (!t)
            log() << "[Game] Board: stone texture '" << value << "' (\"stonetex\") not found" << CILog::endl;
        setStoneTexture(t);
        textureLogged = t == nullptr;   // said just now
        return true;
    }
    if (name.compare("stoneuv")) {
        const CIArray<String> p = pieces(value);
        float uv[4] = {stoneUV[0], stoneUV[1], stoneUV[2], stoneUV[3]};
        // Pieces left out keep their former values.
        for (int i = 0; i < 4 && i < p.count(); ++i) uv[i] = skinFloat(p[i]);
        bool usable = true;
        // A fifth piece is the texture size and scales the others: "64,0,32,32,256" becomes 0.25,
        // 0, 0.125, 0.125.
        if (p.count() >= 5) {
            const float size = skinFloat(p[4]);
            if (size == 0)
                usable = false;
            else
                for (float& f : uv) f /= size;
        }
        if (uv[2] == 0 || uv[3] == 0) usable = false;
        if (!usable) {
            log() << "[Game] Board: \"stoneuv\" value '" << value << "' has no size; ignored" << CILog::endl;
            return true;
        }
        // Copied only after the tests, so a refused value leaves the former region intact.
        for (int i = 0; i < 4; ++i) stoneUV[i] = uv[i];
        return true;
    }
    if (name.compare("stonearea")) {
        const CIArray<String> p = pieces(value);
        int v[4] = {stoneArea.left, stoneArea.top, stoneArea.getWidth(), stoneArea.getHeight()};
        for (int i = 0; i < 4 && i < p.count(); ++i) v[i] = skinCoordinate(skinFloat(p[i]));
        // The skin gives width and height while the rectangle takes right and bottom:
        // "10,20,300,200" becomes 10, 20, 310, 220.
        stoneArea = CIRect(v[0], v[1], v[0] + v[2], v[1] + v[3]);
        areaLogged = false;
        meshDirty = true;
        return true;
    }
    return base;
}

// Guards the divisions in click() and buildMesh(). As both may ask often, the message is logged
// once until a new "stonearea" arrives.
bool TumblorixGameBoard::usableArea() {
    if (stoneArea.getWidth() > 0 && stoneArea.getHeight() > 0 && columns > 0 && rows > 0) return true;
    if (!areaLogged)
        log() << "[Game] Board: \"stonearea\" is missing or empty; no stones are drawn and clicks are ignored"
              << CILog::endl;
    areaLogged = true;
    return false;
}

UICaption* TumblorixGameBoard::caption(UIBase* element) { return dynamic_cast<UICaption*>(element); }

// Collects the names not found so that one log line can list them together. The board itself does
// not count as a match.
UIBase* TumblorixGameBoard::find(const String& elementName, CIArray<String>& missing) {
    UIBase* e = findUI(elementName);
    if (e == this) e = nullptr;
    if (!e) missing.push_back(elementName);
    return e;
}

// The element keeps a pointer to the board's colour, so changing that member is enough to fade it.
// For the same reason the destructor has to detach elements that live on.
UIBase* TumblorixGameBoard::bindColor(UIBase* element, CIColor4f* colour) {
    if (!element) return nullptr;
    element->setColorPtr(colour);
    boundElements.push_back(element);
    return element;
}

void TumblorixGameBoard::postConstructorChildsDone() {
    CIArray<String> missing;
    boundElements.clear();
    for (int i = 0; i < 4; ++i) {
        const String side(kSideLetters[i]);
        const String border(kBorders[i]);
        // The plain border and its active version use opposite colours, so one fades out as the
        // other fades in.
        bindColor(find(border, missing), &borderColor[i]);
        bindColor(find(border + String("Active"), missing), &activeColor[i]);
        bindColor(find(String("borderArrow") + side, missing), &activeColor[i]);
        timeLabel[i] = find(String("time") + side, missing);
        scoreLabel[i] = find(String("score") + side, missing);
        multiLabel[i] = find(String("multi") + side, missing);
    }
    scoreInput = find(String("scoreInput"), missing);
    scoreInputName = bindColor(find(String("scoreInputName"), missing), &entryTextColor);
    scoreInputSubmit = bindColor(find(String("scoreInputSubmit"), missing), &entryTextColor);
    bindColor(find(String("scoreInputTitle"), missing), &entryTextColor);
    scoreInputScore = bindColor(find(String("scoreInputScore"), missing), &entryTextColor);
    bindColor(find(String("scoreInputLine"), missing), &entryLineColor);
    for (const char* piece : kOverlayPieces)
        bindColor(find(String("scoreInputOverlay") + String(piece), missing), &entryOverlayColor);
    setUsername(CISystem::getSystem()->getUsername());
    if (scoreInputName) scoreInputName->onClick.add(this, &TumblorixGameBoard::nameClick);
    if (scoreInputSubmit) scoreInputSubmit->onClick.add(this, &TumblorixGameBoard::saveHighscore);
    if (missing.empty()) return;
    String list("");
    for (int i = 0; i < missing.count(); ++i) list += (i ? String(", ") : String("")) + missing[i];
    log() << "[Game] Board: skin elements not found, left out: " << list << CILog::endl;
}

// The vertices contain the board's position, so a move needs a new mesh.
void TumblorixGameBoard::boundingBoxChanged() { meshDirty = true; }

// --- drawing

void TumblorixGameBoard::paint() {
    const CIRect box = getBoundingBox();
    CIRenderer* renderer = getRenderer();
    if (renderer && CIBase::currentRenderer) {
        if (!stoneTexture && !textureLogged) {
            log() << "[Game] Board: no stone texture (\"stonetex\"); the stones are drawn untextured" << CILog::endl;
            textureLogged = true;
        }
        if (stoneTexture) {
            stoneTexture->enable();
            stoneTexture->bind();
        }
        renderer->enableBlending(CIRenderer::BlendingAlpha);
        drawStone((float)box.left, (float)box.top);
        renderer->disableBlending();
        if (stoneTexture) stoneTexture->disable();
    }

    const CIDeviceOrientation o = getDeviceOrientation();
    // A turn during an animation is not lost: orientation stays different from o, so it is picked
    // up in the first frame after the animation.
    if (o != orientation && hasGravitySide(o) && !animating) orientationChanged(o);

    const double tf = getTimeFactor();
    if (finished && entryTextColor[3] < 1) {
        // The form is fully visible after about 5 steps at a time factor of 1; its line stops at
        // 0.15.
        const double a = clamp01((float)(entryTextColor[3] + tf * 0.2));
        entryTextColor[3] = (float)a;
        entryOverlayColor[3] = (float)a;
        entryLineColor[3] = (float)(0.15 * a);
    }
    // Comes before updateHeadsUp(), which takes the labels' visibility from the alphas set here.
    fadeSides();
    updateHeadsUp();
    // Steps after the drawing, so its changes show in the next frame.
    doAnimation();
}

void TumblorixGameBoard::fadeSides() {
    const float step = (float)(getTimeFactor() * 0.1);
    for (int i = 0; i < 4; ++i) {
        CIColor4f& a = activeColor[i];
        a[3] = clamp01(a[3] + (orientation == kSideOrientation[i] ? step : -step));
        // The two alphas add up to 1: an active side at 0.3 leaves its plain border at 0.7.
        borderColor[i] = CIColor4f(a[0], a[1], a[2], 1 - a[3]);
    }
}

void TumblorixGameBoard::updateHeadsUp() {
    const int seconds = getGameTime();
    const String timeText = String::number(seconds / 60, 2) + String(":") + String::number(seconds % 60, 2);
    const String scoreText = String("Score: ") + String::number(score);
    const String multiText = multiplierText(chain);
    for (int i = 0; i < 4; ++i) {
        const float alpha = activeColor[i][3];
        UIBase* labels[3] = {timeLabel[i], scoreLabel[i], multiLabel[i]};
        const String* texts[3] = {&timeText, &scoreText, &multiText};
        for (int k = 0; k < 3; ++k) {
            if (!labels[k]) continue;
            // The four sides carry the same texts, but labels of fully faded sides are hidden.
            labels[k]->setVisible(alpha > 0);
            if (UICaption* c = caption(labels[k])) {
                c->setFontColor(CIColor4f(0, 0, 0, alpha));
                // Sets the caption only when it differs, since this runs every frame and the texts
                // seldom change.
                if (c->getCaption() != *texts[k]) c->setCaption(*texts[k]);
            }
        }
    }
}

void TumblorixGameBoard::drawStone(float x0, float y0) {
    // The arrays are made on the first draw, at full size for kMaxStones, so later rebuilds never
    // need to grow them.
    if (!mesh->hasVertexArray()) {
        mesh->createVertexArray(CIVertexbuffer::DynamicDraw);
        mesh->createColorArray(CIVertexbuffer::DynamicDraw);
        mesh->appendUVArray(CIVertexbuffer::DynamicDraw);
        mesh->setSize(kMaxVertices);
        const float u = stoneUV[0], v = stoneUV[1], w = stoneUV[2], h = stoneUV[3];
        // Two triangles per stone. The corner order must match the one in buildMesh, or the
        // texture is twisted.
        const CIPoint<float> corners[6] = {CIPoint<float>(u, v),     CIPoint<float>(u, v + h),
                                           CIPoint<float>(u + w, v + h), CIPoint<float>(u, v),
                                           CIPoint<float>(u + w, v + h), CIPoint<float>(u + w, v)};
        // Texture positions are the same for each slot, so they are written once here and rebuilds
        // change only vertices and colours.
        for (int slot = 0; slot < kMaxStones; ++slot)
            for (int k = 0; k < 6; ++k) mesh->setUV(0, slot * 6 + k, corners[k]);
        mesh->setPrimitiveMode(CIPrimitiveTriangles);
        mesh->createBuffers();
        meshDirty = true;
    }
    if (meshDirty) {
        buildMesh(x0, y0);
        mesh->updateBuffers(CIMeshUpdateAll);
        meshDirty = false;
    }
    if (stoneCount > 0) mesh->draw(0, 6 * stoneCount);
}

void TumblorixGameBoard::buildMesh(float x0, float y0) {
    stoneCount = 0;
    if (!usableArea()) return;
    const float cellWidth = (float)stoneArea.getWidth() / (float)columns;
    const float cellHeight = (float)stoneArea.getHeight() / (float)rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const StoneCell& s = cell(c, r);
            // Empty cells take no slot, so the stones lie packed at the front and drawStone needs
            // just the first 6 * stoneCount vertices.
            if (s.colour < 1 || s.colour > 6) continue;
            CIColorChannels4f colour = kStoneColours[s.colour];
            if (s.selected)
                for (int k = 0; k < 3; ++k) colour[k] *= 0.5f;
            // A fading stone shrinks around its centre: in a cell 20 wide, a fade of 0.5 gives 10,
            // moved in by 5.
            const float sw = cellWidth * s.fade, sh = cellHeight * s.fade;
            // fx is subtracted because positive means left, while fy below is added. In cells 20
            // wide, column 3 at fx 0.5 lies at 60 - 10 = 50 from the area's edge.
            const float x = x0 + (float)stoneArea.left + (float)c * cellWidth + (cellWidth - sw) / 2 - sw * s.fx;
            const float y = y0 + (float)stoneArea.top + (float)r * cellHeight + (cellHeight - sh) / 2 + sh * s.fy;
            const CIVertex<float> corners[6] = {CIVertex<float>(x, y, 0),      CIVertex<float>(x, y + sh, 0),
                                                CIVertex<float>(x + sw, y + sh, 0), CIVertex<float>(x, y, 0),
                                                CIVertex<float>(x + sw, y + sh, 0), CIVertex<float>(x + sw, y, 0)};
            const int first = stoneCount * 6;
            for (int k = 0; k < 6; ++k) {
                mesh->setVertex(first + k, corners[k]);
                mesh->setColor(first + k, colour);
            }
            ++stoneCount;
        }
}

// --- the online submission

bool TumblorixGameBoard::submitOnline(int finalScoreToSend, const String& name) {
    // Frees finished threads first; then only one submission may be pending at a time.
    submissions.reap();
    if (submission == Submission::Pending) return false;
    SubmitThread* thread = new SubmitThread(this, finalScoreToSend, name);
    submissions.add(thread);
    if (thread->start() != 0) {
        log() << "[Game] Online highscores: the submission thread could not start" << CILog::endl;
        // The thread never ran, so reap() deletes it at once.
        submissions.reap();
        submission = Submission::Failed;
        return false;
    }
    submission = Submission::Pending;
    return true;
}

void TumblorixGameBoard::submitResult(CIBase* sender) {
    // The sender is looked up by address before it is used, as in the list download.
    if (!sender || !submissions.contains(sender)) return;
    submitPending = false;
    const SubmitThread* thread = static_cast<const SubmitThread*>(sender);
    if (thread->isOkay()) {
        submission = Submission::Stored;
        showMainScreen();
        return;
    }
    submission = Submission::Failed;
    if (UICaption* label = caption(scoreInputScore)) {
        label->setFontColor(CIColor4f::red);
        label->setCaption(locale.getString(String("SubmitError")) + String(" (") +
                          OnlineHighscores::cleanText(thread->getCode(), OnlineHighscores::kMaxAnswerShown) +
                          String(")"));
    }
    if (UICaption* submit = caption(scoreInputSubmit)) submit->setCaption(locale.getString(String("BackToMainmenu")));
}

void TumblorixGameBoard::showMainScreen() {
    if (UISlidePanel* screen = UISlidePanel::getSlidePanel(String("slideMain"))) UISlidePanel::slideLeft(screen, 1000);
}
