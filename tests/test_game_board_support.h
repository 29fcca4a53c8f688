// Helpers of the board tests: boards laid out from ASCII pictures (one string
// per row, '.' empty, '1' to '6' a stone), the board read back the same way,
// and the animation run frame by frame at a fixed time factor.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ciPlatform.h"
#include "uiGameBoard.h"

namespace boardtest {

typedef std::vector<std::string> Picture;

// Lays the picture out as the whole grid in use.
inline void lay(TumblorixGameBoard& board, const Picture& rows) {
    ASSERT_FALSE(rows.empty());
    board.setGridSize((int)rows[0].size(), (int)rows.size());
    for (int r = 0; r < (int)rows.size(); ++r)
        for (int c = 0; c < (int)rows[r].size(); ++c)
            board.setStone(c, r, rows[r][c] == '.' ? 0 : rows[r][c] - '0');
}

inline Picture picture(const TumblorixGameBoard& board) {
    Picture out;
    for (int r = 0; r < board.getRows(); ++r) {
        std::string line;
        for (int c = 0; c < board.getColumns(); ++c) {
            const int colour = board.getCell(c, r).colour;
            line += colour ? char('0' + colour) : '.';
        }
        out.push_back(line);
    }
    return out;
}

// The selection as a picture: 'x' selected, '.' not.
inline Picture selection(const TumblorixGameBoard& board) {
    Picture out;
    for (int r = 0; r < board.getRows(); ++r) {
        std::string line;
        for (int c = 0; c < board.getColumns(); ++c) line += board.getCell(c, r).selected ? 'x' : '.';
        out.push_back(line);
    }
    return out;
}

// Frames of doAnimation at time factor 1 until the board is idle; the count.
inline int runUntilIdle(TumblorixGameBoard& board, int limit = 100) {
    core::UIBase::setTimeFactor(1.0);
    int frames = 0;
    while (board.isAnimating() && frames < limit) {
        board.doAnimation();
        ++frames;
    }
    EXPECT_FALSE(board.isAnimating()) << "still animating after " << limit << " frames";
    return frames;
}

// The player's orientation for a scope; 3 again afterwards.
class ScopedOrientation {
public:
    explicit ScopedOrientation(int o) { core::CISystem::getSystem()->setDeviceOrientation(o); }
    ~ScopedOrientation() { core::CISystem::getSystem()->setDeviceOrientation(3); }
};

}  // namespace boardtest
