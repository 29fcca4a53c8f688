// MainForm's online highscores: the list downloads and the online table.
#include "formMain.h"

#include "ciLog.h"
#include "highscoreThread.h"
#include "uiSlidePanel.h"

using namespace core;

// Starts the list downloads and brings their results into the online rows. Each thread is kept in
// downloads and reports to updateHighscoreFromThread, which fills the labels and saves them.
// highscoreDownload points to the newest thread that started and serves to tell whether a download
// is pending.
HighscoreThread::HighscoreThread(MainForm* form)
    : HighscoreThread(form, &MainForm::updateHighscoreFromThread, OnlineHighscores::host()) {
    this->form = form;
}

// A download runs until its body has returned; a failed one is not pending.
bool MainForm::isDownloadPending() const { return highscoreDownload && highscoreDownload->isStarted(); }

void MainForm::startHighscoreDownload() {
    downloads.reap();
    // reap() may have deleted this thread, so the pointer is dropped unless the list still holds
    // it.
    if (highscoreDownload && !downloads.contains(highscoreDownload)) highscoreDownload = nullptr;
    HighscoreThread* thread = new HighscoreThread(this);
    downloads.add(thread);
    if (thread->start() != 0) {
        CILog::getDefaultLog()->info() << "[Game] Online highscores: the download thread could not start"
                                       << CILog::endl;
        downloads.reap();
        return;
    }
    highscoreDownload = thread;
}

void MainForm::settingsSlideActivated(UIEventParameters const&) {
    startHighscoreDownload();
    if (slideSettings && slideHighscore) slideSettings->setSlideLeft(slideHighscore);
}

void MainForm::updateHighscoreFromThread(CIBase* sender) {
    // contains() compares addresses only, so a sender that is already deleted is turned away
    // before the cast result is used.
    if (!sender || !downloads.contains(sender)) return;
    HighscoreThread* thread = static_cast<HighscoreThread*>(sender);
    applyOnlineHighscores(OnlineHighscores::readList(*thread->getHighscore()));
    if (thread == highscoreDownload) highscoreDownload = nullptr;
    saveSettings();
}

void MainForm::applyOnlineHighscores(const CIArray<OnlineHighscores::Entry>& list) {
    // Rows past the list's end are blanked, so a shorter list leaves no old entries behind.
    for (int i = 0; i < kOnlineRows; ++i) {
        if (i < list.count())
            online[i].setScore(list[i].score, list[i].name);
        else
            online[i].setScore(0, String(""));
    }
}
