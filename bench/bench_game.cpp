// The whole game against a bare SDL2 + OpenGL program, each run as a fresh
// child process of this binary (so start-up and memory are its own), under
// Xvfb and Mesa llvmpipe:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/bench/bench_game
// The game side does what the game's main does (application, texts, element
// classes, the skin) with a main form that notes when each frame is swapped;
// it then starts a game and plays: clicks select groups, the arrow keys tilt.
// The bare side opens a 960 x 640 window, loads the stone image and draws as
// many textured, coloured quads as the board shows, changing them every frame.
// Counters (medians over the iterations, one run of each side an iteration):
//   game_start_ms, bare_start_ms   spawn to the end of the first frame's swap
//   game_main_ms, bare_main_ms     spawn to main (loading this binary and its libraries)
//   game_skin_ms                   building the skin: window, GL context, renderer, audio,
//                                  images, fonts and elements
//   game_frame_ms, bare_frame_ms   wall time of a frame's work during play (events,
//                                  drawing, swap; not the wait for the next frame)
//   game_cpu_ms, bare_cpu_ms       CPU time per frame (all threads, llvmpipe's too)
//   game_fps, bare_fps             frames per second: both are paced at the display's rate
//   bare_bg_frame_ms, bare_bg_cpu_ms  the bare frame with the game screen's window-sized
//                                  background image drawn under the quads (where time goes)
//   game_rss_MiB, bare_rss_MiB     VmRSS right after the first frame
//   images_MiB                     the game's images decoded at 4 bytes a pixel
//   start_ratio, frame_ratio, rss_ratio = game / bare; rss_budget_MiB = 1.5 x bare + images
// Goals: start_ratio <= 2, frame_ratio <= 1.5, game_rss_MiB <= rss_budget_MiB.
// Both loops sleep until the next frame is due: the game's own loop, and the
// bare one with clock_nanosleep at the display's rate. All runs share one
// temporary home (settings, Mesa's shader cache): only the first starts cold.
// bench-libs: sdl2 epoxy libpng
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <epoxy/gl.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "UI.h"
#include "ciApplication.h"
#include "ciLocalization.h"
#include "ciSystem.h"
#include "ciXML.h"
#include "formMain.h"
#include "uiGameBoard.h"
#include "uiSlidePanel.h"
#include "uiTumblorixScissorBox.h"

extern char** environ;

namespace {

constexpr int kWidth = 960, kHeight = 640;
constexpr int kWarmupFrames = 30;
constexpr int kPlayFrames = 300;
constexpr int kReportFd = 3;        // the child's end of the report pipe
constexpr int kChildSeconds = 180;  // a child that takes longer is killed
const char* const kResources = TUMBLORIX_RESOURCES;

double monotonicNs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

double cpuNs() {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

// This process's VmRSS in KiB; -1 when it cannot be read.
long residentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// A line to the parent: "key value...".
void report(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(kReportFd, text.data(), text.size()) != (ssize_t)text.size())
        std::fprintf(stderr, "bench_game child: cannot report \"%s\"\n", line.c_str());
}

// A run of paced frames: the wall time each frame's work took (events, drawing,
// the swap; not the wait for the next frame) and the CPU time of the run.
struct FrameClock {
    double wall0 = 0, cpu0 = 0, busy = 0;
    long frames = 0;
    void start() { wall0 = monotonicNs(), cpu0 = cpuNs(), busy = 0, frames = 0; }
    void frame(double workNs) { busy += workNs, ++frames; }
    void finish(double stones) {
        const double n = frames ? (double)frames : 1;
        report("frame " + std::to_string(busy / 1e6 / n) + " " + std::to_string((cpuNs() - cpu0) / 1e6 / n) + " " +
               std::to_string(n * 1e9 / (monotonicNs() - wall0)) + " " + std::to_string(stones));
    }
};

void reportFirstFrame(double swappedNs) {
    report("first " + std::to_string(swappedNs));
    report("rss " + std::to_string(residentKiB()));
}

// ---------------------------------------------------------------- the game side

// The game's main form, counting its frames; the time of the first one's swap.
class CountingForm : public MainForm {
public:
    static core::UIBase* constructor() { return new CountingForm(); }
    void draw() override {
        MainForm::draw();
        if (frames++ == 0) firstSwapNs = monotonicNs();
    }
    long frames = 0;
    double firstSwapNs = 0;
};

// The game's texts, as its main loads them.
bool loadTexts() {
    const core::String text = core::String::loadFromFile(core::String("./localization.xml"));
    core::CIXML document;
    document.load(text);
    if (text.isEmpty() || core::CIXML::hasError() || !TumblorixGameBoard::locale.loadFromXML(document)) return false;
    core::UI::setLocale(&TumblorixGameBoard::locale);
    return true;
}

// Runs the loop until `frames` more frames are drawn; false when the program ended.
bool runFrames(CountingForm* form, long frames) {
    const long until = form->frames + frames;
    while (form->frames < until)
        if (!core::CIApplication::iterate()) return false;
    return true;
}

// Window coordinates of the middle of a cell.
void cellCentre(const TumblorixGameBoard* board, int column, int row, int& x, int& y) {
    const core::CIRect area = board->getStoneArea();
    const core::CIRect box = board->getBoundingBox();
    x = box.left + area.left + (int)((column + 0.5) * area.getWidth() / board->getColumns());
    y = box.top + area.top + (int)((row + 0.5) * area.getHeight() / board->getRows());
}

// One move of play: a click on a stone that is not selected (selecting its
// group), every third move an arrow key (a tilt) instead. True when a click
// selected a group.
bool playMove(CountingForm* form, TumblorixGameBoard* board, int move) {
    if (move % 3 == 2) {
        form->keyDown(core::UIModifierKeys(), move % 2 ? 28 : 29);
        return false;
    }
    for (int tries = 0; tries < 64; ++tries) {
        const int column = (move * 7 + tries * 5) % board->getColumns();
        const int row = (move * 3 + tries) % board->getRows();
        const StoneCell& cell = board->getCell(column, row);
        if (cell.colour == 0 || cell.selected) continue;
        int x = 0, y = 0;
        cellCentre(board, column, row, x, y);
        form->mouseUp(1, x, y);
        return board->numSelected() > 0;
    }
    return false;
}

int runGame(int argc, char** argv) {
    report("main " + std::to_string(monotonicNs()));
    core::CIApplicationBase::setApplicationName(core::String("Tumblorix"));
    core::CIApplication app(argc, argv);
    if (!app.hasDisplay()) {
        std::fprintf(stderr, "bench_game: no display (run under xvfb-run)\n");
        return 1;
    }
    core::CISystem::getSystem()->setApplicationDir(core::String(kResources));
    if (!loadTexts()) {
        std::fprintf(stderr, "bench_game: cannot read the game's texts in %s\n", kResources);
        return 1;
    }
    core::UI::registerUIClass(core::String("window"), core::String("main"), &CountingForm::constructor);
    core::UI::registerUIClass(core::String("panel"), core::String("gameBoard"), &TumblorixGameBoard::constructor);
    core::UI::registerUIClass(core::String("scrollbox"), core::String("scissorBox"), &TumblorixScissorBox::constructor);
    report("skin " + std::to_string(monotonicNs()));
    core::UI::buildUIFromXML(nullptr, core::String("./skin.xml"));
    report("built " + std::to_string(monotonicNs()));
    CountingForm* form = dynamic_cast<CountingForm*>(core::CIApplicationBase::getMainWindow());
    if (!form || !form->hasGraphicContext() || !form->getBoard() || !form->getGameScreen()) {
        std::fprintf(stderr, "bench_game: the skin built no playable main window\n");
        return 1;
    }
    if (!runFrames(form, 1 - form->frames)) return 1;
    reportFirstFrame(form->firstSwapNs);

    // A new game, as the "newGame" button starts it; play once the slide is over.
    form->newGameClick(core::UIEventParameters(form->findUI(core::String("newGame"))));
    for (int i = 0; i < 2000 && (core::UISlidePanel::isSliding() || !form->getGameScreen()->isCurrentPanel()); ++i)
        if (!runFrames(form, 1)) return 1;
    TumblorixGameBoard* board = form->getBoard();
    if (!runFrames(form, kWarmupFrames)) return 1;
    // The loop as the game runs it; a pass that drew a frame is that frame's work.
    FrameClock clock;
    clock.start();
    double stones = 0;
    long moved = -1;
    int selections = 0;
    while (clock.frames < kPlayFrames) {
        if (clock.frames % 10 == 0 && clock.frames != moved) {
            moved = clock.frames;
            if (playMove(form, board, (int)(moved / 10))) ++selections;
        }
        const long before = form->frames;
        const double t0 = monotonicNs();
        if (!core::CIApplication::iterate()) return 1;
        if (form->frames == before) continue;
        clock.frame(monotonicNs() - t0);
        stones += board->getStoneCount();
    }
    if (selections == 0) {
        std::fprintf(stderr, "bench_game: the board took none of the clicks\n");
        return 1;
    }
    clock.finish(stones / kPlayFrames);
    report("done");
    return 0;
}

// ---------------------------------------------------------------- the bare side

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

bool loadPNG(const std::string& file, Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    image.width = (int)png.width, image.height = (int)png.height;
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

// The quads of a 12 x 7 board in the game's stone area, their size and
// brightness following the frame number so every frame sends new vertices.
struct Quads {
    std::vector<float> xy, uv, rgba;
    void build(int count, long frame) {
        xy.clear(), uv.clear(), rgba.clear();
        const int columns = 12, rows = (count + columns - 1) / columns;
        const float cw = 736.0f / columns, ch = 460.0f / (rows ? rows : 1);
        for (int i = 0; i < count; ++i) {
            const float fade = 0.8f + 0.2f * (float)((frame + i) % 16) / 15.0f;
            const float w = cw * fade, h = ch * fade;
            const float x = 112 + (i % columns) * cw + (cw - w) / 2, y = 90 + (i / columns) * ch + (ch - h) / 2;
            const float corners[6][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}};
            const float shade = (i + frame) % 5 == 0 ? 0.47f : 0.94f;
            for (const auto& c : corners) {
                xy.push_back(x + c[0] * w), xy.push_back(y + c[1] * h);
                uv.push_back(c[0]), uv.push_back(c[1]);
                rgba.push_back(shade), rgba.push_back(0.47f), rgba.push_back(0.94f), rgba.push_back(1);
            }
        }
    }
};

// The bare program's frame: a clear, the window-sized background when there is
// one (the game screen has one), the quads.
struct BareScene {
    GLuint stone = 0, background = 0;
    Quads quads;
};

GLuint uploadTexture(const Image& image) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
    return texture;
}

void drawBareFrame(SDL_Window* window, BareScene& scene, int count, long frame) {
    Quads& quads = scene.quads;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.9f, 0.92f, 0.96f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, kHeight, 0, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (scene.background) {
        glBindTexture(GL_TEXTURE_2D, scene.background);
        glColor4f(1, 1, 1, 1);
        glBegin(GL_TRIANGLE_STRIP);
        glTexCoord2f(0, 0), glVertex2f(0, 0);
        glTexCoord2f(0, 1), glVertex2f(0, kHeight);
        glTexCoord2f(1, 0), glVertex2f(kWidth, 0);
        glTexCoord2f(1, 1), glVertex2f(kWidth, kHeight);
        glEnd();
    }
    glBindTexture(GL_TEXTURE_2D, scene.stone);
    quads.build(count, frame);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, quads.xy.data());
    glTexCoordPointer(2, GL_FLOAT, 0, quads.uv.data());
    glColorPointer(4, GL_FLOAT, 0, quads.rgba.data());
    glDrawArrays(GL_TRIANGLES, 0, 6 * count);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    SDL_GL_SwapWindow(window);
}

int runBare(int count, bool withBackground) {
    report("main " + std::to_string(monotonicNs()));
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_game: SDL video: %s (run under xvfb-run)\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "bench_game: GL window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(1);
    Image stone, background;
    if (!loadPNG(std::string(kResources) + "images/stone.png", stone) ||
        (withBackground && !loadPNG(std::string(kResources) + "images/gameBackground.png", background))) {
        std::fprintf(stderr, "bench_game: cannot read the images\n");
        return 1;
    }
    BareScene scene;
    scene.stone = uploadTexture(stone);
    if (withBackground) scene.background = uploadTexture(background);
    long frame = 0;
    drawBareFrame(window, scene, count, frame++);
    reportFirstFrame(monotonicNs());
    // Paced at the display's rate, as the game's windows are: asleep until the next frame is due.
    SDL_DisplayMode mode;
    const int hz = SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    const double period = 1e9 / hz;
    double due = monotonicNs();
    FrameClock clock;
    for (int i = 0; i < kWarmupFrames + kPlayFrames; ++i) {
        if (i == kWarmupFrames) clock.start();
        due += period;
        const struct timespec at = {(time_t)(due / 1e9), (long)std::fmod(due, 1e9)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
        const double t0 = monotonicNs();
        drawBareFrame(window, scene, count, frame++);
        clock.frame(monotonicNs() - t0);
    }
    clock.finish(count);
    report("done");
    glDeleteTextures(1, &scene.stone);
    if (scene.background) glDeleteTextures(1, &scene.background);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// ---------------------------------------------------------------- the parent

// Width x height x 4 of every PNG image of the game (from each file's header).
double decodedImageBytes() {
    double bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(kResources) + "images", error)) {
        if (entry.path().extension() != ".png") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        unsigned char head[24] = {};
        if (!in.read((char*)head, sizeof head) || std::memcmp(head + 12, "IHDR", 4) != 0) continue;
        const double w = (double)((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19]);
        const double h = (double)((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23]);
        bytes += w * h * 4;
    }
    return bytes;
}

struct ChildResult {
    bool ok = false;
    std::string error;
    double startMs = 0, frameMs = 0, cpuMs = 0, fps = 0, stones = 0;
    double mainMs = 0, skinMs = 0, builtMs = 0;   // spawn to main, to the skin's build, to its end
    double rssKiB = 0;
};

// This binary again as "--child <side> <stones>", its home in `home`, its
// output in `home`/<side>.log; what it reports read from a pipe.
ChildResult runChild(const std::string& side, int stones, const std::string& home) {
    ChildResult result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.error = "pipe: " + std::string(std::strerror(errno));
        return result;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.compare(0, 5, "HOME=") == 0 || entry.compare(0, 4, "XDG_") == 0) continue;
        env.push_back(entry);
    }
    for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME="})
        env.push_back(name + home);
    if (!std::getenv("ALSOFT_DRIVERS")) env.push_back("ALSOFT_DRIVERS=null");   // sound on, no speakers
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self = length > 0 ? std::string(path, (size_t)length) : std::string("/proc/self/exe");
    std::string flag = "--child", count = std::to_string(stones);
    std::string sideArg = side;
    char* argv[] = {&self[0], &flag[0], &sideArg[0], &count[0], nullptr};
    const std::string log = home + "/" + side + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
    pid_t pid = -1;
    const double spawnNs = monotonicNs();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        result.error = "spawn: " + std::string(std::strerror(spawned));
        return result;
    }

    std::string text;
    bool done = false;
    const double deadline = spawnNs + kChildSeconds * 1e9;
    while (!done) {
        const double left = (deadline - monotonicNs()) / 1e6;
        struct pollfd p = {fds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, (int)left) <= 0) break;
        char buffer[512];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, (size_t)n);
        done = text.find("done\n") != std::string::npos;
    }
    ::close(fds[0]);
    if (!done) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);

    std::istringstream lines(text);
    std::string key;
    int seen = 0;
    while (lines >> key) {
        if (key == "first") {
            double ns = 0;
            lines >> ns;
            result.startMs = (ns - spawnNs) / 1e6;
            seen |= 1;
        } else if (key == "main" || key == "skin" || key == "built") {
            double ns = 0;
            lines >> ns;
            (key == "main" ? result.mainMs : key == "skin" ? result.skinMs : result.builtMs) = (ns - spawnNs) / 1e6;
        } else if (key == "rss") {
            lines >> result.rssKiB;
            seen |= 2;
        } else if (key == "frame") {
            lines >> result.frameMs >> result.cpuMs >> result.fps >> result.stones;
            seen |= 4;
        }
    }
    result.ok = done && seen == 7 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && result.rssKiB > 0;
    if (!result.ok) {
        std::ifstream in(log);
        std::stringstream out;
        out << in.rdbuf();
        std::string tail = out.str();
        if (tail.size() > 2000) tail = tail.substr(tail.size() - 2000);
        result.error = "the " + side + " side failed (" + (done ? "exit status " + std::to_string(status) : "no report") +
                       "):\n" + tail;
    }
    return result;
}

// The median of one measure over the runs (the machine may be busy now and then).
double median(const std::vector<ChildResult>& runs, double ChildResult::*measure) {
    std::vector<double> values;
    for (const ChildResult& r : runs) values.push_back(r.*measure);
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_GameAgainstBareSDL(benchmark::State& state) {
    char pattern[] = "/tmp/bench_game.XXXXXX";
    if (!::mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string home = pattern;
    std::vector<ChildResult> games, bares, bareBackgrounds;
    bool failed = false;
    for (auto _ : state) {
        ChildResult g = runChild("game", 0, home);
        // As many quads as the board held while it was played.
        const int stones = (int)(g.stones + 0.5);
        ChildResult b = g.ok ? runChild("bare", stones, home) : ChildResult();
        // Where the frame time goes: the bare program with the game screen's background.
        ChildResult bb = b.ok ? runChild("bare-background", stones, home) : ChildResult();
        if (!g.ok || !b.ok || !bb.ok) {
            std::fprintf(stderr, "%s\n", (!g.ok ? g : !b.ok ? b : bb).error.c_str());
            state.SkipWithError("a side did not run");
            failed = true;
            break;
        }
        games.push_back(g), bares.push_back(b), bareBackgrounds.push_back(bb);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    if (failed || games.empty()) return;
    const double images = decodedImageBytes() / 1048576.0;
    const double gameStart = median(games, &ChildResult::startMs), bareStart = median(bares, &ChildResult::startMs);
    const double gameFrame = median(games, &ChildResult::frameMs), bareFrame = median(bares, &ChildResult::frameMs);
    const double gameRss = median(games, &ChildResult::rssKiB) / 1024.0;
    const double bareRss = median(bares, &ChildResult::rssKiB) / 1024.0;
    state.counters["game_start_ms"] = gameStart;
    state.counters["bare_start_ms"] = bareStart;
    state.counters["start_ratio"] = gameStart / bareStart;
    state.counters["game_main_ms"] = median(games, &ChildResult::mainMs);
    state.counters["bare_main_ms"] = median(bares, &ChildResult::mainMs);
    state.counters["game_skin_ms"] = median(games, &ChildResult::builtMs) - median(games, &ChildResult::skinMs);
    state.counters["game_frame_ms"] = gameFrame;
    state.counters["bare_frame_ms"] = bareFrame;
    state.counters["frame_ratio"] = gameFrame / bareFrame;
    state.counters["bare_bg_frame_ms"] = median(bareBackgrounds, &ChildResult::frameMs);
    state.counters["bare_bg_cpu_ms"] = median(bareBackgrounds, &ChildResult::cpuMs);
    state.counters["game_cpu_ms"] = median(games, &ChildResult::cpuMs);
    state.counters["bare_cpu_ms"] = median(bares, &ChildResult::cpuMs);
    state.counters["game_fps"] = median(games, &ChildResult::fps);
    state.counters["bare_fps"] = median(bares, &ChildResult::fps);
    state.counters["game_rss_MiB"] = gameRss;
    state.counters["bare_rss_MiB"] = bareRss;
    state.counters["images_MiB"] = images;
    state.counters["rss_ratio"] = gameRss / bareRss;
    state.counters["rss_budget_MiB"] = 1.5 * bareRss + images;
    state.counters["stones"] = median(games, &ChildResult::stones);
}
BENCHMARK(BM_GameAgainstBareSDL)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// "--child game|bare|bare-background <stones>" runs one side (the parent's report pipe on fd 3);
// anything else is a benchmark run.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        if (std::strcmp(argv[2], "game") == 0) return runGame(1, argv);
        const int stones = std::atoi(argv[3]) > 0 ? std::atoi(argv[3]) : 84;
        if (std::strcmp(argv[2], "bare") == 0) return runBare(stones, false);
        if (std::strcmp(argv[2], "bare-background") == 0) return runBare(stones, true);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
