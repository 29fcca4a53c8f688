// UISysMenuSDL: the Linux native-menu back end. SDL2 has no menu bar or context
// menus, so no native object is ever made: every menu stays an element menu.
#pragma once

#include "uiSysMenu.h"

namespace core {

class UISysMenuSDL : public UISysMenuBackend {
public:
    void* mainMenu() override { return nullptr; }
    void* newMenu(const String&) override { return nullptr; }
    void* newItem(const String&, bool) override { return nullptr; }
    void addItem(void*, void*) override {}
    void setTag(void*, std::uintptr_t) override {}
    void setClickAction(void*) override {}
    void setSubmenu(void*, void*) override {}
    void setState(void*, bool) override {}
    void setEnabled(void*, bool) override {}
    void setTitle(void*, const String&) override {}
    bool isMenu(void*) override { return false; }
    bool setImage(void*, const String&, int, int) override { return false; }
    void setKeyEquivalent(void*, unsigned, unsigned) override {}
    void popUp(void*, UIBase*, int, int) override {}
};

}  // namespace core
