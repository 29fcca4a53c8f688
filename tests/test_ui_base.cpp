// The element base: defaults, skin keys, anchors, alignment, bounding boxes,
// the child tree and element cameras.
#include "uiBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ciBase.h"
#include "recordingRenderer.h"
#include "test_ui_support.h"

using namespace core;
using uitest::Elements;
using uitest::Probe;
using uitest::TitledWindow;
using uitest::logDuring;
using uitest::t;

namespace {

// Corners, not sizes: a 30x40 rectangle at (1, 2) reads "1,2,31,42". Comparing text makes a failed
// check print both rectangles in full.
std::string rectText(const CIRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// left, top, width, height in the parent.
std::string placeText(UIBase* e) {
    return std::to_string(e->getLeft()) + "," + std::to_string(e->getTop()) + " " + std::to_string(e->getWidth()) + "x" +
           std::to_string(e->getHeight());
}

// Every element's bounding box is its rectangle in window coordinates.
void expectBoxesFollowTheTree(UIBase* e) {
    // The element's name goes into the message because the recursion below visits the whole
    // subtree, and two rectangles alone would not tell which element failed.
    EXPECT_EQ(rectText(e->getBoundingBox()), rectText(e->getWorldClientRect())) << uitest::s(e->getName());
    for (int i = 0; i < e->numChilds(); ++i) expectBoxesFollowTheTree(e->getChild(i));
}

}  // namespace

TEST(UIBase, NewElementDefaults) {
    Probe e;
    EXPECT_EQ(placeText(&e), "0,0 32x32");
    EXPECT_EQ(uitest::s(e.getName()), "UnnamedUI");
    EXPECT_TRUE(e.isVisible());
    EXPECT_TRUE(e.isEnabled());
    EXPECT_TRUE(e.canFocus());
    EXPECT_TRUE(e.isClippingChilds());
    EXPECT_FALSE(e.hasBorder());
    // The width is already 1 while the border is off, so the two settings are independent of each
    // other.
    EXPECT_EQ(e.getBorderWidth(), 1);
    EXPECT_EQ(e.getImageIndex(), -1);
    const CIColor4f c = e.getColor();
    EXPECT_FLOAT_EQ(c[0], 0.15f);
    EXPECT_FLOAT_EQ(c[1], 0.15f);
    EXPECT_FLOAT_EQ(c[2], 0.15f);
    EXPECT_FLOAT_EQ(c[3], 0.75f);
    EXPECT_FALSE(e.hasParent());
    EXPECT_EQ(e.getAlign(), UIAlignNone);
    EXPECT_TRUE(e.getAnchors().left && e.getAnchors().top && !e.getAnchors().right && !e.getAnchors().bottom);
}

// Each row sets one key on a new element. Text that is no number gives the key's default: 200 for
// width, 100 for height, 20 for left. "right" 10 keeps the size and moves the element to 300 - 10
// - 32 = 258, while "rightWidth" 10 keeps the left edge and stretches to 300 - 0 - 10 = 290.
// Without a parent there is no edge to measure from, so "right" and "bottom" change nothing. Sizes
// stop at 0 below, and sizes and positions at 1048576 in magnitude.
TEST(UIBase, NumericKeysWithTheirDefaults) {
    struct Case {
        const char* key;
        const char* value;
        bool withParent;
        const char* expected;   // placement after the key
    };
    // The element starts 32x32 at (0, 0); the parent is 300x200.
    const Case cases[] = {
        {"width", "abc", true, "0,0 200x32"},
        {"width", "", true, "0,0 200x32"},
        {"width", " 64 ", true, "0,0 64x32"},
        {"height", "x", true, "0,0 32x100"},
        {"left", "x", true, "20,0 32x32"},
        {"left", "-15", true, "-15,0 32x32"},
        {"top", "7", true, "0,7 32x32"},
        {"right", "10", true, "258,0 32x32"},
        {"bottom", "10", true, "0,158 32x32"},
        {"rightWidth", "10", true, "0,0 290x32"},
        {"bottomHeight", "20", true, "0,0 32x180"},
        {"right", "10", false, "0,0 32x32"},
        {"bottom", "x", false, "0,0 32x32"},
        {"minWidth", "50", true, "0,0 50x32"},
        {"minHeight", "-5", true, "0,0 32x32"},
        {"width", "-40", true, "0,0 0x32"},
        {"width", "99999999999", true, "0,0 1048576x32"},
        {"left", "-99999999", true, "-1048576,0 32x32"},
    };
    for (const Case& c : cases) {
        // A new tree for each row, so that no key works on a placement left by the row before.
        Elements made;
        Probe* parent = made.make("parent");
        parent->setSize(300, 200);
        Probe* e = made.make("e", c.withParent ? parent : nullptr);
        // The result says that the key is known, not that its value could be read: it is true for
        // "abc" and for a "right" without parent as well.
        EXPECT_TRUE(e->setParam(t(c.key), t(c.value)));
        EXPECT_EQ(placeText(e), c.expected) << c.key << "=\"" << c.value << "\"";
    }
}

TEST(UIBase, PlainKeys) {
    Probe e;
    EXPECT_TRUE(e.setParam(t("tag"), t("x")));
    EXPECT_EQ(e.getTag(), 0);
    e.setParam(t("tag"), t("12"));
    EXPECT_EQ(e.getTag(), 12);
    e.setParam(t("imageIndex"), t("none"));
    EXPECT_EQ(e.getImageIndex(), -1);
    e.setParam(t("borderWidth"), t("wide"));
    EXPECT_EQ(e.getBorderWidth(), 1);
    // Eight hex digits in the order alpha, red, green, blue, while getColor has alpha last: FF
    // ends up in [3] as 1.0, 33 in [0] as 51/255 = 0.2 and 99 in [2] as 153/255 = 0.6.
    e.setParam(t("color"), t("FF336699"));
    EXPECT_FLOAT_EQ(e.getColor()[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(e.getColor()[2], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(e.getColor()[3], 1.0f);
    // Spaces around the word and its case do not matter here, unlike the case of key names further
    // down.
    e.setParam(t("visible"), t(" False "));
    EXPECT_FALSE(e.isVisible());
    e.setParam(t("canMoveWindow"), t("true"));
    EXPECT_TRUE(e.canMoveWindow());
    e.setParam(t("name"), t("Status Line"));
    EXPECT_EQ(uitest::s(e.getName()), "Status Line");
    // The value is left, top, width, height, but the rectangle holds corners: right is 1 + 30 = 31
    // and bottom 2 + 40 = 42.
    e.setParam(t("selectionRect"), t("1, 2,30,40"));
    EXPECT_EQ(rectText(e.getSelectionRect(true)), "1,2,31,42");
    // The right edge stays at 31, so a lone left value makes the rectangle narrower instead of
    // moving it.
    e.setParam(t("selectionRect"), t("5"));   // only the left changes
    EXPECT_EQ(rectText(e.getSelectionRect(true)), "5,2,31,42");
    EXPECT_FALSE(e.setParam(t("caption"), t("not an element key")));
    EXPECT_FALSE(e.setParam(t("Width"), t("10")));   // key names are exact
    EXPECT_EQ(e.getWidth(), 32);
}

// The parent grows by 30 across and 40 down. An element held on both sides takes the growth as
// size (50 + 30 = 80), one held only at the far side moves by it (10 + 30 = 40). Centring ignores
// the old position: (230 - 50) / 2 = 90 across and (140 - 30) / 2 = 55 down. With "right" and
// "hcenter" together the centring wins, and an empty list leaves the child where it was.
TEST(UIBase, AnchorsFollowTheParentsGrowth) {
    struct Case {
        const char* anchor;
        const char* expected;
    };
    // Child at (10, 20), 50x30, in a 200x100 parent that grows to 230x140.
    const Case cases[] = {
        {"left,top", "10,20 50x30"},
        {"left, right", "10,20 80x30"},
        {" Right ", "40,20 50x30"},
        {"hcenter", "90,20 50x30"},
        {"top,bottom", "10,20 50x70"},
        {"BOTTOM", "10,60 50x30"},
        {"vcenter", "10,55 50x30"},
        {"left,top,right,bottom", "10,20 80x70"},
        {"right,bottom,hcenter", "90,60 50x30"},
        {"", "10,20 50x30"},
    };
    for (const Case& c : cases) {
        Elements made;
        Probe* parent = made.make("parent");
        parent->setSize(200, 100);
        Probe* child = made.make("child", parent);
        // The rectangle comes before the anchor and the anchor before the growth, so the second
        // parent resize is the only one that can move the child.
        child->setRect(10, 20, 50, 30);
        child->setParam(t("anchor"), t(c.anchor));
        parent->setSize(230, 140);
        EXPECT_EQ(placeText(child), c.expected) << "anchor \"" << c.anchor << "\"";
        expectBoxesFollowTheTree(parent);
    }
}

// Children are served in list order, each from the area the earlier ones left. Top 20 and bottom
// 30 leave the client child 100 - 20 - 30 = 50 at y 20. A client child that comes first takes
// everything, so a later left child keeps its width of 50 but gets height 0, or its minimum height
// if it has one. An unknown word such as "middle" leaves the child's own size and place alone.
TEST(UIBase, AlignedChildrenShareTheClientArea) {
    struct Child {
        const char* align;
        int width, height, minHeight;
    };
    struct Case {
        std::vector<Child> children;
        std::vector<std::string> expected;
    };
    // Parent 200x100.
    const Case cases[] = {
        {{{"left", 50, 10, 0}, {"client", 10, 10, 0}}, {"0,0 50x100", "50,0 150x100"}},
        {{{"client", 10, 10, 0}, {"left", 50, 10, 0}}, {"0,0 200x100", "0,0 50x0"}},
        {{{"client", 10, 10, 0}, {"left", 50, 10, 12}}, {"0,0 200x100", "0,0 50x12"}},
        {{{"top", 10, 20, 0}, {"bottom", 10, 30, 0}, {"client", 10, 10, 0}},
         {"0,0 200x20", "0,70 200x30", "0,20 200x50"}},
        {{{"right", 40, 10, 0}, {"left", 50, 10, 0}, {"Client ", 1, 1, 0}},
         {"160,0 40x100", "0,0 50x100", "50,0 110x100"}},
        {{{"middle", 40, 10, 0}}, {"0,0 40x10"}},
    };
    for (const Case& c : cases) {
        Elements made;
        Probe* parent = made.make("parent");
        parent->setSize(200, 100);
        std::vector<Probe*> kids;
        for (const Child& k : c.children) {
            Probe* e = made.make("child", parent);
            e->setSize(k.width, k.height);
            e->setMinHeight(k.minHeight);
            e->setParam(t("align"), t(k.align));
            kids.push_back(e);
        }
        parent->updateBoundingBox();
        std::vector<std::string> got;
        for (Probe* e : kids) got.push_back(placeText(e));
        EXPECT_EQ(got, c.expected) << "first align " << c.children[0].align;
        expectBoxesFollowTheTree(parent);
    }
}

TEST(UIBase, AlignmentFollowsAParentResize) {
    Elements made;
    Probe* parent = made.make("parent");
    parent->setSize(200, 100);
    Probe* side = made.make("side", parent);
    side->setWidth(50);
    side->setParam(t("align"), t("left"));
    Probe* rest = made.make("rest", parent);
    rest->setParam(t("align"), t("client"));
    // No updateBoundingBox call follows: the resize itself must lay the children out again. The
    // side keeps its width of 50 and takes the new height, the rest gets 300 - 50 = 250.
    parent->setSize(300, 120);
    EXPECT_EQ(placeText(side), "0,0 50x120");
    EXPECT_EQ(placeText(rest), "50,0 250x120");
    expectBoxesFollowTheTree(parent);
}

TEST(UIBase, AlignClearsAnchorsAndAnchorKeepsTheAlignment) {
    Probe e;
    e.setParam(t("anchor"), t("right,bottom"));
    e.setParam(t("align"), t("top"));
    UIAnchor a = e.getAnchors();
    EXPECT_FALSE(a.left || a.top || a.right || a.bottom || a.hcenter || a.vcenter);
    EXPECT_EQ(e.getAlign(), UIAlignTop);
    // The key replaces the whole anchor set, it does not add to it: only the side named here is
    // set afterwards.
    e.setParam(t("anchor"), t("top"));
    a = e.getAnchors();
    EXPECT_TRUE(a.top);
    EXPECT_FALSE(a.left || a.right || a.bottom);
    EXPECT_EQ(e.getAlign(), UIAlignTop);
}

TEST(UIBase, BoundingBoxesFollowMovesResizesAndTitleBars) {
    Elements made;
    Probe* root = made.make("root");
    root->setSize(640, 480);
    TitledWindow* window = made.make<TitledWindow>("window", root);
    window->setRect(10, 10, 200, 100);
    Probe* child = made.make("child", window);
    child->setRect(5, 2, 40, 20);
    Probe* grandchild = made.make("grandchild", child);
    grandchild->setRect(3, 4, 10, 10);
    grandchild->setParam(t("anchor"), t("right"));

    // Across, the box starts at 10 + 5 = 15. Down, 10 + 2 gives only 12; the other 18 are the
    // space the titled window keeps above its client area. Size 40x20 then gives the corner (55,
    // 50).
    EXPECT_EQ(rectText(child->getBoundingBox()), "15,30,55,50");
    EXPECT_EQ(child->clientToWindow(CIPoint<int>(0, 0)), CIPoint<int>(15, 30));
    EXPECT_EQ(child->windowToClient(CIPoint<int>(15, 30)), CIPoint<int>(0, 0));

    window->setPosition(30, 40);
    // The width grows from 40 to 60, so the grandchild's left goes from 3 to 23 and its size
    // stays.
    child->setWidth(60);   // the right-anchored grandchild moves with the edge
    EXPECT_EQ(placeText(grandchild), "23,4 10x10");
    root->setSize(800, 600);
    expectBoxesFollowTheTree(root);

    child->setParam(t("border"), t("true"));
    child->setParam(t("borderWidth"), t("2"));
    child->setParam(t("borderOffset"), t("1"));
    child->updateBoundingBox();
    const CIRect b = child->getBoundingBox();
    // The polygon lies outside the box by border width plus offset, 2 + 1 = 3 on each side. Its
    // corners run top left, bottom left, bottom right, top right, and the checks below depend on
    // that order.
    const CIArray<CIPoint<int> > poly = child->getBoundingPolygon();
    ASSERT_EQ(poly.count(), 4);
    EXPECT_EQ(poly[0], CIPoint<int>(b.left - 3, b.top - 3));
    EXPECT_EQ(poly[1], CIPoint<int>(b.left - 3, b.bottom + 3));
    EXPECT_EQ(poly[2], CIPoint<int>(b.right + 3, b.bottom + 3));
    EXPECT_EQ(poly[3], CIPoint<int>(b.right + 3, b.top - 3));
}

TEST(UIBase, ResizeReportsThroughTheHandlerAndTheEvent) {
    struct Counter {
        int resizes = 0;
        void onResize(const UIEventParameters&) { ++resizes; }
    } counter;
    // Declared after the counter its event points to, so it is destroyed first and the counter
    // outlives the binding.
    Probe e;
    e.onResize.add(&counter, &Counter::onResize);
    e.setWidth(40);
    e.setWidth(40);           // unchanged: nothing
    e.setSize(50, 60, false); // no resize() call, but the event
    // The minimum lifts the height from 60 to 70 at once and counts as a resize with both reports.
    // That makes two resize() calls but three events, as setSize above raised only the event.
    e.setMinHeight(70);
    EXPECT_EQ(e.calls, (std::vector<std::string>{"resize 40 32", "resize 50 70"}));
    EXPECT_EQ(counter.resizes, 3);
    EXPECT_EQ(e.getHeight(), 70);
}

// The end of the list is the topmost place. The order in a goes from x y z to y z x, then back to
// x y z after sendToBack; z is then already last and stays there. Moving y to b leaves x z, and
// removing x leaves z alone.
TEST(UIBase, ChildListOrderAndMoves) {
    Elements made;
    Probe* a = made.make("a");
    Probe* b = made.make("b");
    Probe* x = made.make("x", a);
    Probe* y = made.make("y", a);
    Probe* z = made.make("z", a);
    a->addChild(x);   // already a child: moves to the end
    EXPECT_EQ(a->getChild(0), y);
    EXPECT_EQ(a->getChild(2), x);
    EXPECT_TRUE(a->isTopmost(x));
    a->sendToBack(x);
    EXPECT_EQ(a->getChild(0), x);
    z->bringToFront();
    EXPECT_TRUE(a->isTopmost(z));
    a->bringToFront(b);   // not a child: nothing
    EXPECT_EQ(a->numChilds(), 3);

    // Inserting into another parent also takes y out of a, without a removeChild call first.
    b->insertChild(0, y);   // a child has one parent
    EXPECT_EQ(a->numChilds(), 2);
    EXPECT_EQ(y->getParent(), b);
    EXPECT_FALSE(a->hasChild(y, false));
    EXPECT_TRUE(b->hasChild(y, false));

    a->removeChild(x);
    EXPECT_FALSE(x->hasParent());
    EXPECT_EQ(a->numChilds(), 1);
}

// The deeper "target" sits under the child that comes first, so a plain depth-first search would
// return it. The search has to look at all direct children before it goes down. It also considers
// the element it starts from, and names must match in case.
TEST(UIBase, FindPrefersDirectChildrenOverDeeperOnes) {
    Elements made;
    Probe* root = made.make("root");
    Probe* first = made.make("first", root);
    Probe* deep = made.make("target", first);
    Probe* direct = made.make("target", root);
    EXPECT_EQ(root->findUI(t("target")), direct);
    EXPECT_EQ(first->findUI(t("target")), deep);
    EXPECT_EQ(root->findUI(t("root")), root);
    EXPECT_EQ(root->findUI(t("Target")), nullptr);
}

// Plain new and delete, because the order of destruction is what is tested. A parent does not
// delete its children: each survivor is cut loose and must still be deleted by whoever made it.
TEST(UIBase, DestroyingDetachesParentAndChildren) {
    Probe* parent = new Probe();
    Probe* child = new Probe();
    Probe* grandchild = new Probe();
    parent->addChild(child);
    child->addChild(grandchild);
    delete child;   // leaves the parent's list; the grandchild loses its parent
    EXPECT_EQ(parent->numChilds(), 0);
    EXPECT_FALSE(grandchild->hasParent());
    parent->addChild(grandchild);
    delete parent;  // the grandchild stays, without parent
    EXPECT_FALSE(grandchild->hasParent());
    // A resize after the parent is gone: the survivor must work without reaching for its old
    // parent.
    grandchild->setWidth(50);
    delete grandchild;

    // A removed child's link goes with the entry: deleting the old parent first is safe.
    Probe* p = new Probe();
    Probe* c = new Probe();
    p->addChild(c);
    p->removeChild(c);
    delete p;
    delete c;
}

TEST(UIBase, LoopsAndOverDeepTreesAreRefused) {
    Elements made;
    Probe* root = made.make("root");
    Probe* child = made.make("child", root);
    std::vector<std::string> lines = logDuring([&] { child->addChild(root); });
    EXPECT_EQ(lines, (std::vector<std::string>{"[UI] 'root' cannot become a child of itself or of its own subtree"}));
    EXPECT_FALSE(root->hasParent());
    // setParent refuses a loop just as addChild does, and the refusal keeps the parent the element
    // had.
    logDuring([&] { child->setParent(child, true); });
    EXPECT_EQ(child->getParent(), root);

    // The root is entry 0, so links 1 to 1024 fit below it and link 1025 is the first one refused.
    // The 1030 links reach a little past the limit.
    std::vector<Probe*> chain{root};
    for (int i = 0; i < 1030; ++i) chain.push_back(made.make("link"));
    int refused = -1;
    lines = logDuring([&] {
        // Stops at the first refusal. Going on would hang the next link under the refused one,
        // which is the root of a new shallow tree, and blur the result.
        for (int i = 1; i < (int)chain.size() && refused < 0; ++i) {
            chain[i - 1]->addChild(chain[i]);
            if (!chain[i]->hasParent()) refused = i;
        }
    });
    EXPECT_EQ(refused, 1025);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[UI] 'link' not added: the element tree would nest deeper than 1024 levels"}));
}

TEST(UIBase, ContainersWindowsAndInheritedImageLists) {
    Elements made;
    uitest::ContainerProbe* box = made.make<uitest::ContainerProbe>("box");
    // The child is put into the inner container, yet the box itself counts, returns and recognises
    // it as its own direct child.
    Probe* inner = made.make("inner", box->getChildContainer());
    EXPECT_EQ(box->numChilds(), 1);
    EXPECT_EQ(box->getChild(0), inner);
    EXPECT_TRUE(box->hasChild(inner, false));

    TitledWindow* window = made.make<TitledWindow>("window");
    window->addChild(box);
    EXPECT_EQ(inner->getContainingWindow(), window);
    EXPECT_EQ(inner->getContainingSysWindow(), nullptr);
    // No system window is above the element, so the combined query falls back to the plain window.
    EXPECT_EQ(inner->getContainingSysWindowOrWindow(), window);
    EXPECT_EQ(inner->getSuperParent(), window);
    // With true the search covers the whole subtree: the element sits below the box, not directly
    // in the window.
    EXPECT_TRUE(window->hasChild(inner, true));

    uitest::ImageListProbe list;
    window->setImageList(list.asImageList());
    // True climbs the parents until a list is found, here the window's. False asks only the
    // element itself, which has none.
    EXPECT_EQ(inner->getImageList(true), list.asImageList());
    EXPECT_EQ(inner->getImageList(false), nullptr);
    EXPECT_FALSE(inner->hasImageList(false));
}

TEST(UIBase, ElementCamerasUseItsPlaceAndSize) {
    testsupport::CurrentRecordingRenderer r;
    Probe e;
    // The element has no parent, so its place is also its window position: the viewport runs from
    // (10, 20) to (310, 220).
    e.setRect(10, 20, 300, 200);
    CIViewportInfo& vi = CIBase::viewportInfo;
    vi.setOrthographicCam(&e, -100, 100, CIOrthoOriginTopLeft);
    EXPECT_EQ(vi.getViewportRect(), CIRect(10, 20, 310, 220));
    EXPECT_TRUE(vi.isOrtho());
    vi.setPerspectiveCam(&e, 45, 0.1f, 100);
    EXPECT_EQ(vi.getViewportRect(), CIRect(10, 20, 310, 220));
    EXPECT_FALSE(vi.isOrtho());
    EXPECT_EQ(vi.getWidth(), 300);
    // Drops the calls recorded for the cameras above, so that the last check sees only what a null
    // element causes, which is no renderer call.
    r->clearCalls();
    vi.setPerspectiveCam(nullptr, 45, 0.1f, 100);
    EXPECT_TRUE(r->calls.empty());
}
