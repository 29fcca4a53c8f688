// MainForm: the game's system window. It picks the renderer, owns the audio
// system (and through it the music and effect sources), finds the screens and
// buttons of the skin, keeps the highscore tables and the settings, turns the
// arrow keys into tilts and draws every frame itself. HighscoreEntry is one row
// of a highscore table. The skin elements are not owned; the audio system is.
#pragma once

#include "ciEvent.h"
#include "ciString.h"
#include "uiBase.h"

#include "ciApplication.h"
#include "highscoreThread.h"

class TumblorixGameBoard;

namespace core {
class CIAudioProcessor;
class CIAudioSource;
class CIAudioSystem;
class UILabel;
class UISlidePanel;
}  // namespace core

// One row of a highscore table: rank, score and name labels (not owned). The
// rank label keeps the text the skin gave it.
class HighscoreEntry {
public:
    void setUILabels(core::UILabel* rank, core::UILabel* score, core::UILabel* name);
    // The score in decimal and the name become the captions.
    void setScore(int score, const core::String& name);
    // The score label's caption as an integer; 0 when it does not parse or is missing.
    int getScore() const;
    core::String getName() const;
    bool isComplete() const { return scoreLabel && nameLabel; }

private:
    core::UILabel* rankLabel = nullptr;
    core::UILabel* scoreLabel = nullptr;
    core::UILabel* nameLabel = nullptr;
};

// The three music faders (menu, in-game, game-over): each frame one of them
// rises toward 1 and the others fall toward 0 by 0.03 per 1/30 s.
struct MusicFaders {
    enum class Track { Menu, InGame, GameOver };
    float menu = 1, inGame = 0, gameOver = 0;

    // The track that should be heard: the menu away from the game screen, the
    // game-over track on a game that can no longer be won, else the in-game one.
    static Track target(bool onGameScreen, bool gameOver);
    void step(double timeFactor, Track rising);
};

class MainForm : public core::SYSWindow {
public:
    static constexpr int kOnlineRows = 10;
    static constexpr int kOfflineRows = 3;
    static constexpr int kNameLimit = 15;

    MainForm();
    ~MainForm() override;   // deletes the audio system (and with it every source)

    static core::UIBase* constructor();

    // --- window hooks
    bool initialise() override;
    void buildUI() override;
    void mouseDown(int button, int x, int y) override;
    void mouseUp(int button, int x, int y) override;
    void keyDown(core::UIModifierKeys modifiers, int key) override;
    void draw() override;
    void transformCoordinates(int& x, int& y) override;

    // --- screens and buttons
    void newGameClick(const core::UIEventParameters& p);
    void settingsClick(const core::UIEventParameters& p);
    void aboutClick(const core::UIEventParameters& p);
    void difficultyClick(const core::UIEventParameters& p);
    void highscoreClick(const core::UIEventParameters& p);
    void appStoreClick(const core::UIEventParameters& p);
    void keyboardCaptured(const core::UIKeyboardCaptureEventParameters& p);
    void updateDifficulty();
    // The orientation after an arrow key (28 left, 29 right) from `current`.
    static core::CIDeviceOrientation turn(core::CIDeviceOrientation current, int key);

    // --- music and effects
    void postInit();
    void fadeMusic();
    static core::CIAudioProcessor* getAudioDecoder(const core::String& file, bool cached);

    // --- settings and the local highscores
    void loadSettings();
    void saveSettings();
    // Enters a won game into the local top three (equal scores go below) and saves.
    void saveLocalHighscore(int score, const core::String& name);

    // --- orientation
    static core::CIDeviceOrientation getInitialOrientation() { return initialOrientation; }
    static void setInitialOrientation(const core::CIDeviceOrientationEventParameters& p);
    static core::CIDeviceOrientation getDeviceOrientation();
    static bool isGameCenterSupported() { return false; }

    // --- accessors
    TumblorixGameBoard* getBoard() const { return board; }
    core::UISlidePanel* getGameScreen() const { return slideGame; }
    core::CIAudioSystem* getAudioSystem() const { return audioSystem; }
    const MusicFaders& getFaders() const { return faders; }
    HighscoreEntry& getOnlineRow(int index) { return online[index]; }
    HighscoreEntry& getOfflineRow(int index) { return offline[index]; }
    core::CIAudioSource* getMenuSource() const { return menuSource; }
    core::CIAudioSource* getInGameSource() const { return inGameSource; }
    core::CIAudioSource* getGameOverSource() const { return gameOverSource; }
    // Sources made elsewhere (not owned): the fades drive these from now on.
    void setMusicSources(core::CIAudioSource* menu, core::CIAudioSource* inGame, core::CIAudioSource* gameOver);
    // One frame's cross-fade for this screen state.
    void fadeMusic(bool onGameScreen, bool gameOver);

    // The store page opened by the "appStore" button.
    static const char* const kStoreURL;   // default of the "storeURL" setting

    // --- online highscores (formMainOnline.cpp)
    // The settings screen opened: a fresh list download; the highscore screen is
    // its left neighbour.
    void settingsSlideActivated(core::UIEventParameters const& p);
    // Main thread, handed over by a download: the list goes into the online table.
    void updateHighscoreFromThread(core::CIBase* sender);
    void startHighscoreDownload();
    bool isDownloadPending() const;   // a download still runs
    void applyOnlineHighscores(const core::CIArray<OnlineHighscores::Entry>& list);

private:
    void createMusic();
    core::CIAudioSource* createEffect(const char* file, float volume);
    // The element named so, with the handler on its click; null when the skin has none.
    core::UIBase* attachClick(const char* name, void (MainForm::*handler)(const core::UIEventParameters&));
    bool onGameScreen() const;

    static core::CIDeviceOrientation initialOrientation;

    TumblorixGameBoard* board;              // not owned
    core::UISlidePanel* slideMain;          // not owned
    core::UISlidePanel* slideSettings;
    core::UISlidePanel* slideAbout;
    core::UISlidePanel* slideGame;
    core::UISlidePanel* slideHighscore;
    core::UIBase* difficultyButton;         // not owned

    core::CIAudioSystem* audioSystem;       // owned
    core::CIAudioSource* menuSource;        // owned by the audio system (or the caller of setMusicSources)
    core::CIAudioSource* inGameSource;
    core::CIAudioSource* gameOverSource;
    core::CIAudioSource* clickSource;
    core::CIAudioSource* swoshSource;
    core::CIAudioSource* fallingSource;
    MusicFaders faders;
    bool postInitDone;

    HighscoreEntry online[kOnlineRows];
    HighscoreEntry offline[kOfflineRows];
    HighscoreThread* highscoreDownload;     // the running list download, or null (in downloads)
    HighscoreWorkers downloads;             // every download until its body has returned
};
