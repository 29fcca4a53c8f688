// TumblorixGameBoard: the game's board element. It holds the grid of coloured
// stones, turns clicks into cells, selects and removes groups, lets the rest
// fall toward the tilted side, keeps the score and the chain multiplier, tests
// for the end of a game, and draws every stone from one mesh. The board owns
// its mesh; the texture, the sound sources and the skin elements it finds
// among its children are not owned.
#pragma once

#include "ciColor.h"
#include "ciEvent.h"
#include "ciLocalization.h"
#include "ciRect.h"
#include "ciString.h"
#include "highscoreThread.h"
#include "uiPanel.h"

namespace core {
class CIAudioSource;
class CIMesh;
class CITexture;
class UICaption;
}  // namespace core

// One cell of the grid.
struct StoneCell {
    int colour = 0;         // 0 empty, 1 to 6 a stone colour
    bool selected = false;  // part of the current selection
    float fade = 1.0f;      // drawn size factor; shrinks to 0 while the stone is removed
    int dx = 0, dy = 0;     // planned move in cells: the stone goes to (column - dx, row + dy)
    float fx = 0, fy = 0;   // the part of the move drawn this frame, in cells
};

class TumblorixGameBoard : public core::UIPanel {
public:
    static constexpr int kMaxRows = 10;
    static constexpr int kMaxColumns = 16;
    static constexpr int kMaxStones = kMaxRows * kMaxColumns;
    static constexpr int kMaxVertices = kMaxStones * 6;

    // Walk of the grid from the gravity side outward (see getOriSettings).
    struct OriSettings {
        int firstColumn, firstRow, lastColumn, lastRow, columnStep, rowStep;
    };

    // The skin's named textures; set by whoever owns them (null: none known).
    typedef core::CITexture* (*TextureLookup)(const core::String& name);

    TumblorixGameBoard();
    ~TumblorixGameBoard() override;   // deletes the stone mesh

    static core::UIBase* constructor();

    // --- element hooks
    void paint() override;
    void boundingBoxChanged() override;
    // "stonetex", "stoneuv" and "stonearea", after the base's keys.
    bool setParam(const core::String& name, const core::String& value) override;
    // Finds the skin elements below the board and binds their colours.
    void postConstructorChildsDone() override;

    // --- difficulty: 0 "Easy" 6 x 10, 1 "Medium" 7 x 12, 2 "Hard" 10 x 16
    void setDifficulty(int difficulty);
    void toggleDifficulty();
    int getDifficulty() const { return difficulty; }
    core::String getDifficultyName() const;
    int numberOfColors() const;

    // --- a game
    void newGame();
    // A mouse release at window coordinates.
    void click(int x, int y);
    void select(int column, int row, bool playSound);
    void deselect();
    int numSelected() const;
    void removeSelected();
    void setSounds(core::CIAudioSource* click, core::CIAudioSource* falling, core::CIAudioSource* swosh);

    // --- gravity, animation and the end of a game
    void moveStones();
    void orientationChanged(core::CIDeviceOrientation orientation);
    OriSettings getOriSettings() const;
    static OriSettings getOriSettings(core::CIDeviceOrientation orientation, int columns, int rows);
    void doAnimation();
    void checkForGameover();
    // Whole seconds since the start of the game (until the end once finished).
    int getGameTime() const;
    // (300 - seconds) x 5, never below 0.
    static int timeBonus(long long seconds);
    // "x1" .. "x3": the multiplier the next removal gets with this chain.
    static core::String multiplierText(int chain);
    static float chainMultiplier(int chain);

    // --- drawing
    void drawStone(float x0, float y0);

    // --- the online submission of a won game
    enum class Submission { None, Pending, Stored, Failed };
    // Starts a SubmitThread for the score and name (the board's difficulty and
    // game time as they stand now); false while another one is still pending.
    bool submitOnline(int score, const core::String& name);
    // Main thread, handed over by a SubmitThread of this board: slides to the main
    // screen when the service took the score, else shows the error on the entry panel.
    void submitResult(core::CIBase* sender);
    bool isSubmitting() const { return submission == Submission::Pending; }
    Submission getSubmission() const { return submission; }
    // --- score entry: the player's name and the submit button of the entry panel
    // The name field's caption (the last name set when the skin has no field).
    core::String getUsername() const;
    // Cut to its first 15 characters.
    void setUsername(const core::String& name);
    // The name field's click: the window captures the keyboard for the name.
    void nameClick(const core::UIEventParameters& p);
    // The submit button's click: enters a won game into the local top three
    // (once per game) and hands it to the online submission; does nothing while
    // a submission is pending or when no game was won.
    void saveHighscore(const core::UIEventParameters& p);
    // Starts the online submission of a won game: by default submitOnline; a
    // starter that returns false sends the board back to the main screen.
    typedef bool (*SubmitStarter)(TumblorixGameBoard* board, int score, const core::String& name);
    static void setSubmitStarter(SubmitStarter starter);  // null: the default
    bool isSubmitPending() const { return submitPending; }
    // The submission's answer has been handled: the submit button works again.
    void setSubmitPending(bool pending) { submitPending = pending; }
    bool isLocalHighscoreStored() const { return localHighscoreStored; }

    // --- state
    bool isGameOver() const { return gameOver; }
    bool isFinished() const { return finished; }
    bool isAnimating() const { return animating; }
    bool isRemoving() const { return removing; }
    bool isFalling() const { return falling; }
    int getScore() const { return score; }
    int getFinalScore() const { return finalScore; }
    int getChain() const { return chain; }
    int getRows() const { return rows; }
    int getColumns() const { return columns; }
    core::CIDeviceOrientation getOrientation() const { return orientation; }
    unsigned long long getStartTime() const { return startTime; }
    // Moves the start of the running game (a game's clock, e.g. when resumed).
    void setStartTime(unsigned long long milliseconds) { startTime = milliseconds; }
    core::CIRect getStoneArea() const { return stoneArea; }
    // The texture rectangle of a stone: u, v, width, height.
    const float* getStoneUV() const { return stoneUV; }
    core::CIMesh* getMesh() const { return mesh; }
    int getStoneCount() const { return stoneCount; }

    // A cell of the grid's capacity; out of range gives an empty cell.
    const StoneCell& getCell(int column, int row) const;
    // Lays out a board by hand: the grid in use (1..16 columns, 1..10 rows)
    // and then the stones. Out-of-range values are logged and ignored.
    void setGridSize(int columns, int rows);
    void setStone(int column, int row, int colour);

    void setStoneTexture(core::CITexture* texture);   // not owned
    core::CITexture* getStoneTexture() const { return stoneTexture; }
    static void setTextureLookup(TextureLookup lookup);

    // The colours the skin elements are bound to (A top, B bottom, C left, D right).
    core::CIColor4f getActiveColor(int side) const { return activeColor[side & 3]; }
    core::CIColor4f getBorderColor(int side) const { return borderColor[side & 3]; }
    core::CIColor4f getEntryTextColor() const { return entryTextColor; }
    core::CIColor4f getEntryOverlayColor() const { return entryOverlayColor; }
    core::CIColor4f getEntryLineColor() const { return entryLineColor; }

    // The game's localisation table, filled at start-up.
    static core::CILocalization& getLocale() { return locale; }
    static core::CILocalization locale;

    // The orientation the player chose (the system's device orientation).
    static core::CIDeviceOrientation getDeviceOrientation();
    static core::CIDeviceOrientation getInitialOrientation() { return 3; }

private:
    StoneCell& cell(int column, int row) { return grid[row][column]; }
    bool inGrid(int column, int row) const { return column >= 0 && column < columns && row >= 0 && row < rows; }
    void createGameBoard();
    // The displacements of a move toward the side of `o`, written into the grid.
    void planMove(core::CIDeviceOrientation o);
    int countMoving() const;
    void finishMove();
    void addScore();
    void winGame();
    static void restart(core::CIAudioSource* sound);
    // The stone area when it can be used (logged once when it cannot).
    bool usableArea();
    void fadeSides();
    void updateHeadsUp();
    void buildMesh(float x0, float y0);
    void showMainScreen();  // slides left to "slideMain"

    // Skin elements, found after the children are built (not owned).
    core::UIBase* find(const core::String& name, core::CIArray<core::String>& missing);
    core::UIBase* bindColor(core::UIBase* element, core::CIColor4f* colour);
    static core::UICaption* caption(core::UIBase* element);

    StoneCell grid[kMaxRows][kMaxColumns];
    int difficulty;
    int rows, columns;
    int score;
    int chain;
    int removalCount;
    int movingCount;
    int finalScore;
    unsigned long long startTime, endTime;
    bool removing, falling, animating;
    bool finished;
    bool gameOver;
    core::CIDeviceOrientation orientation;
    float fallProgress;
    bool meshDirty;
    core::CIAudioSource* clickSound;     // not owned
    core::CIAudioSource* fallingSound;   // not owned
    core::CIAudioSource* swoshSound;     // not owned

    core::CITexture* stoneTexture;   // not owned
    float stoneUV[4];                // u, v, w, h
    core::CIRect stoneArea;
    core::CIMesh* mesh;              // owned
    int stoneCount;
    bool areaLogged;
    bool textureLogged;

    core::CIColor4f activeColor[4];
    core::CIColor4f borderColor[4];
    core::CIColor4f entryTextColor;
    core::CIColor4f entryOverlayColor;
    core::CIColor4f entryLineColor;

    core::UIBase* timeLabel[4];
    core::UIBase* scoreLabel[4];
    core::UIBase* multiLabel[4];
    core::UIBase* scoreInput;
    core::UIBase* scoreInputName;
    core::UIBase* scoreInputSubmit;
    core::UIBase* scoreInputScore;
    core::CIArray<core::UIBase*> boundElements;   // given a board colour

    core::String username;           // the name when the skin has no name field
    bool localHighscoreStored;       // this game is in the local top three already
    bool submitPending;              // a submission runs; the submit button waits

    static TextureLookup textureLookup;
    static SubmitStarter submitStarter;

    Submission submission = Submission::None;
    HighscoreWorkers submissions;    // stopped and joined when the board goes
};
