// MainForm: start-up of the game's window, screens and buttons, the frame,
// the tilt keys, the music, the settings and the local highscores.
#include "formMain.h"

#include "Systems/Linux/ciAudioBufferSndfile.h"
#include "ciAudio.h"
#include "ciForwardRenderer.h"
#include "ciLog.h"
#include "ciMath.h"
#include "ciOpenAL.h"
#include "ciPlatform.h"
#include "ciSettings.h"
#include "ciTexture.h"
#include "uiFont.h"
#include "uiGameBoard.h"
#include "uiLabel.h"
#include "uiSlidePanel.h"

#include "highscoreThread.h"

#include <cstdlib>

using namespace core;

// Runs the game's main window, from sound set-up and the lookup of skin elements to the frame loop
// and the button handlers. Each draw() moves the music faders one step before the interface is
// painted, and the handlers slide panels and drive the board. Audio sources are shared with the
// board, so postInit and buildUI both hand them over, whichever comes second completing the link.
// The highscore rows have no storage but their labels: loading writes captions and saving reads
// them back, so buildUI must find the labels before it loads the settings.
CIDeviceOrientation MainForm::initialOrientation = 0;
const char* const MainForm::kStoreURL = "https://www.varnebold.com/tumblorix/";

namespace {

CILog& log() { return CILog::getDefaultLog()->info(); }

UICaption* captionOf(UIBase* element) { return dynamic_cast<UICaption*>(element); }

// Walks the tree as it stands at the call, so children added later keep their own clipping.
void disableClipping(UIBase* element) {
    element->setClipChilds(false);
    for (int i = 0; i < element->numChilds(); ++i) disableClipping(element->getChild(i));
}

float clamp01(float f) { return f < 0 ? 0 : (f > 1 ? 1 : f); }

// The deal's random numbers start from the clock, or from TUMBLORIX_SEED (a
// decimal number) so that the same deal can be played again.
void seedRandom() {
    const char* text = std::getenv("TUMBLORIX_SEED");
    if (!text) {
        CIMath::randomize();
        return;
    }
    unsigned long long seed = 0;
    const char* p = text;
    // The limit is tested before each multiplication, so seed stays below about 43 billion and
    // cannot overflow 64 bits. For "42949672950" the tenth digit gives 4294967295, which still
    // passes, the eleventh exceeds the limit, and the check below refuses it.
    for (; *p >= '0' && *p <= '9' && seed <= 0xFFFFFFFFull; ++p) seed = seed * 10 + (unsigned)(*p - '0');
    // Refuses an empty text or one that starts with a non-digit (p has not moved), trailing
    // characters as in "12a", and numbers beyond 32 bits.
    if (p == text || *p || seed > 0xFFFFFFFFull) {
        log() << "[Game] TUMBLORIX_SEED '" << text << "' is not a number from 0 to 4294967295: the deal is random"
              << CILog::endl;
        CIMath::randomize();
        return;
    }
    std::srand((unsigned int)seed);
}

// A music source follows its fader: heard while the fader is above 0, paused once it is down.
void followFader(CIAudioSource* source, float fader, float volume) {
    if (!source) return;
    if (fader > 0) {
        source->play();
        source->setVolume(volume);
    } else if (source->isPlaying()) {
        source->pause();
    }
}

}  // namespace

// ---------------------------------------------------------------- HighscoreEntry

void HighscoreEntry::setUILabels(UILabel* rank, UILabel* score, UILabel* name) {
    rankLabel = rank;
    scoreLabel = score;
    nameLabel = name;
}

// A row without a score or name label silently drops that value, and a later getScore or getName
// then gives 0 or an empty text.
void HighscoreEntry::setScore(int score, const String& name) {
    if (scoreLabel) scoreLabel->setCaption(String::number(score));
    if (nameLabel) nameLabel->setCaption(name);
}

// The caption is the stored score, so it must stay a plain number: any decoration added to the
// label would be parsed here and saved.
int HighscoreEntry::getScore() const { return scoreLabel ? scoreLabel->getCaption().trimmed().toInt(0) : 0; }

String HighscoreEntry::getName() const { return nameLabel ? nameLabel->getCaption() : String(""); }

// ---------------------------------------------------------------- MusicFaders

MusicFaders::Track MusicFaders::target(bool onGameScreen, bool gameOver) {
    if (!onGameScreen) return Track::Menu;
    return gameOver ? Track::GameOver : Track::InGame;
}

// One fader rises while the other two fall by the same amount, which makes a crossfade. At a time
// factor of 1 a full fade takes 34 steps; ten steps after a game opens from the menu, menu is at
// 0.7 and inGame at 0.3.
void MusicFaders::step(double timeFactor, Track rising) {
    const float s = (float)(timeFactor * 0.03);
    menu = clamp01(menu + (rising == Track::Menu ? s : -s));
    inGame = clamp01(inGame + (rising == Track::InGame ? s : -s));
    gameOver = clamp01(gameOver + (rising == Track::GameOver ? s : -s));
}

// ---------------------------------------------------------------- construction

MainForm::MainForm()
    : board(nullptr), slideMain(nullptr), slideSettings(nullptr), slideAbout(nullptr), slideGame(nullptr),
      slideHighscore(nullptr), difficultyButton(nullptr), audioSystem(nullptr), menuSource(nullptr),
      inGameSource(nullptr), gameOverSource(nullptr), clickSource(nullptr), swoshSource(nullptr),
      fallingSource(nullptr), postInitDone(false), highscoreDownload(nullptr) {
    initialOrientation = 0;
    seedRandom();
    setPreviewMessage(UIMessageCode::KeyDown, true);   // every key reaches keyDown
    (void)CISystem::getSystem()->getDeviceOrientation();
    initialOrientation = 3;
}

// The board is a plain pointer to an element that may have left the form, so hasChild looks for it
// in the tree before it is used.
MainForm::~MainForm() {
    // The sources go with the system; the board must not restart them afterwards.
    if (board && hasChild(board, true)) board->setSounds(nullptr, nullptr, nullptr);
    delete audioSystem;
    audioSystem = nullptr;
}

UIBase* MainForm::constructor() { return new MainForm(); }

// Succeeds with or without sound. Without a device audioSystem and the sources stay null, and the
// later code tests for that.
bool MainForm::initialise() {
    // The board's paint() draws stones only while currentRenderer is set.
    CIBase::currentRenderer = new CIForwardRenderer();
    CIOpenAL* openal = new CIOpenAL();
    if (!openal->isValid()) {
        delete openal;
        log() << "[Game] No audio device: the game runs without sound" << CILog::endl;
        return true;
    }
    // Must be set before createMusic, which creates its sources through this member, as postInit
    // does.
    audioSystem = openal;
    createMusic();
    return true;
}

// Needs a valid audioSystem. The sources exist and the faders are reset before playback starts, so
// the first fadeMusic() call finds a consistent state.
void MainForm::createMusic() {
    menuSource = audioSystem->createSource();
    menuSource->getPlaylist()->addBuffer(getAudioDecoder(String("./menu.caf"), false), 0);
    menuSource->setVolume(1);
    postInit();
    delete audioSystem->createListener();   // the listener keeps its defaults
    faders = MusicFaders();   // menu 1, in-game 0, game-over 0
    menuSource->play();
    if (CIAudioThread* thread = audioSystem->createPlaybackThread()) thread->start();
}

// Builds a short sound that plays once per start; the board restarts it with stop() and play().
// Needs audioSystem to be set.
CIAudioSource* MainForm::createEffect(const char* file, float volume) {
    CIAudioSource* source = audioSystem->createSource();
    CIAudioPlaylist* list = source->getPlaylist();
    list->addBuffer(getAudioDecoder(String(file), true), 1);
    list->setMode(CIAudioPlaylist::PlayOnce);
    source->setVolume(volume);
    return source;
}

void MainForm::postInit() {
    // A call without an audio system leaves postInitDone false, so a later call can still do the
    // work; after a successful run further calls do nothing.
    if (postInitDone || !audioSystem) return;
    postInitDone = true;
    inGameSource = audioSystem->createSource();
    CIAudioPlaylist* inGame = inGameSource->getPlaylist();
    inGame->addBuffer(getAudioDecoder(String("./inGame_loop_intro.caf"), false), 1);
    inGame->addBuffer(getAudioDecoder(String("./inGame_loop_long.caf"), false), 0);
    // Holds only until the in-game fader first rises, when followFader replaces it with the
    // fader's own 0 to 1.
    inGameSource->setVolume(2);

    // The game-over source reads decoders of its own: two sources on one
    // decoder would take each other's data.
    gameOverSource = audioSystem->createSource();
    CIAudioPlaylist* over = gameOverSource->getPlaylist();
    // The game-over piece is queued ahead of the same intro and loop as in the game, so the order
    // of these three calls is the order of the music.
    over->addBuffer(getAudioDecoder(String("./gameOver.caf"), true), 1);
    over->addBuffer(getAudioDecoder(String("./inGame_loop_intro.caf"), false), 1);
    over->addBuffer(getAudioDecoder(String("./inGame_loop_long.caf"), false), 0);

    clickSource = createEffect("./click.caf", 0.6f);
    swoshSource = createEffect("./swosh.caf", 0.6f);
    fallingSource = createEffect("./falling.caf", 4.0f);
    // The board is still null if sound is set up before the interface; buildUI then passes the
    // sources on.
    if (board) board->setSounds(clickSource, fallingSource, swoshSource);
}

CIAudioProcessor* MainForm::getAudioDecoder(const String& file, bool cached) {
    return CISndfileAudioStream::getDecoder(file, cached);
}

// Stores the pointers without taking ownership: the destructor deletes the audio system, not the
// sources.
void MainForm::setMusicSources(CIAudioSource* menu, CIAudioSource* inGame, CIAudioSource* gameOver) {
    menuSource = menu;
    inGameSource = inGame;
    gameOverSource = gameOver;
}

bool MainForm::onGameScreen() const { return slideGame && slideGame->isCurrentPanel(); }

void MainForm::fadeMusic() {
    // Returning here also keeps the faders where they are, since no source could follow them.
    if (!menuSource && !inGameSource && !gameOverSource) return;   // no audio system
    fadeMusic(onGameScreen(), board && board->isGameOver());
}

void MainForm::fadeMusic(bool gameScreen, bool gameOver) {
    faders.step(getTimeFactor(), MusicFaders::target(gameScreen, gameOver));
    // The menu music peaks at half volume: a fader of 0.7 gives 0.35. The other two use their
    // fader directly.
    followFader(menuSource, faders.menu, 0.5f * faders.menu);
    followFader(gameOverSource, faders.gameOver, faders.gameOver);
    followFader(inGameSource, faders.inGame, faders.inGame);
}

// ---------------------------------------------------------------- the user interface

UIBase* MainForm::attachClick(const char* name, void (MainForm::*handler)(const UIEventParameters&)) {
    // The search may return the form itself when the name matches it, and that must not count as a
    // button. The null result is passed on for callers that keep the pointer, such as
    // difficultyButton.
    UIBase* element = findUI(String(name));
    if (!element || element == this) return nullptr;   // a skin may leave a button out
    element->onClick.add(this, handler);
    return element;
}

void MainForm::buildUI() {
    disableClipping(this);
    slideMain = UISlidePanel::getSlidePanel(String("slideMain"));
    slideSettings = UISlidePanel::getSlidePanel(String("slideSettings"));
    slideAbout = UISlidePanel::getSlidePanel(String("slideAbout"));
    slideGame = UISlidePanel::getSlidePanel(String("slideGame"));
    slideHighscore = UISlidePanel::getSlidePanel(String("slideHighscore"));
    // Opening the settings panel starts a list download, so the highscore rows can be fresh before
    // the player moves on to them.
    if (slideSettings) slideSettings->onActivate.add(this, &MainForm::settingsSlideActivated);
    // An element of this name but another type gives null, and the game then runs as if the skin
    // had no board.
    board = dynamic_cast<TumblorixGameBoard*>(findUI(String("gameBoard")));
    // The sources are null if there is no sound; the board ignores null sources when it plays an
    // effect.
    if (board) board->setSounds(clickSource, fallingSource, swoshSource);
    if (!slideMain || !slideGame || !board)
        log() << "[Game] The skin has no " << (!slideMain ? "\"slideMain\"" : !slideGame ? "\"slideGame\"" : "\"gameBoard\"")
              << ": that part of the game is left out" << CILog::endl;

    attachClick("newGame", &MainForm::newGameClick);
    attachClick("settings", &MainForm::settingsClick);
    attachClick("about", &MainForm::aboutClick);
    difficultyButton = attachClick("difficulty", &MainForm::difficultyClick);
    attachClick("highscore", &MainForm::highscoreClick);
    attachClick("appStore", &MainForm::appStoreClick);

    // Both events go to one handler, so the board's username follows the typing as well as the
    // finished text.
    onCaptureChanged.add(this, &MainForm::keyboardCaptured);
    onCaptureDone.add(this, &MainForm::keyboardCaptured);

    auto label = [this](const char* prefix, int i) {
        return dynamic_cast<UILabel*>(findUI(String(prefix) + String::number(i)));
    };
    // Element names count from 1 while rows count from 0, so row 0 uses "onlineRank1". A label
    // missing from the skin stays null and its row skips it.
    for (int i = 0; i < kOnlineRows; ++i)
        online[i].setUILabels(label("onlineRank", i + 1), label("onlineScore", i + 1), label("onlineName", i + 1));
    for (int i = 0; i < kOfflineRows; ++i)
        offline[i].setUILabels(label("offlineRank", i + 1), label("offlineScore", i + 1), label("offlineName", i + 1));

    // Must follow the lookups above, because the stored values go straight into the board and the
    // row labels.
    loadSettings();
    updateDifficulty();
}

void MainForm::updateDifficulty() {
    if (!board) return;
    UICaption* caption = captionOf(difficultyButton);
    const int d = board->getDifficulty();
    // The range is tested because getDifficultyName() answers "Medium" for values outside 0 to 2,
    // which would put a wrong caption on the button.
    if (!caption || d < 0 || d > 2) return;
    caption->setCaption(TumblorixGameBoard::getLocale().getString(board->getDifficultyName()));
}

// ---------------------------------------------------------------- handlers

void MainForm::newGameClick(const UIEventParameters&) {
    if (slideGame) UISlidePanel::slideRight(slideGame, 1000);
    if (board) board->newGame();
    // Keeps the difficulty chosen with the button, which difficultyClick changes without saving.
    saveSettings();
}

void MainForm::settingsClick(const UIEventParameters&) {
    if (slideSettings) UISlidePanel::slideLeft(slideSettings, 1000);
}

void MainForm::aboutClick(const UIEventParameters&) {
    if (slideAbout) UISlidePanel::slideUp(slideAbout, 1000);
}

void MainForm::difficultyClick(const UIEventParameters&) {
    if (!board) return;
    board->toggleDifficulty();
    updateDifficulty();
}

void MainForm::highscoreClick(const UIEventParameters&) {
    // A running download is not doubled. The panel slides in at once and shows the rows it has
    // until the new list arrives.
    if (!isDownloadPending()) startHighscoreDownload();
    if (slideHighscore) UISlidePanel::slideLeft(slideHighscore, 1000);
}

// The store page: the "storeURL" setting when it holds a web address, else the built-in one.
void MainForm::appStoreClick(const UIEventParameters&) {
    CISettings settings;
    const String key("storeURL");
    String url = settings.hasValue(key) ? settings.getValue(key).trimmed() : String("");
    // A missing or empty setting has neither prefix, so it takes the built-in page as well.
    if (!url.startsWith(String("https://")) && !url.startsWith(String("http://"))) url = String(kStoreURL);
    CISystem::getSystem()->openURL(url);
}

void MainForm::keyboardCaptured(const UIKeyboardCaptureEventParameters& p) {
    if (board) board->setUsername(p.text);
}

// ---------------------------------------------------------------- input and frame

void MainForm::mouseDown(int, int, int) {}

void MainForm::mouseUp(int, int x, int y) {
    // Clicks count only when the game panel is at rest as the current one; during a slide the
    // board is not where its box will end up. The coordinates go on unchanged, as click()
    // subtracts the board's position itself.
    if (!board || !slideGame || !slideGame->isCurrentPanel() || UISlidePanel::isSliding()) return;
    board->click(x, y);
}

// Key 28 steps through 3, 2, 4, 1 and back to 3, and key 29 runs the same ring the other way, so
// one undoes the other. A current value outside 1 to 4 becomes 3 with either key.
CIDeviceOrientation MainForm::turn(CIDeviceOrientation current, int key) {
    static const CIDeviceOrientation left[5] = {3, 3, 4, 2, 1};    // by current 0..4
    static const CIDeviceOrientation right[5] = {3, 4, 3, 1, 2};
    if (key != 28 && key != 29) return current;
    if (current < 1 || current > 4) return 3;
    return key == 28 ? left[current] : right[current];
}

void MainForm::keyDown(UIModifierKeys modifiers, int key) {
    SYSWindow::keyDown(modifiers, key);
    if (key != 28 && key != 29) return;
    CISystem* system = CISystem::getSystem();
    // Only the system's orientation is changed here; the board notices the difference in its next
    // paint() and starts the slide.
    system->setDeviceOrientation(turn(system->getDeviceOrientation(), key));
}

void MainForm::transformCoordinates(int&, int&) {}

void MainForm::draw() {
    beginDraw();
    CITexture::resetTMU();
    // One fader step per frame; the time factor inside keeps the fade's speed independent of the
    // frame rate.
    fadeMusic();
    CIBase::getViewportInfo()->setOrthographicCam(0, 0, getWidth(), getHeight(), -100, 100, CIOrthoOriginTopLeft);
    drawUIinThisView();
    if (graphicContext) graphicContext->swapBuffers();
    refresh();
}

// ---------------------------------------------------------------- orientation

void MainForm::setInitialOrientation(const CIDeviceOrientationEventParameters&) {
    // Acts only while the value is still 0, so an orientation already chosen is kept.
    if (initialOrientation == 0) initialOrientation = 3;
}

CIDeviceOrientation MainForm::getDeviceOrientation() {
    const CIDeviceOrientation o = CISystem::getSystem()->getDeviceOrientation();
    // With an initial orientation of 4 the reported value is turned by half a circle: 1 and 2
    // change places, as do 3 and 4. Values outside 1 to 4 pass through.
    if (initialOrientation != 4) return o;
    static const CIDeviceOrientation mapped[5] = {0, 2, 1, 4, 3};
    return o >= 1 && o <= 4 ? mapped[o] : o;
}

// ---------------------------------------------------------------- settings and local highscores

namespace {

// Reads up to `limit` elements of a stored table into rows.
void readTable(CISettings& settings, const char* key, HighscoreEntry* rows, int limit) {
    const int n = settings.beginReadArray(String(key));
    // Stored elements beyond the limit are ignored, and rows beyond the stored ones keep their
    // captions: three stored elements fill rows 0 to 2.
    for (int i = 0; i < n && i < limit; ++i) {
        settings.setArrayIndex(i);
        rows[i].setScore(settings.getValue(String("score")).trimmed().toInt(0), settings.getValue(String("name")));
    }
    settings.endArray();
}

void writeTable(CISettings& settings, const char* key, const HighscoreEntry* rows, int count) {
    settings.beginWriteArray(String(key));
    // Unused rows are written too, with an empty name and a score of 0, so the stored table has
    // the full row count.
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        settings.setValue(String("name"), rows[i].getName());
        settings.setValue(String("score"), rows[i].getScore());
    }
    settings.endArray();
}

}  // namespace

void MainForm::loadSettings() {
    CISettings settings;   // loads the stored settings; saves them again when it goes
    if (board) {
        // Without a stored value the board keeps the difficulty it has.
        if (settings.hasValue(String("difficulty"))) {
            bool ok = false;
            int d = settings.getValue(String("difficulty")).trimmed().toInt(1, String::DECIMAL, &ok);
            // Both "abc" (ok is false) and "7" (out of range) end up as 1, so setDifficulty gets a
            // value that has a grid size.
            if (!ok || d < 0 || d > 2) {
                log() << "[Game] Stored difficulty '" << settings.getValue(String("difficulty"))
                      << "' is not 0, 1 or 2: Medium is used" << CILog::endl;
                d = 1;
            }
            board->setDifficulty(d);
        }
        if (settings.hasValue(String("username"))) board->setUsername(settings.getValue(String("username")));
    }
    // The last downloaded list is stored as well, so the online table has content before, or
    // without, a new download.
    readTable(settings, "onlineScore", online, kOnlineRows);
    readTable(settings, "offlineScore", offline, kOfflineRows);
    updateDifficulty();
}

void MainForm::saveSettings() {
    CISettings settings;
    if (board) {
        settings.setValue(String("difficulty"), board->getDifficulty());
        settings.setValue(String("username"), board->getUsername());
    }
    writeTable(settings, "onlineScore", online, kOnlineRows);
    writeTable(settings, "offlineScore", offline, kOfflineRows);
}

void MainForm::saveLocalHighscore(int score, const String& name) {
    // Finds the first row with a lower score. With 900, 500, 500 stored, 600 goes to row 1, while
    // another 500 goes below both. Empty rows read as 0, so a score of 0 passes them and is not
    // kept.
    int i = 0;
    while (i < kOfflineRows && offline[i].getScore() >= score) ++i;   // equal scores stay above
    if (i == kOfflineRows) return;
    // Shifts from the bottom up so that each row is read before it is overwritten; the last row's
    // entry drops out.
    for (int j = kOfflineRows - 1; j > i; --j) offline[j].setScore(offline[j - 1].getScore(), offline[j - 1].getName());
    offline[i].setScore(score, name);
    saveSettings();
}
