// Tumblorix: the entry point. Builds the application, the texts and the
// screens of the skin, then runs the event loop, whose result is the exit code.
#include "UI.h"
#include "ciApplication.h"
#include "ciLog.h"
#include "ciXML.h"
#include "formMain.h"
#include "uiGameBoard.h"

#if __has_include("uiTumblorixScissorBox.h")
#include "uiTumblorixScissorBox.h"
// Defined only when the header exists; without it the scissorBox registration in main is compiled
// out as well.
#define TUMBLORIX_SCISSOR_BOX 1
#endif

using namespace core;

namespace {

CILog& log() { return CILog::getDefaultLog()->info(); }

// The game's texts; false (logged) when the file is missing or no localisation file.
bool loadLocalization(const String& file) {
    const String text = String::loadFromFile(file);
    // An empty string stands for a missing file as well as an empty one, so the message names
    // both.
    if (text.isEmpty()) {
        log() << "[Game] Cannot read the texts \"" << file << "\": the file is missing or empty" << CILog::endl;
        return false;
    }
    CIXML document;
    document.load(text);
    // The error state belongs to the CIXML class and not to this document, so it is read right
    // after the load, before another parse could change it.
    if (CIXML::hasError() || !document.getRootNode()) {
        log() << "[Game] The texts \"" << file << "\" are broken: " << CIXML::getError() << CILog::endl;
        return false;
    }
    CILocalization& locale = TumblorixGameBoard::locale;
    if (!locale.loadFromXML(document)) {
        log() << "[Game] The texts \"" << file << "\" hold no localisation table" << CILog::endl;
        return false;
    }
    // The parser is lenient: a cut-off file shows as texts the game cannot do without.
    CILocalization::Table& texts = locale[locale.getDefaultLanguage()];
    // A key that is present with an empty text counts as missing. The first such key ends the
    // check, so the log names one key even if several are absent.
    for (const char* key : {"Easy", "Medium", "Hard", "BackToMainmenu", "Timebonus", "NameToShort", "PleaseWait"}) {
        if (texts.contains(String(key)) && !texts[String(key)].isEmpty()) continue;
        log() << "[Game] The texts \"" << file << "\" are broken: the text \"" << key << "\" is missing" << CILog::endl;
        return false;
    }
    // Reached only after all checks have passed. The UI gets a pointer to the board's static
    // table, not to a local, so it stays valid after this function returns.
    UI::setLocale(&TumblorixGameBoard::locale);
    return true;
}

// Searches the application's window list for the first window that is a MainForm, since main takes
// no result from the skin build. Returns null if there is none.
MainForm* builtMainForm() {
    for (int i = 0; i < CIApplicationBase::getNumWindows(); ++i)
        if (MainForm* form = dynamic_cast<MainForm*>(CIApplicationBase::getWindow(i))) return form;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    CIApplicationBase::setApplicationName(String("Tumblorix"));
    CIApplication app(argc, argv);
    if (!app.hasDisplay()) {
        log() << "[Game] No display to open the game's window on (is DISPLAY set?)" << CILog::endl;
        return 1;
    }
    // The texts come before the skin, so the locale is set by the time elements are built. The
    // path is relative to the working directory, as is that of the skin.
    if (!loadLocalization(String("./localization.xml"))) return 1;

    // These pairs of kind and class must be registered before buildUIFromXML runs, because the
    // skin refers to them by name; a main window, for instance, is a "window" of class "main".
    UI::registerUIClass(String("window"), String("main"), &MainForm::constructor);
    UI::registerUIClass(String("panel"), String("gameBoard"), &TumblorixGameBoard::constructor);
#ifdef TUMBLORIX_SCISSOR_BOX
    UI::registerUIClass(String("scrollbox"), String("scissorBox"), &TumblorixScissorBox::constructor);
#endif

    const String skin = String("./") + String("skin") + String(".xml");
    UI::buildUIFromXML(nullptr, skin);
    MainForm* form = builtMainForm();
    if (!form) {
        log() << "[Game] The skin \"" << skin << "\" built no main window (missing, broken, or without a window of class \"main\")"
              << CILog::endl;
        return 1;
    }
    // A window can exist without a usable OpenGL context, so this is tested apart from the null
    // check, and before the event loop starts.
    if (!form->hasGraphicContext()) {
        log() << "[Game] The game's window has no OpenGL context" << CILog::endl;
        return 1;
    }
    return app.exec();
}
