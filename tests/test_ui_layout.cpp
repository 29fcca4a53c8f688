// List layouts: placement with margins, children that skip layouts, the
// "layout" key, and passes that resize children (the running offset survives
// the nested layout request, and a resized parent ends as a fresh layout).
#include "uiLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_ui_support.h"
#include "uiBase.h"

using namespace core;
using uitest::Elements;
using uitest::Probe;
using uitest::t;

namespace {

std::string placeText(UIBase* e) {
    return std::to_string(e->getLeft()) + "," + std::to_string(e->getTop()) + " " + std::to_string(e->getWidth()) + "x" +
           std::to_string(e->getHeight());
}

std::vector<std::string> places(UIBase* parent) {
    std::vector<std::string> out;
    for (int i = 0; i < parent->numChilds(); ++i) out.push_back(placeText(parent->getChild(i)));
    return out;
}

// Where a fresh list layout puts the children: one below the other.
std::vector<std::string> freshLayout(UIBase* parent, int mL, int mT, int mR, int mB) {
    std::vector<std::string> out;
    int y = 0;
    for (int i = 0; i < parent->numChilds(); ++i) {
        UIBase* c = parent->getChild(i);
        if (c->ignoreLayout()) {
            out.push_back(placeText(c));
            continue;
        }
        out.push_back(std::to_string(mL) + "," + std::to_string(mT + y) + " " +
                      std::to_string(parent->getWidth() - mL - mR) + "x" + std::to_string(c->getHeight()));
        y += c->getHeight() + mT + mB;
    }
    return out;
}

}  // namespace

TEST(UIListLayout, StacksChildrenWithinTheMargins) {
    UIListLayout layout;   // outlives the elements that use it
    Elements made;
    Probe* list = made.make("list");
    list->setWidth(100);
    layout.setMargins(5, 2, 5, 3);
    list->setLayout(&layout);
    Probe* a = made.make("a");
    a->setHeight(20);
    Probe* b = made.make("b");
    b->setHeight(30);
    list->addChild(a);
    list->addChild(b);
    EXPECT_EQ(places(list), (std::vector<std::string>{"5,2 90x20", "5,27 90x30"}));
    EXPECT_EQ(layout.getParent(), list);
    EXPECT_EQ(layout.getOffset(), 25 + 35);

    Probe* free = made.make("free");
    free->setIgnoreLayout(true);
    free->setRect(60, 70, 10, 10);
    list->insertChild(0, free);
    EXPECT_EQ(places(list), (std::vector<std::string>{"60,70 10x10", "5,2 90x20", "5,27 90x30"}));

    layout.setMargins(-4, 0, 0, 0);   // margins are never negative
    EXPECT_EQ(layout.getMarginLeft(), 0);
}

TEST(UIListLayout, ResizingPassesKeepTheRunningOffset) {
    struct Case {
        int width;                  // the parent's new width
        std::vector<int> heights;   // children, added one by one
        int margin;
    };
    const Case cases[] = {
        {120, {20, 30, 40}, 0},
        {80, {10, 10, 10, 10, 10}, 4},
        {300, {5}, 1},
        {64, {25, 1, 60, 7}, 2},
    };
    for (const Case& c : cases) {
        UIListLayout layout;
        Elements made;
        Probe* list = made.make("list");
        list->setSize(100, 400);
        layout.setMargins(c.margin, c.margin, c.margin, c.margin);
        list->setLayout(&layout);
        // Every child starts 32 wide: placing it resizes it, and the resize asks
        // the parent for a new layout while the pass runs.
        for (int h : c.heights) {
            Probe* e = made.make("e");
            e->setHeight(h);
            list->addChild(e);
        }
        EXPECT_EQ(places(list), freshLayout(list, c.margin, c.margin, c.margin, c.margin)) << "added";
        list->setWidth(c.width);
        EXPECT_EQ(places(list), freshLayout(list, c.margin, c.margin, c.margin, c.margin)) << "width " << c.width;
        list->getChild(0)->setHeight(50);
        EXPECT_EQ(places(list), freshLayout(list, c.margin, c.margin, c.margin, c.margin)) << "first child grew";
        list->removeChild(list->getChild(0));
        EXPECT_EQ(places(list), freshLayout(list, c.margin, c.margin, c.margin, c.margin)) << "first child removed";
    }
}

TEST(UIListLayout, NestedListsSettle) {
    Elements made;
    Probe* outer = made.make("outer");
    outer->setWidth(200);
    outer->setParam(t("layout"), t(" List "));
    ASSERT_TRUE(outer->hasLayout());
    Probe* inner = made.make("inner", outer);
    inner->setParam(t("layout"), t("list"));
    Probe* x = made.make("x", inner);
    x->setHeight(15);
    Probe* y = made.make("y", outer);
    y->setHeight(25);
    outer->setWidth(150);
    EXPECT_EQ(places(outer), freshLayout(outer, 0, 0, 0, 0));
    EXPECT_EQ(places(inner), freshLayout(inner, 0, 0, 0, 0));
    EXPECT_EQ(placeText(x), "0,0 150x15");

    UILayout* first = outer->getLayout();
    outer->setParam(t("layout"), t("grid"));   // any other value does nothing
    EXPECT_EQ(outer->getLayout(), first);
    outer->setParam(t("layout"), t("list"));   // a new one; the element owns both
    EXPECT_NE(outer->getLayout(), first);
}
