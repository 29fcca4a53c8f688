// TumblorixGameBoard: the score-entry panel of a won game: the player's name
// through the window's keyboard capture, the local top three and the start of
// the online submission.
#include "formMain.h"
#include "uiFont.h"
#include "uiGameBoard.h"
#include "uiSlidePanel.h"
#include "uiSysWindowBase.h"

using namespace core;

String TumblorixGameBoard::getUsername() const {
    if (const UICaption* field = dynamic_cast<const UICaption*>(scoreInputName)) return field->getCaption();
    return username;
}

void TumblorixGameBoard::setUsername(const String& name) {
    username = name.getLength() > MainForm::kNameLimit ? name.substr(0, MainForm::kNameLimit - 1) : name;
    if (UICaption* field = caption(scoreInputName)) field->setCaption(username);
}

namespace {
bool submitThroughTheService(TumblorixGameBoard* board, int score, const String& name) {
    return board->submitOnline(score, name);
}
}  // namespace

TumblorixGameBoard::SubmitStarter TumblorixGameBoard::submitStarter = &submitThroughTheService;

void TumblorixGameBoard::setSubmitStarter(SubmitStarter starter) {
    submitStarter = starter ? starter : &submitThroughTheService;
}

void TumblorixGameBoard::nameClick(const UIEventParameters&) {
    if (SYSWindowBase* window = dynamic_cast<SYSWindowBase*>(getContainingSysWindow()))
        window->beginCaptureKeyboard(getUsername(), MainForm::kNameLimit);
}

void TumblorixGameBoard::saveHighscore(const UIEventParameters&) {
    if (!finished || submitPending) return;
    const String name = getUsername();
    if (name.getLength() < 3) {
        if (UICaption* label = caption(scoreInputScore)) {
            label->setFontColor(CIColor4f::red);
            label->setCaption(locale.getString(String("NameToShort")));
        }
        return;
    }
    // A retry after a failed submission must not enter the same game again.
    if (!localHighscoreStored) {
        localHighscoreStored = true;
        if (MainForm* form = dynamic_cast<MainForm*>(getContainingSysWindow())) form->saveLocalHighscore(finalScore, name);
    }
    if (UICaption* submit = caption(scoreInputSubmit)) submit->setCaption(locale.getString(String("PleaseWait")));
    if (submitStarter(this, finalScore, name)) {
        submitPending = true;
        return;
    }
    // No submission could start: the local entry stands, back to the main screen.
    showMainScreen();
}
