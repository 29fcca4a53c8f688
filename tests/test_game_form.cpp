// The main form without a window: the music cross-fade on recording sources
// driven with a fixed time factor, the tilt keys, the difficulty button, the
// settings written and read back (the stored plist checked with Python's
// plistlib), the local top three, the submit button and the name entry
// through the window's keyboard capture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Systems/Linux/ciPList.h"
#include "ciApplicationBase.h"
#include "ciAudio.h"
#include "ciPlatform.h"
#include "ciSettings.h"
#include "engineText.h"
#include "formMain.h"
#include "logRecorder.h"
#include "testSupport.h"
#include "uiButton.h"
#include "uiGameBoard.h"
#include "uiLabel.h"

using namespace core;

namespace {

using testsupport::utf8;

// A source that only records what the form asks of it.
class RecordingSource : public CIAudioSource {
public:
    // Position, velocity and pitch are accepted and dropped; the tests look at volume, playing
    // state and the two counters.
    void setPosition(CIVertex<float>) override {}
    CIVertex<float> getPosition() override { return CIVertex<float>(); }
    void setVelocity(CIVertex<float>) override {}
    CIVertex<float> getVelocity() override { return CIVertex<float>(); }
    void setVolume(float v) override { volume = v; }
    float getVolume() override { return volume; }
    void setPitch(float) override {}
    float getPitch() override { return 1; }
    // A start is counted only on the change from silent to playing, so a caller may call play() on
    // each frame without raising the count. The result is true even if the source was already
    // playing.
    bool play() override {
        if (!playing) ++starts;
        playing = true;
        return true;
    }
    void stop() override { playing = false; }
    // Unlike play(), this counts each call, even on a source that is already silent. A test
    // expecting one pause therefore also shows that the pause was not repeated on later frames.
    void pause() override {
        playing = false;
        ++pauses;
    }
    bool isPlaying() override { return playing; }
    double getCurrentTimecode() override { return 0; }
    bool update() override { return true; }
    bool prefetch() override { return true; }

    // No fader gives a negative volume, so -1 shows that setVolume() has not been called yet.
    float volume = -1;
    bool playing = false;
    int starts = 0;
    int pauses = 0;
};

// A form with a board and the named labels and buttons of the skin, built by hand.
class Form : public ::testing::Test {
protected:
    // The application name must be set before settingsFile() or build() is used, because it is
    // part of the plist's file name. The locale strings are replaced with "T:" plus the key, so a
    // caption such as "T:Medium" proves that the text came through the locale and was not written
    // into the form.
    void SetUp() override {
        CIApplicationBase::setApplicationName(String("Tumblorix"));
        TumblorixGameBoard::locale.setLanguage(CILocalization::ENGLISH);
        for (const char* key : {"Easy", "Medium", "Hard", "NameToShort", "PleaseWait", "BackToMainmenu", "Timebonus"})
            TumblorixGameBoard::locale.setString(String(key), String("T:") + String(key));
        UIBase::setTimeFactor(1);
    }
    // Runs for tests that never call build() as well; form is then null and owned is empty, so
    // both deletes do nothing. The submit starter is static and would otherwise stay set for later
    // tests, with a callback that writes into a vector of a finished test.
    void TearDown() override {
        delete form;
        for (UIBase* e : owned) delete e;
        UIBase::setTimeFactor(1);
        TumblorixGameBoard::setSubmitStarter(nullptr);
    }

    // Creates an element, names it and hangs it under its parent. The fixture keeps it in owned,
    // newest first, so an element added to the board is deleted before the board itself.
    template <class T>
    T* add(UIBase* parent, const std::string& name) {
        T* e = new T();
        e->setName(String(name.c_str()));
        parent->addChild(e);
        owned.insert(owned.begin(), e);   // children go first
        return e;
    }

    // The form as the skin would give it; buildUI loads the stored settings.
    void build() {
        // The members are simply overwritten here. A test that builds a second time must first
        // delete form and the owned elements and clear owned, or the first tree leaks.
        form = new MainForm();
        board = add<TumblorixGameBoard>(form, "gameBoard");
        name = add<UIButton>(board, "scoreInputName");
        submit = add<UIButton>(board, "scoreInputSubmit");
        scoreLabel = add<UILabel>(board, "scoreInputScore");
        difficulty = add<UIButton>(form, "difficulty");
        // The element names count from 1 to 10, while the tests reach the rows through
        // getOnlineRow() with 0 to 9. The three offline rows work the same way.
        for (int i = 1; i <= 10; ++i)
            for (const char* part : {"onlineRank", "onlineScore", "onlineName"})
                add<UILabel>(form, part + std::to_string(i));
        for (int i = 1; i <= 3; ++i)
            for (const char* part : {"offlineRank", "offlineScore", "offlineName"})
                add<UILabel>(form, part + std::to_string(i));
        // The board logs the skin parts this hand-made tree leaves out.
        testsupport::captureOutput([&] {
            // The board finishes its own setup on the children added above before the form's
            // buildUI() runs and loads the stored settings into it.
            board->postConstructorChildsDone();
            form->buildUI();
        });
    }

    // The game's plist (named without a store: a store saves when it goes).
    std::string settingsFile() {
        return utf8(CIPList::getDomainFile(CIApplicationBase::getCompanyDomain() + String(".") +
                                           CIApplicationBase::getCompanyName() + String(".") +
                                           CIApplicationBase::getApplicationName()));
    }

    // Runs a script with the settings file as sys.argv[1]; the extra arguments follow from
    // sys.argv[2]. The file's path is computed on each call, so the file need not exist yet and a
    // script may create it.
    testsupport::RunResult python(const std::string& script, const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {testsupport::kPython, "-c", script, settingsFile()};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::run(argv, "", {}, 30);
    }

    // Reads rows[0] to rows[2] without a check, so callers must pass at least three pairs. They
    // should be in falling order, since the rows are set directly and not sorted.
    void setOffline(std::vector<std::pair<int, std::string>> rows) {
        for (int i = 0; i < 3; ++i) form->getOfflineRow(i).setScore(rows[i].first, String(rows[i].second.c_str()));
    }
    // Gives the three rows as one string, for example "500 Ann, 300 Bö, 100 Cy", so that order,
    // scores and names are compared in one step.
    std::string offlineTable() {
        std::string out;
        for (int i = 0; i < 3; ++i)
            out += std::to_string(form->getOfflineRow(i).getScore()) + " " + utf8(form->getOfflineRow(i).getName()) +
                   (i < 2 ? ", " : "");
        return out;
    }

    // Clears a one-row board of two stones: the game is won.
    void winGame() {
        // newGame() comes first because it deals a grid of its own; the resize and the two equal
        // stones then replace that deal. Selecting one stone is enough to remove both, since they
        // touch and share a colour.
        board->newGame();
        board->setGridSize(2, 1);
        board->setStone(0, 0, 1);
        board->setStone(1, 0, 1);
        board->select(0, 0, false);
        board->removeSelected();
        // The win is reported after the removal animation, so the frames are run here, with a
        // limit of 40 in case it never ends. The ASSERT below leaves only this helper when it
        // fails; the calling test goes on.
        for (int i = 0; i < 40 && board->isAnimating(); ++i) board->doAnimation();
        ASSERT_TRUE(board->isFinished());
    }

    MainForm* form = nullptr;
    TumblorixGameBoard* board = nullptr;
    UIButton* name = nullptr;
    UIButton* submit = nullptr;
    UILabel* scoreLabel = nullptr;
    UIButton* difficulty = nullptr;
    std::vector<UIBase*> owned;
};

// --- the deal

// The stones a new game deals after the form has seeded the random numbers.
std::string dealAfterForm() {
    // The form has to be constructed before newGame(), as its constructor seeds the random numbers
    // that the deal draws from. The board stands alone and is not a child of the form.
    MainForm* form = new MainForm();
    TumblorixGameBoard board;
    board.newGame();
    std::string out;
    // One digit per cell, row by row. An empty cell has colour 0, so a '0' in the string means
    // that the deal left a gap.
    for (int r = 0; r < board.getRows(); ++r)
        for (int c = 0; c < board.getColumns(); ++c) out += (char)('0' + board.getCell(c, r).colour);
    delete form;
    return out;
}

// Uses the largest accepted seed, 4294967295 (2^32 - 1), so the upper limit is tested together
// with the replay. Each ScopedEnv lives in its own block, so the second seed is set after the
// first one has gone.
TEST(FormDeal, TumblorixSeedReplaysOneDeal) {
    std::string first, again, other;
    {
        testsupport::ScopedEnv seed("TUMBLORIX_SEED", "4294967295");
        first = dealAfterForm();
        again = dealAfterForm();
    }
    {
        testsupport::ScopedEnv seed("TUMBLORIX_SEED", "12");
        other = dealAfterForm();
    }
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_EQ(first.find('0'), std::string::npos) << first;
    // A value that is no seed is said, and the deal is still made.
    for (const char* bad : {"", "12x", "-1", " 7", "4294967296", "99999999999999999999999"}) {
        // The rejected values cover an empty string, trailing letters, a sign, a leading space,
        // one more than the limit, and a number too long even for 64 bits. Each must give exactly
        // one log line that quotes the value as it was set.
        SCOPED_TRACE(bad);
        testsupport::ScopedEnv seed("TUMBLORIX_SEED", bad);
        std::string dealt;
        const auto lines = testsupport::logDuring([&] { dealt = dealAfterForm(); });
        EXPECT_EQ(lines, std::vector<std::string>{"[Game] TUMBLORIX_SEED '" + std::string(bad) +
                                                  "' is not a number from 0 to 4294967295: the deal is random"});
        EXPECT_EQ(dealt.find('0'), std::string::npos) << dealt;
    }
}

// --- music

TEST_F(Form, MusicCrossFadesByScreenAndGameState) {
    // The phases build on each other: each starts from the fader values and playing states that
    // the one before left behind, so their order and frame counts cannot be changed one by one.
    build();
    RecordingSource menu, inGame, over;
    form->setMusicSources(&menu, &inGame, &over);
    struct Phase {
        const char* what;
        bool gameScreen, gameOver;
        int frames;
        float menu, inGame, over;   // fader values after the frames
        bool menuPlays, inGamePlays, overPlays;
    };
    // 0.03 per frame at 30 frames per second: a full fade takes 34 frames.
    const Phase phases[] = {
        {"menu at start", false, false, 1, 1, 0, 0, true, false, false},
        {"a game starts: half way", true, false, 16, 1 - 16 * 0.03f, 16 * 0.03f, 0, true, true, false},
        {"the menu music is down and paused", true, false, 20, 0, 1, 0, false, true, false},
        {"the game is lost", true, true, 34, 0, 0, 1, false, false, true},
        {"back to the menu", false, true, 34, 1, 0, 0, true, false, false},
    };
    // At 0.03 per frame, 33 frames reach 0.99 and the 34th is cut off at 1. The second phase stops
    // after 16 frames with the menu at 0.52 and the game at 0.48; 20 more make 36, enough to
    // finish both. In the last phase gameOver is still true, yet the menu track comes up, because
    // the game screen is no longer shown.
    for (const Phase& p : phases) {
        for (int i = 0; i < p.frames; ++i) form->fadeMusic(p.gameScreen, p.gameOver);
        SCOPED_TRACE(p.what);
        EXPECT_NEAR(form->getFaders().menu, p.menu, 1e-4);
        EXPECT_NEAR(form->getFaders().inGame, p.inGame, 1e-4);
        EXPECT_NEAR(form->getFaders().gameOver, p.over, 1e-4);
        EXPECT_EQ(menu.playing, p.menuPlays);
        EXPECT_EQ(inGame.playing, p.inGamePlays);
        EXPECT_EQ(over.playing, p.overPlays);
        if (p.menuPlays) {
            // The menu track plays at half its fader value: with the fader at 0.52 the source gets
            // 0.26. The other two tracks use the fader value directly. Volumes are compared just
            // for tracks that should be playing.
            EXPECT_NEAR(menu.volume, 0.5f * p.menu, 1e-4);
        }
        if (p.inGamePlays) {
            EXPECT_NEAR(inGame.volume, p.inGame, 1e-4);
        }
        if (p.overPlays) {
            EXPECT_NEAR(over.volume, p.over, 1e-4);
        }
    }
    // Each track was started once per time it came up and paused once per time it went.
    EXPECT_EQ(menu.starts, 2);
    // The menu plays in the first phase, is paused in the third and starts again in the last,
    // hence two starts and one pause. The game track comes up in the second phase and goes in the
    // fourth; the game-over track comes up in the fourth and goes in the last.
    EXPECT_EQ(menu.pauses, 1);
    EXPECT_EQ(inGame.starts, 1);
    EXPECT_EQ(inGame.pauses, 1);
    EXPECT_EQ(over.starts, 1);
    EXPECT_EQ(over.pauses, 1);
}

TEST_F(Form, FadeStepFollowsTheTimeFactor) {
    // Two frames at 60 frames per second move the faders as far as one at 30.
    MusicFaders a, b;
    // The factor scales the step: one step of 0.03 against two of 0.015. The faders are used on
    // their own here, so no form or source is needed.
    a.step(1.0, MusicFaders::Track::InGame);
    b.step(0.5, MusicFaders::Track::InGame);
    b.step(0.5, MusicFaders::Track::InGame);
    EXPECT_NEAR(a.inGame, b.inGame, 1e-6);
    EXPECT_NEAR(a.menu, b.menu, 1e-6);
    EXPECT_NEAR(a.inGame, 0.03f, 1e-6);
}

TEST_F(Form, WithoutAudioTheBoardHasNoSounds) {
    build();
    EXPECT_EQ(form->getAudioSystem(), nullptr);
    form->fadeMusic();   // nothing to fade, nothing to crash
    // Fading without an audio system must not create a source as a side effect.
    EXPECT_EQ(form->getMenuSource(), nullptr);
}

// --- keys and buttons

TEST_F(Form, ArrowKeysTurnTheOrientation) {
    struct Turn {
        CIDeviceOrientation from;
        int key;
        CIDeviceOrientation to;
    };
    // Key 28 walks the orientations 3, 2, 4, 1 and back to 3; key 29 walks the same ring the other
    // way. A value outside 1 to 4, such as 0 or 6, goes to 3, and any other key, here 65, leaves
    // the orientation alone.
    const Turn turns[] = {{3, 28, 2}, {3, 29, 1}, {2, 28, 4}, {2, 29, 3}, {4, 28, 1}, {4, 29, 2},
                          {1, 28, 3}, {1, 29, 4}, {0, 28, 3}, {0, 29, 3}, {6, 28, 3}, {3, 65, 3}};
    for (const Turn& t : turns) EXPECT_EQ(MainForm::turn(t.from, t.key), t.to) << t.from << " key " << t.key;
    // Four presses must visit the whole ring and end where they began, whichever of the four
    // orientations they start from.
    for (int key : {28, 29})
        for (CIDeviceOrientation start = 1; start <= 4; ++start) {
            CIDeviceOrientation o = start;
            for (int i = 0; i < 4; ++i) o = MainForm::turn(o, key);
            EXPECT_EQ(o, start) << "four presses of " << key << " from " << start;
        }

    build();
    // turn() above is a pure function; this part checks that keyDown() applies it to the system's
    // orientation. The state is global, so it is set to 3 first, and the two opposite keys bring
    // it back to 3 for the tests that follow.
    CISystem::getSystem()->setDeviceOrientation(3);
    form->keyDown(UIModifierKeys(), 28);
    EXPECT_EQ(CISystem::getSystem()->getDeviceOrientation(), 2);
    form->keyDown(UIModifierKeys(), 29);
    EXPECT_EQ(CISystem::getSystem()->getDeviceOrientation(), 3);
}

TEST_F(Form, DifficultyButtonCycles) {
    build();
    // Difficulty 1 is the default and has the caption Medium. Three clicks go through all the
    // levels and must end at 1 again.
    EXPECT_EQ(utf8(difficulty->getCaption()), "T:Medium");
    const char* expected[] = {"T:Hard", "T:Easy", "T:Medium"};
    for (const char* caption : expected) {
        difficulty->onClick(UIEventParameters(difficulty));
        EXPECT_EQ(utf8(difficulty->getCaption()), caption);
    }
    EXPECT_EQ(board->getDifficulty(), 1);
}

// --- settings

TEST_F(Form, SettingsAreWrittenAndReadBack) {
    build();
    board->setDifficulty(2);
    // The name mixes characters inside and outside Latin-1, so a store that keeps only one byte
    // per character would fail.
    board->setUsername(String("Zoë Ōkubo"));
    for (int i = 0; i < 10; ++i) form->getOnlineRow(i).setScore(1000 - i, String("online ") + String::number(i));
    setOffline({{500, "Ann"}, {300, "Bö"}, {100, "Cy"}});
    form->saveSettings();

    const char* check = R"PY(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    d = plistlib.load(f)
want = {
    'difficulty': 2,
    'username': 'Zo\u00eb \u014ckubo',
    'onlineScore': [{'name': 'online %d' % i, 'score': 1000 - i} for i in range(10)],
    'offlineScore': [{'name': 'Ann', 'score': 500}, {'name': 'B\u00f6', 'score': 300}, {'name': 'Cy', 'score': 100}],
}
got = {k: d.get(k) for k in want}
print('OK' if got == want and type(d['difficulty']) is int else 'MISMATCH %r' % (d,))
)PY";
    testsupport::RunResult r = python(check);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "OK\n") << r.err;

    // A new form reads the same back.
    delete form;
    // Form and elements are deleted by hand before the second build(). Clearing owned matters as
    // much as the deletes, because TearDown() would otherwise delete the old elements again.
    form = nullptr;
    for (UIBase* e : owned) delete e;
    owned.clear();
    build();
    EXPECT_EQ(board->getDifficulty(), 2);
    EXPECT_EQ(utf8(board->getUsername()), "Zoë Ōkubo");
    // The last row was written as 1000 - 9 = 991, so all ten rows must have been stored in order.
    EXPECT_EQ(form->getOnlineRow(9).getScore(), 991);
    EXPECT_EQ(utf8(form->getOnlineRow(9).getName()), "online 9");
    EXPECT_EQ(offlineTable(), "500 Ann, 300 Bö, 100 Cy");
}

TEST_F(Form, StoredValuesAreCheckedWhenRead) {
    struct Stored {
        const char* what;
        const char* difficulty;   // python literal
        const char* username;
        int onlineCount;
        int difficultyRead;
        const char* nameRead;
    };
    // A bad difficulty falls back to the default 1 and is not moved to the nearest valid value: 7
    // does not become 2 and -1 does not become 0. Names are cut to 15 characters, not bytes:
    // twenty "ä" leave fifteen, which are 30 bytes in UTF-8. The online counts cover no rows,
    // fewer than ten, exactly ten, and more rows than the form shows.
    const Stored cases[] = {
        {"a good file", "0", "'Eve'", 4, 0, "Eve"},
        {"not a number", "'hard'", "'Eve'", 12, 1, "Eve"},
        {"out of range", "7", "'Eve'", 10, 1, "Eve"},
        {"negative", "-1", "'Eve'", 0, 1, "Eve"},
        {"a long name", "2", "'ABCDEFGHIJKLMNOPQRST'", 3, 2, "ABCDEFGHIJKLMNO"},
        {"a long name beyond ASCII", "2", "'\\u00e4' * 20", 3, 2, "äääääääääääääää"},
    };
    for (const Stored& c : cases) {
        SCOPED_TRACE(c.what);
        // The difficulty and the name are pasted in as Python source, which lets a case store a
        // value of the wrong type; the row count travels as sys.argv[2].
        std::string script = "import plistlib, sys\n"
                             "d = {'difficulty': " + std::string(c.difficulty) + ", 'username': " + c.username +
                             ", 'onlineScore': [{'name': 'n%d' % i, 'score': 100 - i} for i in range(int(sys.argv[2]))]}\n"
                             "with open(sys.argv[1], 'wb') as f:\n    plistlib.dump(d, f)\n";
        ASSERT_EQ(python(script, {std::to_string(c.onlineCount)}).exitCode, 0);
        build();
        EXPECT_EQ(board->getDifficulty(), c.difficultyRead);
        EXPECT_EQ(utf8(board->getUsername()), c.nameRead);
        // Rows the file does not fill keep what the skin gave them.
        for (int i = 0; i < 10; ++i) {
            // With 4 stored entries, rows 0 to 3 read "n0" to "n3" with scores 100 to 97, and rows
            // 4 to 9 stay at an empty name and 0. With 12 entries all ten rows are filled and the
            // last two entries have no row.
            const bool filled = i < c.onlineCount;
            EXPECT_EQ(utf8(form->getOnlineRow(i).getName()), filled ? "n" + std::to_string(i) : std::string(""))
                << "row " << i;
            EXPECT_EQ(form->getOnlineRow(i).getScore(), filled ? 100 - i : 0) << "row " << i;
        }
        // Saving must write the corrected values, not the ones found in the file: a stored 7 comes
        // back as 1 and a long name in its cut form. At least ten online entries are expected even
        // if the file held none.
        form->saveSettings();
        const char* check = "import plistlib, sys\nd = plistlib.load(open(sys.argv[1], 'rb'))\n"
                            "print(d['difficulty'], d['username'], len(d['onlineScore']) >= 10)\n";
        testsupport::RunResult r = python(check);
        EXPECT_EQ(r.out, std::to_string(c.difficultyRead) + " " + c.nameRead + " True\n") << r.err;
        delete form;
        form = nullptr;
        for (UIBase* e : owned) delete e;
        owned.clear();
        // Removed after the form has been deleted, because a settings store saves when it goes and
        // could write the file again.
        std::remove(settingsFile().c_str());
    }
}

TEST_F(Form, ADamagedSettingsFileGivesTheDefaultsAndIsKeptAside) {
    // The file has to be in place before build(), which is what reads it. Its directory may not
    // exist yet, so the script creates that too.
    const std::string file = settingsFile();
    // Cut off right after the value, with no closing tags. The 2 is readable, but it must not be
    // used: the difficulty expected below is the default 1.
    const std::string damaged = "<?xml version=\"1.0\"?><plist><dict><key>difficulty</key><integer>2";
    ASSERT_EQ(python("import os, sys\nos.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)\n"
                     "open(sys.argv[1], 'w').write(sys.argv[2])\n",
                     {damaged})
                  .exitCode,
              0);
    build();
    EXPECT_EQ(board->getDifficulty(), 1);
    EXPECT_EQ(testsupport::readFile(file + ".broken"), damaged);
    // Saving after the damaged file was put aside must give a plist that Python can parse again.
    form->saveSettings();
    testsupport::RunResult r = python("import plistlib, sys\nprint(plistlib.load(open(sys.argv[1], 'rb'))['difficulty'])\n");
    EXPECT_EQ(r.out, "1\n") << r.err;
}

// --- the local top three

TEST_F(Form, LocalTopThreeInsertions) {
    struct Insert {
        int score;
        const char* name;
        const char* table;   // afterwards
        bool saved;
    };
    // The inserts run one after the other on the same table, starting from 500 a, 300 b, 100 c.
    // The first pushes out c; 600 then pushes out "new", which stood below b with the same score;
    // 500 goes below a and pushes out b. 50 and 301 are lower than the third score at their turn,
    // so they change nothing and must not write the file.
    const Insert inserts[] = {
        {300, "new", "500 a, 300 b, 300 new", true},   // equal scores go below
        {50, "low", "500 a, 300 b, 300 new", false},
        {600, "top", "600 top, 500 a, 300 b", true},
        {500, "mid", "600 top, 500 a, 500 mid", true},
        {301, "x", "600 top, 500 a, 500 mid", false},
    };
    build();
    setOffline({{500, "a"}, {300, "b"}, {100, "c"}});
    for (const Insert& i : inserts) {
        // The file is removed before each insert, so finding it afterwards means that this very
        // insert saved it.
        std::remove(settingsFile().c_str());
        form->saveLocalHighscore(i.score, String(i.name));
        EXPECT_EQ(offlineTable(), i.table) << "after " << i.score;
        EXPECT_EQ(testsupport::fileExists(settingsFile()), i.saved) << "after " << i.score;
    }
}

TEST_F(Form, SubmitEntersAWonGameOnce) {
    build();
    // With three zero scores in the table, any positive score gets a place.
    setOffline({{0, "-"}, {0, "-"}, {0, "-"}});
    std::vector<int> submitted;
    // The starter is a lambda without captures, so it reaches the test's vector through a static
    // pointer, which can be used without being captured.
    static std::vector<int>* calls;
    calls = &submitted;
    TumblorixGameBoard::setSubmitStarter([](TumblorixGameBoard*, int score, const String&) {
        calls->push_back(score);
        // True reports that the submission has started; it then stays pending until
        // setSubmitPending(false).
        return true;
    });

    // Not won yet: the button does nothing.
    submit->onClick(UIEventParameters(submit));
    EXPECT_TRUE(submitted.empty());

    winGame();
    const int score = board->getFinalScore();
    ASSERT_GT(score, 0);

    // Two characters are too few: the click only puts the message in the score label and does not
    // reach the starter. The game can still be submitted afterwards under a longer name.
    board->setUsername(String("Al"));
    submit->onClick(UIEventParameters(submit));
    EXPECT_EQ(utf8(scoreLabel->getCaption()), "T:NameToShort");
    EXPECT_TRUE(submitted.empty());

    board->setUsername(String("Alma"));
    submit->onClick(UIEventParameters(submit));
    submit->onClick(UIEventParameters(submit));   // pending: nothing
    EXPECT_EQ(submitted, std::vector<int>{score});
    EXPECT_EQ(utf8(submit->getCaption()), "T:PleaseWait");

    board->setSubmitPending(false);   // the answer came back (an error)
    submit->onClick(UIEventParameters(submit));
    EXPECT_EQ(submitted.size(), 2u);
    // Two submissions went out for this game, but the local table holds it once; a retry after an
    // error must not add a second entry.
    EXPECT_EQ(offlineTable(), std::to_string(score) + " Alma, 0 -, 0 -");

    // The next won game goes in again.
    winGame();
    // The last retry left the submission pending again, and a pending one would make the next
    // click do nothing.
    board->setSubmitPending(false);
    submit->onClick(UIEventParameters(submit));
    EXPECT_EQ(offlineTable(), std::to_string(score) + " Alma, " + std::to_string(board->getFinalScore()) + " Alma, 0 -");
}

// --- the name

TEST_F(Form, NameEntryThroughTheKeyboardCapture) {
    build();
    board->setUsername(String("Bob"));
    // The click starts the capture with the current name as its text, so typing adds to "Bob" and
    // does not replace it.
    name->onClick(UIEventParameters(name));
    ASSERT_TRUE(form->isCapturingKeyboard());
    EXPECT_EQ(utf8(form->getCaptureText()), "Bob");
    form->setKeyTranslated(String("by Jö"));
    EXPECT_EQ(utf8(board->getUsername()), "Bobby Jö");
    // Key 8 takes away one whole character: "ö" goes completely, although it is two bytes in
    // UTF-8. The user name follows after each input, not just at the end of the capture.
    form->setKeyDown(UIModifierKeys(), 8);
    EXPECT_EQ(utf8(board->getUsername()), "Bobby J");
    // "Bobby J" has 7 characters, so 8 of these 14 letters still fit and the rest is dropped,
    // which gives "Bobby JABCDEFGH".
    form->setKeyTranslated(String("ABCDEFGHIJKLMN"));   // the capture holds 15 characters
    EXPECT_EQ(board->getUsername().getLength(), 15);
    // Key 13 ends the capture, and the name button then shows the name as entered.
    form->setKeyDown(UIModifierKeys(), 13);
    EXPECT_FALSE(form->isCapturingKeyboard());
    EXPECT_EQ(utf8(name->getCaption()), "Bobby JABCDEFGH");
}

}  // namespace
